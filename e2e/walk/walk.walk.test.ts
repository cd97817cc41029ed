// The console clicked through as a user would, the same steps and assertions in headless Chromium
// and in the real shell; each step checks what the user sees and what the stand-ins received.
// MZX_WALK_ENGINE=chromium|shell runs one engine (scripts/test.d/35-walk.sh runs the two side by side).
import { rmSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { resolve } from "node:path";

import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { readAgentScript, scriptedAgent, type ScriptedAgent } from "../../testing/sandbox/scripted-agent.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { launchShell } from "../support/shell.ts";
import { addRun, minutesAgo, newWorld, seedSidebarWorld, serveWorld, type SidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary } from "../sidebar/world-shell.ts";
import { SANDBOX_HOST, tlsFront } from "../session/tls-front.ts";
import { chromiumDriver, shellDriver, type WalkDriver } from "./driver.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";

/** What the walk's user drives, and the stand-ins it checks. */
interface Walk {
  readonly driver: WalkDriver;
  readonly world: SidebarWorld;
  readonly plane: ControlPlane;
  readonly sandbox: ChatSandbox;
  readonly agent: ScriptedAgent;
  readonly actions: RunActionScript;
  close(): Promise<void>;
}

/** The sidebar's world, and a live run whose sandbox plays the walk's agent script. */
function seedWalkWorld(world: SidebarWorld): void {
  seedSidebarWorld(world);
  addRun(world, { id: "r-live", projectId: "p1", title: "Tidy the release notes", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
}

async function startSandbox(): Promise<{ sandbox: ChatSandbox; agent: ScriptedAgent }> {
  const agent = scriptedAgent(readAgentScript(resolve("e2e/walk/agent-script.json")));
  const sandbox = await startChatSandbox({ loadSession: true, agent: agent.script });
  return { sandbox, agent };
}

/** The attach sessions, run actions and stored thread of the live run, as the control plane serves them. */
function servePlane(plane: ControlPlane, sandbox: ChatSandbox, attachOrigin?: string): RunActionScript {
  scriptAttachSessions(plane, {
    sandbox: attachOrigin
      ? {
          attachUrl: (runId, attachSessionId) => sandbox.attachUrl(runId, attachSessionId).replace(sandbox.origin, attachOrigin),
          mintToken: (binding, lifetimeMs) => sandbox.mintToken(binding, lifetimeMs),
        }
      : sandbox,
    threadId: "th_1",
  });
  plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
  return scriptRunActions(plane, { runtime: sandbox });
}

async function chromiumWalk(): Promise<Walk> {
  const folder = resolve("build/sidebar-page");
  await build({ configFile: resolve("e2e/sidebar/page/vite.config.ts"), logLevel: "warn" });
  const { server, plane } = await serveConsolePage(folder);
  const world = newWorld();
  seedWalkWorld(world);
  serveWorld(plane, world);
  const { sandbox, agent } = await startSandbox();
  const actions = servePlane(plane, sandbox);
  // Wide enough that the run page's context panel leaves the header its status words.
  const { profile, context, page } = await launchChromiumProfile("mzx-walk-", { width: 1600, height: 832 });
  const address = consoleAddress(server, plane);
  await page.goto(address);
  const close = async () => {
    await context.close();
    await server.close();
    await sandbox.close();
    await plane.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { driver: chromiumDriver(page, address, close), world, plane, sandbox, agent, actions, close };
}

async function shellWalk(): Promise<Walk> {
  const { sandbox, agent } = await startSandbox();
  // The shell reaches the sandbox's public chat host over wss, as in production.
  const front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;
  const setup = await startWorldShell(seedWalkWorld, "org_a", (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  const actions = servePlane(setup.plane, sandbox, `wss://${SANDBOX_HOST}`);
  const driver = await shellDriver(() => launchShell({ binary: testShellBinary, profile: setup.profile }));
  return {
    driver,
    world: setup.world,
    plane: setup.plane,
    sandbox,
    agent,
    actions,
    async close() {
      await driver.close();
      await setup.close();
      await sandbox.close();
      front.close();
    },
  };
}

const engines = { chromium: chromiumWalk, shell: shellWalk };
const chosen = process.env.MZX_WALK_ENGINE;
const selected = Object.entries(engines).filter(([name]) => chosen === undefined || chosen === "" || chosen === name);

describe.each(selected)("the walk in %s", (_engine, start) => {
  let walk: Walk;
  let user: WalkDriver;
  const switcher = "[data-org-project-switcher]";
  const projectLabel = () => user.evaluate<string | null>("return document.querySelector(arguments[0])?.getAttribute('aria-label') ?? null", [switcher]);
  const pinned = (runId: string) => `[data-pinned-group] [data-session-row="${runId}"]`;

  beforeAll(async () => {
    walk = await start();
    user = walk.driver;
    try {
      await user.waitFor('[data-session-row="r-fix"]');
    } catch (failure) {
      const text = await user.evaluate<string>("return document.body.innerText").catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)}`);
    }
  });

  afterAll(async () => {
    await walk?.close();
  });

  it("opens the first project of the first organisation", async () => {
    expect(await projectLabel()).toBe("Project: Web console in Acme. Change project");
  });

  it("goes to a session of another project with mod+K", async () => {
    await user.press("Control+k");
    await user.waitFor("[data-quick-search] input");
    await user.evaluate("document.querySelector('[data-quick-search] input').focus()");
    await user.type("invoice");
    await user.waitFor({ css: "[cmdk-item]", name: "Invoice export" });
    await user.press("Enter");
    await user.waitFor('[data-slot="session-view"]');
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Billing in Acme. Change project");
    expect(await user.evaluate("return document.querySelector('[data-session-row=\"r-bill\"] a').getAttribute('aria-current')")).toBe("page");
    const searches = walk.plane.calls.filter((call) => call.method === "ListRuns");
    expect(searches.length).toBeGreaterThan(0);
  });

  it("pins a session from its row menu", async () => {
    await user.hover('[data-session-row="r-bill"]');
    await user.click({ css: "button", name: "Options for Invoice export" });
    await user.click({ css: "[role=menuitem]", name: "Pin" });
    await user.waitFor(pinned("r-bill"));
    expect(await user.evaluate<string | null>("return localStorage.getItem('mirtolex:pinned-sessions')")).toContain("r-bill");

    await user.click(switcher);
    await user.click({ css: "[role=option]", name: "Web console" });
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Web console in Acme. Change project");
    await user.waitFor(pinned("r-bill"));
  });

  it("makes a folder and moves a session into it; folder and pin kept after a relaunch", async () => {
    await user.click({ css: "button", name: "Filter and arrange sessions" });
    await user.click({ css: "[role=menuitem]", name: "New folder…" });
    await user.waitFor("[role=dialog] input");
    await user.evaluate("document.querySelector('[role=dialog] input').focus()");
    await user.type("Launch");
    await user.click({ css: "[role=dialog] button", name: "Create" });
    await user.waitFor("[data-folder-section]", "Empty.");
    expect(walk.world.folders.map((folder) => folder.name)).toEqual(["Launch"]);

    await user.hover('[data-session-row="r-docs"]');
    await user.click({ css: "button", name: "Options for Write the docs" });
    await user.click({ css: "[role=menuitem]", name: "Move to folder" });
    await user.click({ css: "[role=menuitemradio]", name: "Launch" });
    await user.waitFor('[data-folder-section] [data-session-row="r-docs"]');
    const folderId = walk.world.folders[0]!.id;
    expect(walk.world.runs.find((run) => run.id === "r-docs")?.folderId).toBe(folderId);

    await user.relaunch();
    await user.waitFor('[data-folder-section] [data-session-row="r-docs"]');
    await user.waitFor(pinned("r-bill"));
  });

  it("streams the agent's first turn into the session", async () => {
    await user.click({ css: '[data-session-row="r-live"] a', name: "Tidy the release notes" });
    await user.waitFor("[data-status-text]", "Ready");
    await user.evaluate("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
    await user.type("Tidy the release notes");
    await user.press("Enter");
    await user.waitFor("[data-turn-announcer]", "Agent replied: The release notes are tidy, and the tests pass.");
    await user.waitFor('[data-slot="session-view"]', "Edit NOTES.md");
    await user.waitFor("[data-status-text]", "Ready");
    expect(walk.actions.actions.map((action) => action.prompt)).toEqual(["Tidy the release notes"]);
    expect(walk.sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["Tidy the release notes"]);
    expect(walk.agent.played).toBe(1);
  });

  const composer = "textarea[aria-label=\"Message\"]";
  const focusComposer = () => user.evaluate("document.querySelector(arguments[0]).focus()", [composer]);
  const clientMethods = () => walk.sandbox.received.flatMap((frame) => (typeof frame.message.method === "string" ? [frame.message.method] : []));

  it("keeps a prompt typed mid-turn up next while the cards are answered, then delivers it once", async () => {
    // From here on the page reports any policy violation, in either engine.
    await user.evaluate("window.__walkViolations = []; document.addEventListener('securitypolicyviolation', (event) => window.__walkViolations.push(event.violatedDirective + ' ' + event.blockedURI))");
    await focusComposer();
    await user.type("Publish the notes");
    await user.press("Enter");
    await user.waitFor("[data-tool-card=call-rm] [data-permission-card]");

    await focusComposer();
    await user.type("Also check the links");
    await user.press("Enter");
    await user.waitFor('[data-slot="message-queue"]', "Up next · 1 queued");
    await user.waitFor('[data-slot="message-queue"]', "Also check the links");

    await user.click({ css: "[data-tool-card=call-rm] [data-permission-card] button", name: "Allow" });
    await user.waitFor("[data-attention-card]", "Which channel?");
    await user.evaluate("document.activeElement?.blur()");
    await user.press("b");
    await user.press("Enter");
    await user.waitFor("[data-attention-card=plan]", "Publish the notes");
    await user.click({ css: "[data-attention-card=plan] button", name: "Approve and implement" });

    await user.waitFor('[data-slot="session-view"]', "Cleaned, and publishing to the chosen channel.");
    expect(walk.agent.answers.map((entry) => entry.answer)).toEqual([
      { outcome: { outcome: "selected", optionId: "allow" } },
      { answer: "Beta" },
      { outcome: { outcome: "selected", optionId: "acceptEdits" } },
    ]);
    // The queued prompt goes out once the turn ends, and only once.
    await expect.poll(() => walk.sandbox.agent.prompts.map((prompt) => prompt.text), { timeout: 20_000 }).toEqual([
      "Tidy the release notes",
      "Publish the notes",
      "Also check the links",
    ]);
    await user.waitForGone('[data-slot="message-queue"]');
  });

  it("renders the rich reply with no policy violation, no link in any figure and inert hostile links", async () => {
    await user.waitFor('[data-slot="session-view"] .katex');
    const figures = () =>
      user.evaluate<{ label: string | null; svg: boolean; links: number }[]>(`return [...document.querySelectorAll('[data-slot="session-view"] figure[role=img]')].map((figure) => {
        const svg = figure.querySelector("[data-slot=svg-host]")?.shadowRoot?.querySelector("svg");
        return { label: figure.getAttribute("aria-label"), svg: !!svg, links: svg ? svg.querySelectorAll("a").length : -1 };
      })`);
    await expect.poll(async () => (await figures()).filter((figure) => figure.svg).length, { timeout: 45_000 }).toBe(3);
    expect((await figures()).map((figure) => figure.links)).toEqual([0, 0, 0]);
    await user.waitFor('[data-slot="session-view"]', "a protocol-relative link");
    const hostile = await user.evaluate<string[]>(
      "return [...document.querySelectorAll('[data-slot=\"session-view\"] a')].map((link) => link.getAttribute('href') ?? '').filter((href) => href.includes('evil.example') || href.trim().toLowerCase().startsWith('javascript:'))",
    );
    expect(hostile).toEqual([]);
    expect(await user.evaluate<string[]>("return window.__walkViolations")).toEqual([]);
    await user.waitFor("[data-status-text]", "Ready");
    expect(walk.agent.played).toBe(3);
  });

  it("stops a running turn with Escape in an empty box", async () => {
    await focusComposer();
    await user.type("Check every link");
    await user.press("Enter");
    await user.waitFor('[data-slot="session-view"]', "Checking every link, one by one.");
    await focusComposer();
    await user.press("Escape");
    await expect.poll(clientMethods, { timeout: 20_000 }).toContain("session/cancel");
    await user.waitFor("[data-status-text]", "Ready");
    expect(await user.text('[data-slot="session-view"]')).not.toContain("All links checked.");
    expect(walk.agent.played).toBe(4);
  });
});
