// The console clicked through as a user would, the same steps and assertions in headless Chromium
// (the product's own page under its policy, the shell's native side in the bridge host) and in the
// real shell; each step checks what the user sees and what the stand-ins received.
// MZX_WALK_ENGINE=chromium|shell runs one engine (scripts/test.d/35-walk.sh runs the two side by side).
import { readFileSync, rmSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { resolve } from "node:path";

import { create } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane, type RecordedCall, type RunActionScript } from "../../testing/control-plane/index.ts";
import { pageOf } from "../../testing/control-plane/paging.ts";
import { startIdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { readAgentScript, scriptedAgent, type ScriptedAgent } from "../../testing/sandbox/scripted-agent.ts";
import { startTerminalSandbox, type TerminalSandbox } from "../../testing/sandbox/terminal-sandbox.ts";
import { AgentDefinitionService, AgentDefinitionStatus, Harness, PermissionMode } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import {
  Provider,
  ProviderAuthMethod,
  ProviderConnectionMetadataSchema,
  ProviderConnectionOwnerScope,
  ProviderConnectionService,
  ProviderConnectionState,
} from "../../web/api/gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService, GitHubUserConnectionStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { AttachRoute, RunService, RunStatus, type CreateRunAttachSessionRequest, type CreateRunRequest } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { WorkspaceSnapshotService, type ListWorkspaceSnapshotsRequest } from "../../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { startBridgeHost } from "../support/bridge-host.ts";
import { poll } from "../support/poll.ts";
import { openProductPage, productPageOrigin } from "../support/product-page.ts";
import { launchShell } from "../support/shell.ts";
import { addRun, minutesAgo, seedSidebarWorld, type SidebarWorld, type WorldRun } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { behindPublicHost, SANDBOX_HOST, tlsFront } from "../session/tls-front.ts";
import { chromiumDriver, shellDriver, type WalkDriver } from "./driver.ts";
import { RETAINED_PATHS, retainedSnapshots } from "./retained-changes.ts";
import { dropAtRandom, type SocketDrops } from "./socket-drops.ts";

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };

/** The sidebar's world, and a live run whose sandbox plays the walk's agent script. */
function seedWalkWorld(world: SidebarWorld): void {
  seedSidebarWorld(world);
  addRun(world, { id: "r-live", projectId: "p1", title: "Tidy the release notes", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2), sandboxId: "sbx-live", agentDefinitionId: "ag-claude" });
  world.sandboxes.set("sbx-live", { id: "sbx-live", status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: 1n });
}

/** The agents of every project: a Codex one first (the launch page's first pick), and the live run's Claude Code one. */
const walkAgents = [
  { id: "ag-codex", name: "Codex helper", harness: Harness.CODEX, permissionMode: PermissionMode.ACCEPT_EDITS },
  { id: "ag-claude", name: "Claude helper", harness: Harness.CLAUDE_CODE, permissionMode: PermissionMode.DEFAULT },
];

const walkCatalog = [
  {
    harness: "claude-code",
    models: [
      { id: "sonnet-4-5", label: "Sonnet 4.5", isDefault: true, efforts: [], supportsPlanMode: true },
      { id: "opus-4-1", label: "Opus 4.1", isDefault: false, efforts: [], supportsPlanMode: true },
    ],
  },
  { harness: "codex", models: [{ id: "gpt-5-codex", label: "GPT-5 Codex", isDefault: true, efforts: [], supportsPlanMode: false }] },
];

const personalAccount = (id: string, name: string, provider: Provider, authMethod: ProviderAuthMethod) =>
  create(ProviderConnectionMetadataSchema, { id, name, provider, authMethod, ownerScope: ProviderConnectionOwnerScope.USER, state: ProviderConnectionState.ACTIVE });

/** What the launch page and the fork start: `refuseNext` refuses the next CreateRun; `created` lists the runs made, in order. */
interface LaunchScript {
  refuseNext: ConnectError | undefined;
  readonly created: WorldRun[];
}

/**
 * What the launch page reads (agents, models, the user's AI accounts, GitHub without repositories,
 * no sandboxes) and CreateRun: one run per client request id, so a retried start makes no second
 * run; a fork is a run of the source's agent, nested under it. New runs wait queued.
 */
function serveLaunch(plane: ControlPlane, world: SidebarWorld): LaunchScript {
  const script: LaunchScript = { refuseNext: undefined, created: [] };
  const accounts = [
    personalAccount("acct-claude", "My Claude key", Provider.ANTHROPIC, ProviderAuthMethod.ANTHROPIC_API_KEY),
    personalAccount("acct-openai", "My OpenAI key", Provider.OPENAI, ProviderAuthMethod.OPENAI_API_KEY),
  ];
  plane.handle(AgentDefinitionService, {
    listAgentDefinitions: (request) => ({
      agentDefinitions: walkAgents.map((agent) => ({ ...agent, projectId: request.projectId, status: AgentDefinitionStatus.ACTIVE, version: 1n })),
      nextPageToken: "",
    }),
    getModelCatalog: () => ({ harnesses: walkCatalog }),
  });
  plane.handle(ProviderConnectionService, {
    listProviderConnections: () => ({ connections: accounts, nextPageToken: "" }),
    listProjectProviderConnections: () => ({ connections: [], nextPageToken: "" }),
    getProjectProviderPolicy: (request) => ({ policy: { projectId: request.projectId, allowPersonal: true, defaultConnectionId: "" } }),
    listUserProjectProviderDefaults: () => ({ connections: [] }),
  });
  plane.handle(GitHubIntegrationService, {
    getUserConnection: () => ({ connection: { id: "conn-1", login: "ada", status: GitHubUserConnectionStatus.ACTIVE } }),
    listEligibleRepositories: () => ({ repositories: [], nextPageToken: "" }),
    listProjectRepositoryLinks: () => ({ links: [], nextPageToken: "" }),
  });
  plane.handle(SandboxService, { listSandboxes: () => ({ sandboxes: [], nextPageToken: "" }) });
  const byRequest = new Map<string, WorldRun>();
  plane.handle(RunService, {
    createRun: (request) => {
      const refusal = script.refuseNext;
      script.refuseNext = undefined;
      if (refusal) throw refusal;
      let run = request.clientRequestId === "" ? undefined : byRequest.get(request.clientRequestId);
      if (!run) {
        const source = world.runs.find((known) => known.id === request.forkFrom?.runId);
        run = addRun(world, {
          id: `r-walk-${script.created.length + 1}`,
          projectId: request.projectId,
          title: source ? `${source.title} (fork)` : request.initialPrompt,
          status: RunStatus.QUEUED,
          updatedAt: minutesAgo(0),
          agentDefinitionId: source?.agentDefinitionId ?? request.agentDefinitionId,
          forkSourceRunId: source?.id ?? "",
        });
        script.created.push(run);
        if (request.clientRequestId !== "") byRequest.set(request.clientRequestId, run);
      }
      return { run: { id: run.id, projectId: run.projectId, regionCode: "us", status: run.status, sessionTitle: run.title, agentDefinitionId: run.agentDefinitionId } };
    },
  });
  return script;
}

/** The organisation named in the access token a call carried. */
function organizationOfCall(call: RecordedCall): string {
  const token = call.requestHeader.get("authorization")?.replace(/^Bearer /, "") ?? "";
  try {
    return (JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString()) as { org_id?: string }).org_id ?? "";
  } catch {
    return "";
  }
}

/** The finished session whose retained changes the walk reviews. */
const FINISHED_RUN = "r-fix";

async function startSandbox(): Promise<{ sandbox: ChatSandbox; agent: ScriptedAgent; terminal: TerminalSandbox }> {
  const agent = scriptedAgent(readAgentScript(resolve("e2e/walk/agent-script.json")));
  const sandbox = await startChatSandbox({ loadSession: true, agent: agent.script });
  const terminal = await startTerminalSandbox();
  return { sandbox, agent, terminal };
}

/**
 * The attach sessions (chat and terminal, on the sandbox's public host), run actions and stored
 * thread of the live run, and the finished run's retained changes, as the control plane serves them.
 */
function servePlane(plane: ControlPlane, sandbox: ChatSandbox, terminal: TerminalSandbox): RunActionScript {
  scriptAttachSessions(plane, { sandbox: behindPublicHost(sandbox), terminal: behindPublicHost(terminal), threadId: "th_1" });
  plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
  plane.handle(WorkspaceSnapshotService, {
    listWorkspaceSnapshots: (request) => {
      const page = pageOf(request.runId === FINISHED_RUN ? retainedSnapshots(FINISHED_RUN) : [], request);
      return { snapshots: page.items, nextPageToken: page.nextPageToken };
    },
  });
  return scriptRunActions(plane, { runtime: sandbox });
}

/** The stand-ins both engines meet, and a shell profile signed in to the first organisation. */
interface Stage {
  readonly setup: WorldShell;
  readonly sandbox: ChatSandbox;
  readonly terminal: TerminalSandbox;
  readonly agent: ScriptedAgent;
  readonly actions: RunActionScript;
  readonly launch: LaunchScript;
  close(): Promise<void>;
}

/** What the walk's user drives, and the stand-ins it checks. */
interface Walk extends Omit<Stage, "setup"> {
  readonly driver: WalkDriver;
  readonly world: SidebarWorld;
  readonly plane: ControlPlane;
}

async function setStage(): Promise<Stage> {
  const { sandbox, agent, terminal } = await startSandbox();
  // The page reaches the sandbox's public host over wss, as in production: chat and terminal by path.
  const chatPort = Number(new URL(sandbox.origin).port);
  const terminalPort = Number(new URL(terminal.origin).port);
  const front = await tlsFront((path) => (path.startsWith("/terminal") ? terminalPort : chatPort));
  const frontPort = (front.address() as AddressInfo).port;
  // The organisation switch refreshes the session at the identity service's stand-in.
  const identity = await startIdentityStandIn({
    clients: { [deployment.authClientId]: {} },
    serverNames: ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"],
    tokenLifetimeSeconds: 86_400,
  });
  const routes = (host: string) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined);
  const setup = await startWorldShell(seedWalkWorld, "org_a", routes, { allowedOrigins: [productPageOrigin] }, identity);
  const actions = servePlane(setup.plane, sandbox, terminal);
  const launch = serveLaunch(setup.plane, setup.world);
  return {
    setup,
    sandbox,
    terminal,
    agent,
    actions,
    launch,
    async close() {
      await setup.close();
      await sandbox.close();
      await terminal.close();
      await identity.close();
      front.close();
    },
  };
}

const walkOf = ({ setup, ...stage }: Stage, driver: WalkDriver): Walk => ({
  ...stage,
  driver,
  world: setup.world,
  plane: setup.plane,
  async close() {
    await driver.close();
    await stage.close();
  },
});

/** The product's own page in Chromium, the shell's native side behind it in the bridge host. */
async function chromiumWalk(): Promise<Walk> {
  const stage = await setStage();
  try {
    // Wide enough that the run page's context panel leaves the header its status words.
    const opened = await openProductPage(await startBridgeHost(stage.setup.profile), (name) => stage.setup.tunnel.portFor(name), { width: 1600, height: 832 });
    return walkOf(stage, chromiumDriver(opened.page, opened.address, opened.close));
  } catch (failure) {
    await stage.close();
    throw failure;
  }
}

async function shellWalk(): Promise<Walk> {
  const stage = await setStage();
  try {
    return walkOf(stage, await shellDriver(() => launchShell({ binary: testShellBinary, profile: stage.setup.profile })));
  } catch (failure) {
    await stage.close();
    throw failure;
  }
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
  // The streaming steps run with the chat socket dropped at random; MZX_WALK_DROP_SEED repeats a run.
  const dropSeed = Number(process.env.MZX_WALK_DROP_SEED ?? 1);
  let drops: SocketDrops | undefined;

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
    drops?.stop();
    await walk?.close();
  });

  it("opens the first project of the first organisation", async () => {
    await expect.poll(() => projectLabel()).toBe("Project: Web console in Acme. Change project");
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
    await expect.poll(() => user.evaluate("return document.querySelector('[data-session-row=\"r-bill\"] a').getAttribute('aria-current')")).toBe("page");
    const searches = walk.plane.calls.filter((call) => call.method === "ListRuns");
    expect(searches.length).toBeGreaterThan(0);
  });

  it("pins a session from its row menu", async () => {
    await user.hover('[data-session-row="r-bill"]');
    await user.click({ css: "button", name: "Options for Invoice export" });
    await user.click({ css: "[role=menuitem]", name: "Pin" });
    await user.waitFor(pinned("r-bill"));
    await expect.poll(() => user.evaluate<string | null>("return localStorage.getItem('mirtolex:pinned-sessions')")).toContain("r-bill");

    await user.click(switcher);
    await user.click({ css: "[role=option]", name: "Web console" });
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Web console in Acme. Change project");
    await user.waitFor(pinned("r-bill"));
  });

  it("switches organisation and back through the switcher; the pin is kept", async () => {
    const listedFor = () => walk.plane.calls.filter((call) => call.method === "ListProjects").map(organizationOfCall);
    const before = listedFor().length;
    await user.click(switcher);
    await user.click({ css: "[role=option]", name: "Bravo" });
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Bravo app in Bravo. Change project");
    await user.waitFor('[data-session-row="r-bravo"]');
    // Another organisation's pins are not shown there, and not forgotten.
    expect(await user.text("[data-pinned-group]")).toBeNull();
    await expect.poll(() => user.evaluate<string | null>("return localStorage.getItem('mirtolex:pinned-sessions')")).toContain("r-bill");

    await user.click(switcher);
    await user.click({ css: "[role=option]", name: "Acme" });
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Web console in Acme. Change project");
    await user.waitFor(pinned("r-bill"));
    // The control plane was asked for Bravo's projects under Bravo's session, then Acme's again.
    const switched = listedFor().slice(before);
    expect(switched).toContain("org_b");
    expect(switched.lastIndexOf("org_a")).toBeGreaterThan(switched.indexOf("org_b"));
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

    await user.relaunch(`{"r-bill":`);
    await user.waitFor('[data-folder-section] [data-session-row="r-docs"]');
    await user.waitFor(pinned("r-bill"));
  });

  const createRuns = () => walk.plane.calls.filter((call) => call.method === "CreateRun").map((call) => call.request as CreateRunRequest);

  it("launches a session with a chosen agent, model, full access and plan mode; a refused start, retried, starts one run", async () => {
    const task = "Make the release build green";
    const taskBox = 'textarea[aria-label="Session task"]';
    walk.launch.refuseNext = new ConnectError("plan limit reached for this project", Code.ResourceExhausted);
    await user.click({ css: "[data-sidebar-expanded] a", name: "New session" });
    await user.waitFor("h1", "What should the agent work on in Web console?");

    await user.click({ css: "button", name: "Agent: Codex helper" });
    await user.click({ css: "[role=menuitemradio]", name: "Claude helper" });
    await user.waitFor({ css: "button", name: "Agent: Claude helper" });
    await user.click({ css: "button", name: "Model: Sonnet 4.5" });
    await user.click({ css: "[role=radio]", name: "Opus 4.1" });
    await user.waitFor({ css: "button", name: "Model: Opus 4.1" });
    await user.click({ css: "button", name: "Session settings" });
    await user.click({ css: "[role=menuitem]", name: "Permissions" });
    await user.click({ css: "[role=menuitemradio]", name: "Full access" });
    await user.waitFor({ css: "button", name: "Session settings: Full access" });
    await user.click({ css: "button", name: "Session settings: Full access" });
    await user.click({ css: "[role=menuitemcheckbox]", name: "Plan mode" });
    await user.waitFor("[data-plan-mode]");
    await user.press("Escape");
    await user.waitForGone("[role=menuitemcheckbox]");

    await user.evaluate("document.querySelector(arguments[0]).focus()", [taskBox]);
    await user.type(task);
    await user.press("Enter");
    await user.waitFor({ css: "[role=alert]", name: "plan limit reached for this project" });
    await expect.poll(() => user.evaluate<string>("return document.querySelector(arguments[0]).value", [taskBox])).toBe(task);
    expect(walk.launch.created).toEqual([]);

    await user.click({ css: "button", name: "Start session" });
    await user.waitFor('[data-slot=run-detail][data-run-id="r-walk-1"]');
    await user.waitFor('[data-session-row="r-walk-1"]', task);
    const [refused, started, ...more] = createRuns();
    expect(more).toEqual([]);
    // The retry is the same request under the same key, and only it made a run.
    expect(refused!.clientRequestId).not.toBe("");
    expect(started).toEqual(refused);
    expect(started).toMatchObject({
      projectId: "p1",
      agentDefinitionId: "ag-claude",
      initialPrompt: task,
      model: "opus-4-1",
      permissionMode: PermissionMode.BYPASS_PERMISSIONS,
      initialMode: "plan",
      sourceType: "desktop",
    });
    expect(walkAgents.find((agent) => agent.id === started!.agentDefinitionId)?.harness).toBe(Harness.CLAUDE_CODE);
    expect(walk.launch.created.map((run) => run.id)).toEqual(["r-walk-1"]);
  });

  it("streams the agent's first turn into the session", async () => {
    await user.click({ css: '[data-session-row="r-live"] a', name: "Tidy the release notes" });
    await user.waitFor("[data-status-text]", "Ready");
    drops = dropAtRandom(walk.sandbox, dropSeed);
    await user.evaluate("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
    await user.type("Tidy the release notes");
    await user.press("Enter");
    await user.waitFor("[data-turn-announcer]", "Agent replied: The release notes are tidy, and the tests pass.");
    await user.waitFor('[data-slot="session-view"]', "Edit NOTES.md");
    await user.waitFor("[data-status-text]", "Ready");
    expect(walk.actions.actions.map((action) => action.prompt)).toEqual(["Tidy the release notes"]);
    expect(walk.sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["Tidy the release notes"]);
    expect(walk.agent.played).toBe(1);
    await expect.poll(() => shownOnce(["user", "Tidy the release notes"], ["assistant", "The release notes are tidy, and the tests pass."])).toEqual([1, 1]);
  });

  const composer = "textarea[aria-label=\"Message\"]";
  const focusComposer = () => user.evaluate("document.querySelector(arguments[0]).focus()", [composer]);
  /** How often each text shows in the transcript's drawn rows of that role: a frame lost or shown twice changes it. */
  const shownOnce = (...wanted: [role: "user" | "assistant", text: string][]) =>
    user.evaluate<number[]>(
      `return arguments[0].map(([role, text]) => [...document.querySelectorAll('[data-slot="session-view"] [data-chat-row][data-message-role="' + role + '"]')]
        .reduce((count, row) => count + row.innerText.split(text).length - 1, 0))`,
      [wanted],
    );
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
    expect(walk.actions.actions.map((action) => action.prompt)).toEqual(["Tidy the release notes", "Publish the notes", "Also check the links"]);
    await expect
      .poll(() => shownOnce(["user", "Publish the notes"], ["user", "Also check the links"], ["assistant", "Cleaned, and publishing to the chosen channel."]))
      .toEqual([1, 1, 1]);

    // The socket did drop, and after each drop the page came back on a new one and resumed.
    drops!.stop();
    expect(drops!.dropped.length, `drops with seed ${dropSeed}`).toBeGreaterThan(0);
    await expect.poll(() => drops!.resumedAfterDrops().length, { timeout: 20_000 }).toBeGreaterThanOrEqual(drops!.dropped.length);
    console.info(`walk in ${walk.driver.engine}: the chat socket dropped ${drops!.dropped.length}× (seed ${dropSeed}), and resumed on a new socket each time`);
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

  const terminalView = '.mzx-terminal[data-shell="1"]';
  // Screen reader mode mirrors the shell's rows as text, whichever renderer draws them.
  const terminalRows = () =>
    user.evaluate<string[]>("return [...document.querySelectorAll(arguments[0] + ' .xterm-accessibility-tree [role=listitem]')].map((row) => row.textContent.trim())", [terminalView]);
  const terminalSize = async () => {
    const [cols, rows] = ((await user.text(`${terminalView} [data-slot="terminal-size"]`)) ?? "").split("×").map(Number);
    return { cols: cols!, rows: rows! };
  };
  const showsTerminalRow = async (text: string) => {
    try {
      await expect.poll(terminalRows, { timeout: 20_000 }).toContain(text);
    } catch (failure) {
      throw new Error(`${String(failure)}; the terminal shows ${JSON.stringify(await terminalRows())}`);
    }
  };
  const terminalFrames = (type: string) => walk.terminal.received.map((entry) => entry.frame).filter((frame) => frame.ch === "terminal" && frame.type === type);

  it("opens a shell in the live session's sandbox, echoes what is typed and gives the shell a resized panel", async () => {
    await user.click({ css: "[data-pane-toggle=terminal]", name: "Terminal" });
    await user.waitFor(`${terminalView}[data-phase="connected"]`);
    const minted = walk.plane.calls
      .filter((call) => call.method === "CreateRunAttachSession")
      .map((call) => call.request as CreateRunAttachSessionRequest)
      .filter((request) => request.attachRoute === AttachRoute.HUMAN_TERMINAL);
    expect(minted.length).toBeGreaterThan(0);
    expect(new Set(minted.map((request) => request.runId))).toEqual(new Set(["r-live"]));

    await user.click({ css: "button", name: "Terminal font settings" });
    await user.click({ css: "[role=switch]", name: "Screen reader mode" });
    await user.click({ css: "button", name: "Terminal font settings" });
    await user.click(`${terminalView} .mzx-terminal__host`);
    await user.type("echo walk-$((6*7))");
    await user.press("Enter");
    await showsTerminalRow("walk-42");
    expect(terminalFrames("data").map((frame) => frame.text).join("")).toContain("echo walk-$((6*7))\r");

    const before = await terminalSize();
    await user.type("stty size");
    await user.press("Enter");
    await showsTerminalRow(`${before.rows} ${before.cols}`);
    // Narrower, which a window of any width allows: the transcript beside it keeps its least width.
    await user.drag('[role=separator][aria-label="Resize inspector"]', 120, 0);
    // The panel follows the drag and the shell refits each frame: read the size once it rests.
    let seen = before;
    const after = await poll(async () => {
      const now = await terminalSize();
      const rests = now.cols < before.cols && now.cols === seen.cols && now.rows === seen.rows;
      seen = now;
      if (!rests) await new Promise((settle) => setTimeout(settle, 300));
      return rests ? now : undefined;
    }, "the terminal's size to rest after the drag");
    await expect.poll(() => terminalFrames("resize").at(-1)).toMatchObject({ cols: after.cols, rows: after.rows });
    // The handle took the focus: back into the shell, as a user would.
    await user.click(`${terminalView} .mzx-terminal__host`);
    await user.type("stty size");
    await user.press("Enter");
    await showsTerminalRow(`${after.rows} ${after.cols}`);
  });

  it("keeps a file of a finished session's changes marked viewed over a relaunch", async () => {
    const review = 'section[aria-label="Review"]';
    const openReview = async () => {
      await user.click({ css: `[data-session-row="${FINISHED_RUN}"] a`, name: "Fix the build on Linux" });
      await user.waitFor(`[data-slot="run-detail"][data-run-id="${FINISHED_RUN}"] [data-pane-toggle=changes]`);
      await user.click({ css: `[data-slot="run-detail"][data-run-id="${FINISHED_RUN}"] [data-pane-toggle=changes]`, name: "Changes" });
      await user.waitFor(review, `of ${RETAINED_PATHS.length} viewed`);
    };
    const marks = () =>
      user.evaluate<(string | null)[]>("return arguments[0].map((path) => document.querySelector(`[role=checkbox][aria-label=\"Mark ${path} viewed\"]`)?.getAttribute('aria-checked') ?? null)", [RETAINED_PATHS]);
    const listed = () => walk.plane.calls.filter((call) => call.method === "ListWorkspaceSnapshots" && (call.request as ListWorkspaceSnapshotsRequest).runId === FINISHED_RUN).length;

    await openReview();
    await user.waitFor(review, "0 of 2 viewed");
    // The diff drawn is the one the control plane retained.
    await expect
      .poll(() => user.evaluate<boolean>("return [...document.querySelectorAll('diffs-container')].some((host) => host.shadowRoot?.textContent.includes('find_package(Threads REQUIRED)'))"), { timeout: 20_000 })
      .toBe(true);
    expect(listed()).toBeGreaterThan(0);
    await user.click({ css: "[role=checkbox]", name: "Mark CMakeLists.txt viewed" });
    await user.waitFor(review, "1 of 2 viewed");
    const stored = async () => JSON.parse((await user.evaluate<string | null>("return localStorage.getItem('mirtolex:changes-viewed:unknown')")) ?? "[]") as string[];
    await expect.poll(stored).toEqual([expect.stringMatching(/^CMakeLists\.txt:/)]);
    const [viewed] = await stored();

    const fetched = listed();
    await user.relaunch(viewed);
    await user.waitFor(`[data-session-row="${FINISHED_RUN}"]`);
    await openReview();
    await user.waitFor(review, "1 of 2 viewed");
    await expect.poll(() => marks()).toEqual(["true", "false"]);
    expect(listed()).toBeGreaterThan(fetched);
    // A relaunch of the shell and two openings of the review, each wait bounded on its own.
  }, 120_000);

  it("archives the finished session and undoes it from the toast, forks it, and a relaunch brings the tabs back", async () => {
    const requests = (method: string) => walk.plane.calls.filter((call) => call.method === method).map((call) => call.request);
    const sessionMenu = "[data-session-menu-host] [data-session-menu]";
    const forkTitle = "Tidy the release notes (fork)";
    // Back to the live session, which the changes review left.
    await user.click({ css: '[data-session-row="r-live"] a', name: "Tidy the release notes" });
    await user.waitFor('[data-slot=run-detail][data-run-id="r-live"]');
    await user.waitFor("[data-status-text]", "Ready");
    await user.click(sessionMenu);
    await user.click({ css: "[data-session-menu-content] [role=menuitem]", name: "Archive" });
    await user.waitFor({ css: "[data-slot=toast]", name: "Session archived" }, "Its sandbox went to sleep.");
    await user.click({ css: "[data-slot=toast-action]", name: "Undo" });
    await user.waitFor({ css: "[data-slot=toast]", name: "Its sandbox is waking up" });
    expect(requests("ArchiveRun")).toEqual([expect.objectContaining({ runId: "r-live" })]);
    expect(requests("UnarchiveRun")).toEqual([expect.objectContaining({ runId: "r-live" })]);
    expect(requests("ResumeSandbox")).toEqual([expect.objectContaining({ sandboxId: "sbx-live", reason: "archive_undone" })]);
    expect(walk.world.runs.find((run) => run.id === "r-live")?.archivedAt).toBe("");
    await user.waitFor('[data-session-row="r-live"]', "Tidy the release notes");

    await user.click(sessionMenu);
    // Keep awake is offered once the page has seen the sandbox awake again: the fork needs no wake.
    await user.waitFor("[data-session-menu-content] [data-keep-awake]");
    const fork = { css: "[data-session-menu-content] [role=menuitem]", name: "Fork session" };
    await user.waitFor(fork);
    await user.click(fork);
    await user.waitFor('[data-slot=run-detail][data-run-id="r-walk-2"]');
    expect(createRuns().filter((request) => request.forkFrom)).toEqual([expect.objectContaining({ projectId: "p1", forkFrom: expect.objectContaining({ runId: "r-live" }) })]);
    expect(walk.launch.created.map((run) => run.id)).toEqual(["r-walk-1", "r-walk-2"]);
    await user.waitFor('[data-session-row="r-walk-2"]', forkTitle);

    // A second tab beside the fork's, then back to the fork's.
    await user.click("[data-slot=window-tab-new]");
    await user.waitFor("[data-slot=window-tab][data-active]", "New session");
    await user.click({ css: "[data-slot=window-tab-button]", name: forkTitle });
    await user.waitFor('[data-slot=run-detail][data-run-id="r-walk-2"]');
    const tabs = () =>
      user.evaluate<{ ids: string[]; titles: string[]; active: string | null }>(`
        const buttons = [...document.querySelectorAll("[data-slot=window-tab-button]")];
        return {
          ids: buttons.map((button) => button.dataset.tabId),
          titles: buttons.map((button) => button.textContent.trim()),
          active: document.querySelector("[data-slot=window-tab][data-active] [data-slot=window-tab-button]")?.dataset.tabId ?? null,
        };`);
    await expect.poll(async () => (await tabs()).titles).toEqual([forkTitle, "New session"]);
    const before = await tabs();
    expect(before.active).toBe(before.ids[0]);

    // The stored tabs end with the new tab's one-place history and the fork's tab active only after the last change.
    await user.relaunch(`"index":0}],"activeId":"${before.active}"`);
    await user.waitFor('[data-slot=run-detail][data-run-id="r-walk-2"]');
    await expect.poll(tabs, { timeout: 45_000 }).toEqual(before);
  });
});
