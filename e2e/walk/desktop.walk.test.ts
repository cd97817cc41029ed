// The walk's steps that need the native side, clicked through as a user would in one running app,
// the same steps and assertions in headless Chromium (the product's page through the desk bridge
// host) and in the real desk test shell: sign-in through the default browser, a problem report
// with the logs, an update found and staged, and a session imported from this computer. Each step
// checks what the user sees and what the stand-ins received.
// MZX_WALK_ENGINE=chromium|shell runs one engine (scripts/test.d/35-walk.sh runs the two side by side).
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { gunzipSync } from "node:zlib";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachments, scriptAttachSessions, scriptRunActions, startControlPlane, type AttachmentScript, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startFileManagerPeer, type FileManagerPeer } from "../../testing/file-manager/file-manager-peer.ts";
import { startIdentityStandIn, type IdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { scriptedAgent, type ScriptedTurn } from "../../testing/sandbox/scripted-agent.ts";
import { startUpdateHost, type UpdateHost } from "../../testing/update-host/update-host.ts";
import { AgentDefinitionService, AgentDefinitionStatus, Harness } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import { AttachmentAccessKind, type GetAttachmentAccessRequest } from "../../web/api/gen/mirtolex/attachment/v1/attachment_pb.ts";
import {
  DiagnosticsService,
  type CreateProblemReportUploadsRequest,
  type SubmitProblemReportRequest,
} from "../../web/api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { GitHubIntegrationService } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { RunService, RunStatus, type CreateRunRequest } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { solidPng } from "../diagnostics/screenshot-cases.ts";
import { openedUrls, registerTestBrowser, type BrowserSetup } from "../signin/desktop-setup.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "../session/tls-front.ts";
import { addRun, minutesAgo, newWorld, seedSidebarWorld, serveWorld, type SidebarWorld } from "../sidebar/sidebar-world.ts";
import { xdotool } from "../sidebar/world-shell.ts";
import { flavours } from "../support/flavours.ts";
import { startApiTunnel, type ApiTunnel } from "../support/api-tunnel.ts";
import { startBridgeHost } from "../support/bridge-host.ts";
import { openProductPage, productPageOrigin } from "../support/product-page.ts";
import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { bridgeHostMenu, chromiumDriver, shellDriver, shellMenu, type ChooseMenuItem, type WalkDriver } from "./driver.ts";

const preset = process.env.MZX_PRESET ?? "dev";
const deskShellBinary = resolve(`build/${preset}/shell/testing/desk_shell/mzx-desk-test-shell`);
const deskBridgeHostBinary = resolve(`build/${preset}/shell/testing/desk_shell/mzx-desk-bridge-host`);

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };
const keyringItem = ["service", flavours.production.bundleIdentifier, "account", "console.auth.session.v1"];
const REPORT_ID = "5e7a1c2b-0000-4000-8000-00000000d35c";
const SESSION_ID = "3f2a1b4c-5d6e-4f70-8a9b-0c1d2e3f4a5b";
const IMPORTED_RUN = "r-imported";
const SCREENSHOT = { id: "att_shot", name: "login-form.png", width: 160, height: 90 };
const SCREENSHOT_PNG = solidPng(SCREENSHOT.width, SCREENSHOT.height);

/** A Claude Code session on this computer, in a config folder of its own. */
function localSession(): { claudeDir: string; transcript: Buffer } {
  const claudeDir = mkdtempSync(join(tmpdir(), "mzx-claude-config-"));
  const lines = [
    { type: "user", sessionId: SESSION_ID, cwd: "/tmp/scratch", gitBranch: "main", version: "2.0.0", timestamp: "2026-12-01T10:00:00.000Z", message: { role: "user", content: "Tidy the flaky login test" } },
    { type: "assistant", sessionId: SESSION_ID, cwd: "/tmp/scratch", timestamp: "2026-12-01T10:00:05.000Z", message: { role: "assistant", content: [{ type: "text", text: "Done: the test waits for the form now." }] } },
  ];
  const transcript = Buffer.from(lines.map((line) => JSON.stringify(line)).join("\n") + "\n");
  mkdirSync(join(claudeDir, "projects", "-tmp-scratch"), { recursive: true });
  writeFileSync(join(claudeDir, "projects", "-tmp-scratch", `${SESSION_ID}.jsonl`), transcript);
  return { claudeDir, transcript };
}

/** The imported session's agent: asked for the form, it answers with a screenshot stored as an attachment. */
const screenshotTurn: ScriptedTurn = {
  steps: [
    {
      update: {
        sessionUpdate: "tool_call",
        toolCallId: "call-shot",
        title: "Screenshot the login form",
        kind: "other",
        status: "completed",
        content: [
          {
            type: "content",
            content: { type: "attachment", attachment: { ...SCREENSHOT, mimeType: "image/png", previewKind: "image", sizeBytes: SCREENSHOT_PNG.byteLength, status: "ready" } },
          },
        ],
      },
    },
    { update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "The login form waits for its fields now." } } },
  ],
};

function storedSession(): { accessToken?: string; refreshToken?: string } | null {
  const lookup = spawnSync("secret-tool", ["lookup", ...keyringItem], { encoding: "utf8" });
  return lookup.status === 0 && lookup.stdout !== "" ? (JSON.parse(lookup.stdout) as { accessToken?: string; refreshToken?: string }) : null;
}

/** The program installed as version 0.13.0 in the updater's layout, as the update loop expects it. */
function install(binary: string): { prefix: string; executable: string } {
  const prefix = mkdtempSync(join(tmpdir(), "mzx-desk-install-"));
  mkdirSync(join(prefix, "versions", "0.13.0"), { recursive: true });
  copyFileSync(binary, join(prefix, "versions", "0.13.0", "mirtolex-console"));
  symlinkSync("versions/0.13.0", join(prefix, "current"));
  return { prefix, executable: join(prefix, "current", "mirtolex-console") };
}

/**
 * Secrets of the shapes the report's scrubber knows, fresh for each run, each on a log line with a
 * marker that must arrive without it.
 */
function plantedSecrets(session: { accessToken: string; refreshToken: string }) {
  const nonce = randomBytes(6).toString("hex");
  const secrets = {
    bearer: `walkbearer${nonce}`,
    github: `ghp_${randomBytes(18).toString("hex")}`,
    anthropic: `sk-ant-api03-${randomBytes(24).toString("base64url")}`,
    password: `walk-pass-${nonce}`,
    email: `ada.walk.${nonce}@example.com`,
    query: `walk-query-${nonce}`,
    pageBearer: `walkpagebearer${nonce}`,
    accessToken: session.accessToken,
    refreshToken: session.refreshToken,
  };
  const native = [
    `walk-marker native-1 retrying with Authorization: Bearer ${secrets.bearer}`,
    `walk-marker native-2 sign-in form password=${secrets.password}&remember=yes`,
    `walk-marker native-3 cloned with ${secrets.github} for ${secrets.email}`,
    `walk-marker native-4 model key ${secrets.anthropic} from https://api.example.com/keys?code=${secrets.query}`,
    `walk-marker native-5 session access_token=${secrets.accessToken} refresh_token=${secrets.refreshToken}`,
  ];
  const page = [`walk-marker page-1 request failed: Bearer ${secrets.pageBearer} refused`];
  return { secrets: Object.values(secrets), native, page };
}

/** Records each toast title the first time it shows from now on, in order; the ones showing now are left out. */
const RECORD_TOASTS = `
  const titles = () => [...document.querySelectorAll("[data-slot=toast-title]")].map((title) => title.textContent);
  window.__walkToasts = [];
  window.__walkToastsBefore = new Set(titles());
  if (!window.__walkToastObserver) {
    const seen = () => {
      for (const text of titles()) {
        if (text && !window.__walkToastsBefore.has(text) && !window.__walkToasts.includes(text)) window.__walkToasts.push(text);
      }
    };
    window.__walkToastObserver = new MutationObserver(seen);
    window.__walkToastObserver.observe(document.body, { subtree: true, childList: true, characterData: true });
  }
  return null;`;

/** Text of what a stand-in received, searchable for a secret. */
const textOf = (value: unknown) => JSON.stringify(value, (_key, item: unknown) => (typeof item === "bigint" ? item.toString() : item));

/** The stand-ins and the profile the app runs in; the same for both engines. */
interface Stage {
  readonly identity: IdentityStandIn;
  readonly storage: ObjectStorage;
  readonly updates: UpdateHost;
  readonly plane: ControlPlane;
  readonly world: SidebarWorld;
  readonly tunnel: ApiTunnel;
  readonly profile: ShellProfile;
  readonly prefix: string;
  readonly executable: string;
  readonly browser: BrowserSetup;
  readonly attachments: AttachmentScript;
  readonly sandbox: ChatSandbox;
  readonly fileManager: FileManagerPeer;
  /** The createRun requests the control plane received. */
  readonly createdRuns: CreateRunRequest[];
  readonly transcript: Buffer;
  readonly downloads: string;
  close(): Promise<void>;
}

async function setStage(binary: string): Promise<Stage> {
  expect(existsSync(binary), `${binary} is missing: build the native half first`).toBe(true);
  spawnSync("secret-tool", ["clear", ...keyringItem]);
  const [identity, storage, updates, plane, fileManager] = await Promise.all([
    startIdentityStandIn({ clients: { [deployment.authClientId]: {} }, organizationId: "org_a", serverNames: ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"] }),
    startObjectStorage(),
    startUpdateHost(),
    startControlPlane({ allowedOrigins: [productPageOrigin] }),
    startFileManagerPeer(),
  ]);
  const world = newWorld();
  seedSidebarWorld(world);
  serveWorld(plane, world);
  plane.handle(DiagnosticsService, {
    createProblemReportUploads: async (request) => ({
      uploads: await Promise.all(
        request.files.map(async (file, i) => {
          const signed = await storage.presignPut(`reports/${request.reportId}/${i}`, file.mimeType);
          return { attachmentId: `att-report-${i}`, uploadUrl: signed.url, requiredHeaders: signed.headers };
        }),
      ),
    }),
    submitProblemReport: () => ({ reportId: REPORT_ID }),
  });
  // Nothing newer at launch, so the check the user asks for is the one that stages.
  updates.serveManifest(updates.publish({ version: "0.13.0" }).manifest);

  // The import: a Claude Code agent, no linked repositories, and a run that attaches to the sandbox.
  const attachments = scriptAttachments(storage);
  attachments.install(plane);
  await attachments.seed({ ...SCREENSHOT, projectId: "p1", mimeType: "image/png", sizeBytes: BigInt(SCREENSHOT_PNG.byteLength), sha256: "" }, SCREENSHOT_PNG);
  plane.handle(AgentDefinitionService, {
    listAgentDefinitions: (request) => ({
      agentDefinitions: [{ id: "agent_cc", projectId: request.projectId, name: "Claude Code", harness: Harness.CLAUDE_CODE, status: AgentDefinitionStatus.ACTIVE }],
      nextPageToken: "",
    }),
  });
  plane.handle(GitHubIntegrationService, { listProjectRepositoryLinks: () => ({ links: [], nextPageToken: "" }) });
  const createdRuns: CreateRunRequest[] = [];
  plane.handle(RunService, {
    createRun: (request) => {
      createdRuns.push(request);
      addRun(world, { id: IMPORTED_RUN, projectId: request.projectId, title: request.objective, status: RunStatus.RUNNING, primaryThreadId: "th_imported", createdAt: minutesAgo(0) });
      return { run: { id: IMPORTED_RUN, projectId: request.projectId, objective: request.objective, regionCode: "us" } };
    },
  });
  const sandbox = await startChatSandbox({ loadSession: true, agent: scriptedAgent([screenshotTurn]).script });
  scriptAttachSessions(plane, { sandbox: behindPublicHost(sandbox), threadId: "th_imported" });
  plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
  scriptRunActions(plane, { runtime: sandbox });
  // The sandbox's public chat host over wss, as in production.
  const front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;

  const tunnel = await startApiTunnel(Number(new URL(plane.origin).port), (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  const profile = makeProfile();
  await tunnel.routeShell(profile);
  const { prefix, executable } = install(binary);
  const { claudeDir, transcript } = localSession();
  const downloads = join(profile.env.HOME!, "Downloads");
  mkdirSync(downloads, { recursive: true });
  mkdirSync(profile.env.XDG_CONFIG_HOME!, { recursive: true });
  writeFileSync(join(profile.env.XDG_CONFIG_HOME!, "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  Object.assign(profile.env, {
    CLAUDE_CONFIG_DIR: claudeDir,
    MZX_TEST_IDENTITY_PORT: String(identity.port),
    MZX_TEST_IDENTITY_CA: identity.ca.caFile,
    MZX_TEST_STORAGE_PORT: String(storage.port),
    MZX_TEST_STORAGE_CA: storage.ca.caFile,
    MZX_TEST_STORAGE_HOSTS: BUCKET_HOST,
    MZX_TEST_UPDATE_PORT: String(updates.port),
    MZX_TEST_UPDATE_CA: updates.ca.caFile,
    MZX_TEST_UPDATE_KEY: updates.configuredKey,
  });
  // The callback link opens the installed program, whose second launch hands it over.
  const browser = registerTestBrowser(profile, { shellBinary: executable, identityPort: identity.port, identityCaFile: identity.ca.caFile });
  return {
    identity,
    storage,
    updates,
    plane,
    world,
    tunnel,
    profile,
    prefix,
    executable,
    browser,
    attachments,
    sandbox,
    fileManager,
    createdRuns,
    transcript,
    downloads,
    async close() {
      spawnSync("secret-tool", ["clear", ...keyringItem]);
      tunnel.close();
      front.close();
      await Promise.all([identity.close(), storage.close(), updates.close(), plane.close(), sandbox.close(), fileManager.close()]);
      profile.remove();
      rmSync(prefix, { recursive: true, force: true });
      rmSync(claudeDir, { recursive: true, force: true });
    },
  };
}

/** What the walk's user drives, and the stand-ins it checks. */
interface DesktopWalk {
  readonly driver: WalkDriver;
  readonly chooseMenuItem: ChooseMenuItem;
  readonly stage: Stage;
  close(): Promise<void>;
}

async function chromiumWalk(): Promise<DesktopWalk> {
  const stage = await setStage(deskBridgeHostBinary);
  try {
    const opened = await openProductPage(await startBridgeHost(stage.profile, { binary: stage.executable }), (name) => stage.tunnel.portFor(name), { width: 1600, height: 832 });
    const close = async () => {
      await opened.close();
      await stage.close();
    };
    return { driver: chromiumDriver(opened.page, opened.address, close), chooseMenuItem: bridgeHostMenu(opened.host), stage, close };
  } catch (failure) {
    await stage.close();
    throw failure;
  }
}

async function shellWalk(): Promise<DesktopWalk> {
  const stage = await setStage(deskShellBinary);
  let shell: RunningShell | undefined;
  const launch = async () => (shell = await launchShell({ binary: stage.executable, profile: stage.profile }));
  // The installed program's window: the one the driver's browser process shows.
  const window = () => {
    const pid = shell?.processes()[0];
    const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
    if (!main) throw new Error("the shell's window is not showing");
    return main;
  };
  try {
    const driver = await shellDriver(launch, window);
    return {
      driver,
      chooseMenuItem: shellMenu,
      stage,
      async close() {
        await driver.close();
        await stage.close();
      },
    };
  } catch (failure) {
    await shell?.close();
    await stage.close();
    throw failure;
  }
}

const engines = { chromium: chromiumWalk, shell: shellWalk };
const chosen = process.env.MZX_WALK_ENGINE;
const selected = Object.entries(engines).filter(([name]) => chosen === undefined || chosen === "" || chosen === name);

describe.each(selected)("the desktop walk in %s", (_engine, start) => {
  let walk: DesktopWalk;
  let user: WalkDriver;
  const projectLabel = () => user.evaluate<string | null>("return document.querySelector('[data-org-project-switcher]')?.getAttribute('aria-label') ?? null");
  const invoke = <T>(command: string, args: unknown = {}) =>
    user.evaluate<{ ok?: T; err?: string }>(
      "return window.__MZX__.invoke(arguments[0], arguments[1]).then((ok) => ({ ok }), (err) => ({ err: String(err) }))",
      [command, args],
    );

  beforeAll(async () => {
    walk = await start();
    user = walk.driver;
  });

  afterAll(async () => {
    await walk?.close();
  });

  it("signs in through the default browser and the callback link to the first project; a relaunch opens signed in from the keyring", async () => {
    await user.waitFor("[data-sign-in-screen]");
    expect(storedSession()).toBeNull();

    await user.click({ css: "button", name: "Continue in browser" });
    await user.waitFor("[data-slot=projects-shell]");
    await user.waitFor('[data-session-row="r-fix"]');
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Web console in Acme. Change project");

    const opened = new URL(openedUrls(walk.stage.browser)[0] ?? "about:blank");
    expect(`${opened.origin}${opened.pathname}`).toBe("https://auth.mirtolex.com/user_management/authorize");
    expect(opened.searchParams.get("client_id")).toBe(deployment.authClientId);
    expect(opened.searchParams.get("redirect_uri")).toBe("mirtolex-console://auth/callback");
    // The desktop opened the installed program with the link, and that launch handed it over.
    const records = readFileSync(walk.stage.browser.recordFile, "utf8").trim().split("\n").map((line) => JSON.parse(line) as Record<string, unknown>);
    expect(new URL(String(records[1]?.redirect)).searchParams.get("state")).toBe(opened.searchParams.get("state"));
    expect(records[2]).toEqual({ handedOver: 0 });
    const grants = () => walk.stage.identity.requests.filter((request) => request.path === "/user_management/authenticate").map((request) => (request.body as { grant_type?: string }).grant_type);
    expect(grants()[0]).toBe("authorization_code");
    const session = storedSession();
    expect(session?.accessToken?.split(".")).toHaveLength(3);
    expect(session?.refreshToken).toMatch(/^refresh_/);

    await user.relaunch();
    await user.waitFor('[data-session-row="r-fix"]');
    await expect.poll(projectLabel, { timeout: 20_000 }).toBe("Project: Web console in Acme. Change project");
    expect(await user.text("[data-sign-in-screen]")).toBeNull();
    // Signed in from the stored session: no second sign-in.
    expect(grants().filter((grant) => grant === "authorization_code")).toHaveLength(1);
  });

  it("sends a problem report with the logs, scrubbed of every secret the run put in them", async () => {
    const session = storedSession() as { accessToken: string; refreshToken: string };
    const { secrets, native, page } = plantedSecrets(session);
    // Into the native log through the page's log command, and through the page's console.
    for (const message of native) expect(await invoke("plugin:log|log", { level: 5, message })).toEqual({ ok: null });
    for (const message of page) await user.evaluate("console.error(arguments[0])", [message]);

    await walk.chooseMenuItem("report-problem");
    await user.waitFor("[data-slot=report-problem-dialog]", "Report a problem");
    await user.click("[data-slot=report-problem-dialog] textarea");
    await user.type("The run list stopped updating.");
    await user.click('[data-diagnostics-name="Report a problem: send"]');
    await user.waitFor({ css: "[data-slot=toast]", name: "Report sent" }, `Reference ${REPORT_ID.slice(0, 8)}. Quote it if you contact support.`);
    await user.waitForGone("[data-slot=report-problem-dialog]");

    const calls = walk.stage.plane.calls.filter((call) => call.service === DiagnosticsService.typeName);
    const asked = calls.find((call) => call.method === "CreateProblemReportUploads")!.request as CreateProblemReportUploadsRequest;
    expect(asked.files.map((file) => [file.name, file.mimeType])).toEqual([["mirtolex-console.log", "text/plain"]]);
    const log = (await walk.stage.storage.readObject(`reports/${asked.reportId}/0`))!.toString("utf8");
    const submitted = calls.find((call) => call.method === "SubmitProblemReport")!.request as SubmitProblemReportRequest;
    expect(submitted).toMatchObject({ description: "The run list stopped updating.", diagnosticsIncluded: true, attachmentIds: ["att-report-0"] });

    // Every planted line arrived, in the log file and among the page's log lines, each without its secret.
    for (const line of [...native, ...page]) expect(log).toContain(line.slice(0, line.indexOf(" ", "walk-marker ".length)));
    expect(log).toContain("walk-marker native-1 retrying with Authorization: [redacted]");
    expect(log).toContain("walk-marker native-2 sign-in form password=[redacted]&remember=yes");
    expect(submitted.logs.map((line) => line.message)).toContainEqual(expect.stringContaining("walk-marker page-1 request failed: Bearer [redacted]"));
    const received = [log, ...calls.map((call) => textOf(call.request))].join("\n");
    expect(secrets.filter((secret) => received.includes(secret))).toEqual([]);
  });

  it("checks for updates from the menu: a package that fails its signature is refused, a signed one is staged and its notice shows", async () => {
    const { updates, prefix } = walk.stage;
    const staged = join(prefix, "versions", "0.14.0", "mirtolex-console");
    const toasts = () => user.evaluate<string[]>("return window.__walkToasts");
    const bytes = randomBytes(256 * 1024);

    await user.evaluate(RECORD_TOASTS);
    const tampered = updates.publish({ version: "0.14.0", bytes, tamper: true });
    updates.serveManifest(tampered.manifest);
    await walk.chooseMenuItem("check-updates");
    await user.waitFor({ css: "[data-slot=toast-title]", name: "Couldn't check for updates" });
    await expect.poll(() => toasts()).toEqual(["Checking for updates…", "Downloading Mirtolex Console 0.14.0…", "Couldn't check for updates"]);
    expect(existsSync(staged)).toBe(false);
    expect(await invoke("update_staged")).toEqual({ ok: null });

    await user.evaluate(RECORD_TOASTS);
    const signed = updates.publish({ version: "0.14.0", bytes });
    updates.serveManifest(signed.manifest);
    await walk.chooseMenuItem("check-updates");
    const ready = "Mirtolex Console 0.14.0 is ready";
    await user.waitFor({ css: "[data-slot=toast]", name: ready }, "Restart to finish updating.");
    await user.waitFor({ css: "[data-slot=toast-action]", name: "Restart" });
    await expect.poll(() => toasts()).toEqual(["Checking for updates…", "Downloading Mirtolex Console 0.14.0…", ready]);
    // The status toast leaves once the ready toast takes its place.
    await user.waitForGone({ css: "[data-slot=toast-title]", name: "Downloading" });

    const fetched = updates.log.filter((entry) => entry.method === "GET").map((entry) => entry.path);
    expect(fetched).toContain(new URL(tampered.url).pathname);
    expect(fetched.at(-1)).toBe(new URL(signed.url).pathname);
    expect(readFileSync(staged).equals(bytes)).toBe(true);
    expect(readlinkSync(join(prefix, "current"))).toBe("versions/0.14.0");
    expect(await invoke("update_staged")).toEqual({ ok: "0.14.0" });
  });

  it("imports a session from this computer into the cloud, then previews the screenshot its agent sends and downloads it", async () => {
    const { attachments, storage, createdRuns, transcript, sandbox, fileManager, downloads } = walk.stage;
    const row = `[data-import-dialog] [data-session-id="${SESSION_ID}"]`;
    await walk.chooseMenuItem("import-session");
    await user.waitFor("[data-import-dialog]", "Import a Claude Code session");
    await user.waitFor(`${row}:not([aria-disabled="true"])`, "Tidy the flaky login test");
    await user.click(row);
    await user.waitFor(`[data-slot=run-detail][data-run-id="${IMPORTED_RUN}"] [data-slot=session-view]`);
    await user.waitForGone("[data-import-dialog]");

    const [stored] = [...attachments.attachments.values()].filter((attachment) => attachment.name === `${SESSION_ID}.jsonl.gz`);
    expect(gunzipSync((await storage.readObject(stored!.key))!).equals(transcript)).toBe(true);
    expect(createdRuns.map((run) => [run.importSession?.attachmentId, run.objective, run.sourceType])).toEqual([[stored!.id, "Tidy the flaky login test", "desktop"]]);

    await user.waitFor("[data-status-text]", "Ready");
    await user.evaluate("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
    await user.type("Show me the login form");
    await user.press("Enter");
    await user.waitFor('[data-slot="session-view"]', "The login form waits for its fields now.");
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["Show me the login form"]);

    // The transcript shows its rows once it has laid them out and reached its end.
    await user.waitForGone('[data-transcript-list][aria-busy="true"]');
    const card = '[data-tool-card="call-shot"]';
    if ((await user.evaluate<string | null>("return document.querySelector(arguments[0])?.getAttribute('aria-expanded') ?? null", [`${card} button[aria-expanded]`])) === "false") {
      await user.click(`${card} button[aria-expanded]`);
    }
    const open = { css: `${card} [data-tool-attachment="${SCREENSHOT.id}"] button`, name: `Open full-resolution ${SCREENSHOT.name}` };
    await user.waitFor(open);
    // The preview came through the shell as a data URL, and the page drew it.
    const drawn = () => user.evaluate("const image = document.querySelector(arguments[0]); return [image.src.slice(0, 22), image.naturalWidth]", [`${card} [data-tool-attachment] img`]);
    await expect.poll(drawn).toEqual(["data:image/png;base64,", SCREENSHOT.width]);
    await user.waitForGone('[data-transcript-list][aria-busy="true"]');
    await user.click(open);
    await user.waitFor(`[data-original-image="${SCREENSHOT.id}"]`, `Full resolution · ${SCREENSHOT.width} × ${SCREENSHOT.height}`);
    await user.waitFor(`[data-original-image="${SCREENSHOT.id}"] img`);
    await user.click({ css: `[data-original-image="${SCREENSHOT.id}"] button`, name: "Download original" });

    const saved = join(downloads, SCREENSHOT.name);
    await expect.poll(() => existsSync(saved) && readFileSync(saved).equals(SCREENSHOT_PNG), { timeout: 20_000 }).toBe(true);
    await expect.poll(() => fileManager.calls.map((call) => [call.call, call.uris])).toEqual([["ShowItems", [pathToFileURL(saved).href]]]);
    expect(await user.text({ css: "[role=alert]", name: "could not be downloaded" })).toBeNull();
    const kinds = walk.stage.plane.calls
      .filter((call) => call.method === "GetAttachmentAccess")
      .map((call) => [(call.request as GetAttachmentAccessRequest).attachmentId, AttachmentAccessKind[(call.request as GetAttachmentAccessRequest).kind]]);
    expect(kinds).toEqual([
      [SCREENSHOT.id, "PREVIEW"],
      [SCREENSHOT.id, "ORIGINAL_IMAGE"],
      [SCREENSHOT.id, "DOWNLOAD"],
    ]);
  });
});
