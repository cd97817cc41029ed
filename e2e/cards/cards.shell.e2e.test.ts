// The transcript's cards in the real shell (WebKitGTK under Xvfb, the shipped policy): the ACP SDK
// agent behind the sandbox stand-in, reached over wss through a TLS front, asks for permissions
// that real key presses answer, and its search results open in the desktop's default browser
// (a test browser that records each URL) through the shell's validated opener.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import type { Server } from "node:tls";

import * as acp from "@agentclientprotocol/sdk";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import type { AgentTurn } from "../../testing/sandbox/sandbox-agent.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "../session/tls-front.ts";
import { addRun, minutesAgo } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { registerTestBrowser, type BrowserSetup } from "../signin/desktop-setup.ts";
import { poll } from "../support/poll.ts";
import { launchShell, processesOf, type RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { scenarioAgent, type Scenario } from "./scenario-agent.ts";

const HTTPS_RESULT = "https://docs.example.com/cards?from=search";
const HTTP_RESULT = "http://plain.example.com/page";

const ALLOW = { optionId: "allow", name: "Allow", kind: "allow_once" };
const REJECT = { optionId: "reject", name: "Deny", kind: "reject_once" };

async function shellCommand(turn: AgentTurn, toolCallId: string, command: string) {
  await turn.client.notify(acp.methods.client.session.update, {
    sessionId: turn.sessionId,
    update: { sessionUpdate: "tool_call", toolCallId, status: "pending", title: command, kind: "execute", rawInput: { command } },
  } as unknown as acp.SessionNotification);
  return turn.client.request(acp.methods.client.session.requestPermission, {
    sessionId: turn.sessionId,
    toolCall: { toolCallId, title: command, kind: "execute", rawInput: { command } },
    options: [ALLOW, REJECT],
  } as unknown as acp.RequestPermissionRequest);
}

const SCENARIOS: Readonly<Record<string, Scenario>> = {
  "allow please": (turn) => shellCommand(turn, "c-allow", "make build"),
  "deny please": (turn) => shellCommand(turn, "c-deny", "make deploy"),
  "search please": (turn) =>
    turn.client.notify(acp.methods.client.session.update, {
      sessionId: turn.sessionId,
      update: {
        sessionUpdate: "tool_call",
        toolCallId: "c-search",
        status: "completed",
        title: "Web search: cards",
        kind: "search",
        rawInput: { query: "cards" },
        content: [{ type: "content", content: { type: "text", text: JSON.stringify([
          { title: "Cards guide", url: HTTPS_RESULT },
          { title: "Plain page", url: HTTP_RESULT },
          { title: "Script", url: "javascript:alert(1)" },
        ]) } }],
      },
    } as unknown as acp.SessionNotification),
};

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

function shellWindow(): string {
  const pid = processesOf(testShellBinary)[0];
  const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  if (!main) throw new Error("the shell's window is not showing");
  return main;
}

/** Real key presses into the shell's window, past the shell's own accelerators. */
function realKeys(...keys: string[]) {
  const main = shellWindow();
  xdotool("windowfocus", "--sync", main);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

function openedUrls(browser: BrowserSetup): string[] {
  if (!existsSync(browser.recordFile)) return [];
  return readFileSync(browser.recordFile, "utf8")
    .split("\n")
    .filter(Boolean)
    .flatMap((line) => {
      const record = JSON.parse(line) as { opened?: string };
      return record.opened === undefined ? [] : [record.opened];
    });
}

describe("the transcript's cards in the real shell", () => {
  let world: WorldShell;
  let sandbox: ChatSandbox;
  let front: Server;
  let browser: BrowserSetup;
  let shell: RunningShell | undefined;
  const { agent, repliesTo } = scenarioAgent(SCENARIOS);

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 20_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);

  async function ask(prompt: string) {
    await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the session Ready", [], 30_000);
    await run("document.querySelector('textarea[aria-label=\"Message\"]').focus(); return null");
    // A denied card leaves its hint in the composer: typing replaces it.
    await keys("Control+a");
    await keys(prompt);
    await keys("Enter");
    await poll(async () => (sandbox.agent.prompts.some((sent) => sent.text === prompt) ? true : undefined), `the prompt "${prompt}" at the agent`);
  }

  /** Focuses the card, as when it arrives with focus on the page. */
  async function focusCard(toolCallId: string) {
    const card = `[data-tool-card="${toolCallId}"] [data-permission-card] [data-attention-card]`;
    await until("return Boolean(document.querySelector(arguments[0]))", `the permission card of ${toolCallId}`, [card]);
    // The list shows once its first jump to the end has run its frames, which come slowly here.
    await until("return document.querySelector(arguments[0]).checkVisibility({ visibilityProperty: true })", "the transcript shown", [card], 60_000);
    await run("document.querySelector(arguments[0]).focus(); return null", [card]);
    await until("return document.activeElement === document.querySelector(arguments[0])", `focus on the card of ${toolCallId}`, [card]);
  }

  /** A real X click at the centre of the element, once the list has stopped moving it. */
  async function realClick(selector: string) {
    const centre = () =>
      run<string>(
        "const e = document.querySelector(arguments[0]); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return e.checkVisibility({ visibilityProperty: true }) ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)].join(' ') : ''",
        [selector],
      );
    let last = "";
    const still = await poll(async () => {
      const now = await centre();
      const settled = now !== "" && now === last ? now : undefined;
      last = now;
      if (!settled) await new Promise((wait) => setTimeout(wait, 300));
      return settled;
    }, `${selector} in place`, 30_000);
    const [x, y] = still.split(" ");
    xdotool("mousemove", "--window", shellWindow(), "--sync", x!, y!);
    xdotool("click", "1");
  }

  beforeAll(async () => {
    sandbox = await startChatSandbox({
      loadSession: true,
      agent,
    });
    front = await tlsFront(Number(new URL(sandbox.origin).port));
    const frontPort = (front.address() as AddressInfo).port;
    world = await startWorldShell(
      (seeded) => {
        seeded.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
        seeded.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
        addRun(seeded, { id: "r-live", projectId: "p1", title: "Answer the agent", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
      },
      "org_a",
      (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined),
    );
    scriptAttachSessions(world.plane, {
      sandbox: behindPublicHost(sandbox),
      threadId: "th_1",
    });
    scriptRunActions(world.plane, { runtime: sandbox });
    world.plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
    // The browser only records what it is asked to open: there is no identity stand-in to reach.
    browser = registerTestBrowser(world.profile, { shellBinary: testShellBinary, identityPort: 9, identityCaFile: "/nonexistent" });
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await until("return Boolean(document.querySelector('[data-session-row=\"r-live\"] a'))", "the run's row", [], 30_000);
    await run("document.querySelector('[data-session-row=\"r-live\"] a').click(); return null");
    await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the session Ready", [], 30_000);
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
    await sandbox?.close();
    front?.close();
  });

  it.each([
    ["allow please", "c-allow", "ctrl+Return", { outcome: { outcome: "selected", optionId: "allow" } }],
    ["deny please", "c-deny", "Escape", { outcome: { outcome: "selected", optionId: "reject" } }],
  ])("answers a permission card with real keys: %s by %s", async (prompt, toolCallId, key, reply) => {
    await ask(prompt);
    await focusCard(toolCallId);
    realKeys(key);
    await poll(async () => (repliesTo(prompt).length > 0 ? true : undefined), `the agent's answer to "${prompt}"`);
    await until(`return !document.querySelector('[data-tool-card="${toolCallId}"] [data-permission-card]')`, "the card answered");
    expect(repliesTo(prompt)).toEqual([reply]);
  });

  it("opens an https search result in the system browser, and refuses an http one", async () => {
    await ask("search please");
    await until("return document.querySelector('[data-tool-card=c-search] button[aria-expanded]')?.checkVisibility({ visibilityProperty: true })", "the search card shown", [], 60_000);
    if (await run<boolean>("return document.querySelector('[data-tool-card=c-search] button[aria-expanded]').getAttribute('aria-expanded') === 'false'"))
      await realClick("[data-tool-card=c-search] button[aria-expanded]");
    await until("return document.querySelectorAll('[data-tool-card=c-search] [data-search-result]').length === 2", "the search results");
    expect(await run<number>("return document.querySelectorAll('[data-tool-card=c-search] a[href^=\"javascript:\"]').length")).toBe(0);

    await realClick(`[data-tool-card=c-search] a[data-search-result=link][href="${HTTP_RESULT}"]`);
    await until("return document.body.textContent.includes(\"Only https links can be opened, and this one is 'http'.\")", "the opener's refusal");
    await realClick(`[data-tool-card=c-search] a[data-search-result=link][href="${HTTPS_RESULT}"]`);
    await poll(async () => (openedUrls(browser).length > 0 ? true : undefined), "the browser opened");
    // The page stays where it was: the shell took the click, not a navigation or a new window.
    expect(await run<boolean>("return Boolean(document.querySelector('[data-tool-card=c-search]'))")).toBe(true);
    await new Promise((settle) => setTimeout(settle, 500));
    expect(openedUrls(browser)).toEqual([HTTPS_RESULT]);
  });
});
