// The chat client in headless Chromium, on a page served from http://127.0.0.1, attaching through
// the control-plane and sandbox stand-ins with the browser's own fetch and WebSocket.
import { resolve } from "node:path";

import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { scriptRunActions } from "../../testing/control-plane/run-actions";
import { scriptThreadHistory } from "../../testing/control-plane/thread-history";
import { eventually } from "../../testing/eventually";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox";
import { serveFolder, type StaticServer } from "../ui/static-server";

const harnessFolder = resolve("dist-chat-harness");

let page: Page;
let browser: Browser;
let server: StaticServer;
let plane: ControlPlane;
let sandbox: ChatSandbox | undefined;
const violations: string[] = [];

beforeAll(async () => {
  // Both stand-ins listen on ephemeral loopback ports.
  server = await serveFolder(harnessFolder, "default-src 'self'; img-src 'self' data:; script-src 'self'; connect-src 'self' https://127.0.0.1:* ws://127.0.0.1:*");
  plane = await startControlPlane({ allowedOrigins: [server.origin] });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  // The stand-in's certificate comes from a test CA made for this run.
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  page = await context.newPage();
  page.on("console", (message) => {
    if (message.type() === "error" && message.text().includes("Content Security Policy")) violations.push(message.text());
  });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await plane?.close();
});

afterEach(async () => {
  await page.evaluate(() => (window as unknown as HarnessWindow).chatHarness?.dispose());
  await sandbox?.close();
  sandbox = undefined;
  plane.reset();
});

interface HarnessWindow {
  chatHarness: {
    attach(config: { baseUrl: string; runId: string; allowInsecureLocalhost: boolean }): void;
    messages(): string[];
    sequences: number[];
    nativeSessionIds: string[];
    deltas: { role: string; text: string }[];
    permissions: { requestId: number | string }[];
    turnEnds: string[];
    sendPrompt(text: string): boolean;
    respondPermission(requestId: number | string, outcome: unknown): boolean;
    dispose(): void;
  };
}

/** Reads the harness until `ready` accepts what it read. */
async function harnessEventually<T>(read: (harness: HarnessWindow["chatHarness"]) => T, ready: (value: T) => boolean): Promise<T> {
  const deadline = Date.now() + 5_000;
  for (;;) {
    const value = await page.evaluate(read as never);
    if (ready(value as T) || Date.now() > deadline) return value as T;
    await new Promise((done) => setTimeout(done, 20));
  }
}

async function attach(loadSession = true, prepare?: (sandbox: ChatSandbox) => void) {
  sandbox = await startChatSandbox({ loadSession });
  prepare?.(sandbox);
  const script = scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  await page.goto(`${server.origin}/index.html`);
  const allowInsecureLocalhost = await page.evaluate(() => location.protocol === "http:" && location.hostname === "127.0.0.1");
  await page.evaluate(
    (config) => (window as unknown as HarnessWindow).chatHarness.attach(config),
    { baseUrl: plane.origin, runId: "run_1", allowInsecureLocalhost },
  );
  return { sandbox, script };
}

const messages = () => page.evaluate(() => (window as unknown as HarnessWindow).chatHarness.messages());

/** Waits for a status after the `after`-th one and returns its index. */
async function waitFor(message: string | RegExp, after = 0): Promise<number> {
  const deadline = Date.now() + 8_000;
  for (;;) {
    const seen = await messages();
    const index = seen.findIndex((m, i) => i >= after && (typeof message === "string" ? m === message : message.test(m)));
    if (index >= 0) return index;
    if (Date.now() > deadline) throw new Error(`no status ${message}; saw ${seen.join(" | ")}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

async function sequences(count: number): Promise<number[]> {
  const deadline = Date.now() + 5_000;
  for (;;) {
    const seen = await page.evaluate(() => (window as unknown as HarnessWindow).chatHarness.sequences);
    if (seen.length >= count || Date.now() > deadline) return seen;
    await new Promise((done) => setTimeout(done, 20));
  }
}

describe("the chat client in Chromium", () => {
  it("attaches, then resumes after a drop with the frames it missed", async () => {
    const { sandbox } = await attach();
    await waitFor("Live ACP thread attached.");
    await expect.poll(() => messages()).toEqual([
      "Requesting a short-lived ACP attach session.",
      "Opening the secure ACP transport.",
      "Authenticating the run binding.",
      "Initializing the ACP session.",
      "Live ACP thread attached.",
    ]);
    await sandbox.agent.streamChunks("sess-1", 2);
    await expect.poll(() => sequences(2)).toEqual([1, 2]);
    sandbox.drop();
    const dropped = await waitFor("Secure ACP transport was interrupted (code 1006).");
    await sandbox.agent.streamChunks("sess-1", 2);
    await waitFor("Live ACP thread resumed.", dropped);
    await expect.poll(() => sequences(4)).toEqual([1, 2, 3, 4]);
    expect(violations).toEqual([]);
  });

  it("sends a prompt, shows the reply and answers a permission with the agent's numeric id", async () => {
    const { sandbox } = await attach();
    await waitFor("Live ACP thread attached.");
    expect(await page.evaluate(() => (window as unknown as HarnessWindow).chatHarness.sendPrompt("hello"))).toBe(true);
    const deltas = await harnessEventually(
      () => (window as unknown as HarnessWindow).chatHarness.deltas,
      (seen) => seen.length >= 2,
    );
    expect(deltas.map((delta) => [delta.role, delta.text])).toEqual([
      ["user", "hello"],
      ["assistant", "echo: hello"],
    ]);
    expect(await harnessEventually(() => (window as unknown as HarnessWindow).chatHarness.turnEnds, (ends) => ends.length > 0)).toEqual(["end_turn"]);
    const answer = sandbox.agent.requestPermission("sess-1", "edit");
    const requests = await harnessEventually(() => (window as unknown as HarnessWindow).chatHarness.permissions, (seen) => seen.length > 0);
    expect(requests[0]?.requestId).toBe(0);
    await page.evaluate(
      (id) => (window as unknown as HarnessWindow).chatHarness.respondPermission(id, { outcome: "selected", optionId: "allow" }),
      requests[0]?.requestId ?? -1,
    );
    await expect(answer).resolves.toEqual({ outcome: { outcome: "selected", optionId: "allow" } });
  });

  it("resynchronizes after requests it skipped", async () => {
    const { sandbox } = await attach();
    await waitFor("Live ACP thread attached.");
    sandbox.drop(4000, "maintenance");
    const dropped = await waitFor("Secure ACP transport was interrupted (code 4000: maintenance).");
    void sandbox.agent.requestPermission("sess-1", "edit").catch(() => {});
    await waitFor("Live ACP thread resynchronized.", dropped);
  });

  it("renews a credential the sandbox rejects", async () => {
    const { script } = await attach(true, (s) => s.refuseAuth({ code: -32001, message: "expired" }, 1));
    const renewing = await waitFor("Renewing the chat credential.");
    await waitFor("Live ACP thread attached.", renewing);
    expect([script.created, script.refreshed]).toEqual([2, 0]);
  });

  it.each([
    [true, "session/load"],
    [false, "session/new"],
  ])("after a runtime restart, an agent with loadSession %s gets %s", async (loadSession, method) => {
    const { sandbox } = await attach(loadSession);
    await waitFor("Live ACP thread attached.");
    sandbox.restartRuntime();
    const restarted = await waitFor(/interrupted/);
    await waitFor("Live ACP thread attached.", restarted);
    expect(sandbox.received.filter((r) => r.connection === 2).map((r) => r.message.method)).toEqual(["$/mzx/auth", "initialize", method]);
  });

  const bad: [string, (s: ChatSandbox) => void, string][] = [
    ["a binary frame", (s) => s.sendRaw(Buffer.from([0xff])), "ACP transport sent a prohibited binary message."],
    ["a subprotocol never selected", (s) => (s.selectSubprotocol(null), s.drop()), "Secure ACP transport was interrupted (code 1006)."],
    ["a refused upgrade", (s) => (s.refuseNextUpgrade(403), s.drop()), "Secure ACP transport was interrupted (code 1006)."],
    ["a malformed auth answer", (s) => (s.refuseAuth({ code: 1, message: "?" }), s.drop()), "ACP authentication response was malformed."],
  ];
  it.each(bad)("recovers from %s", async (_, breakIt, sentence) => {
    const { sandbox } = await attach();
    await waitFor("Live ACP thread attached.");
    breakIt(sandbox);
    const failed = await waitFor(sentence);
    sandbox.selectSubprotocol("acp.v1.ndjson");
    await waitFor(/^Live ACP thread (resumed|resynchronized)\.$/, failed);
    // A browser never opens a socket whose subprotocol was refused.
    expect((await messages()).includes("ACP subprotocol was not negotiated.")).toBe(false);
  });

  it("ignores frames that are not JSON-RPC, and fails on a gap", async () => {
    const { sandbox } = await attach();
    await waitFor("Live ACP thread attached.");
    for (const text of ["hello", "{}", '{"jsonrpc":"2.0","id":"nobody","result":{}}']) sandbox.sendRaw(text);
    await sandbox.agent.streamChunks("sess-1", 1);
    await expect.poll(() => sequences(1)).toEqual([1]);
    sandbox.skipNextSeq();
    await sandbox.agent.streamChunks("sess-1", 2);
    const gap = await waitFor("Replay gap detected after frame 1.");
    await waitFor("Live ACP thread resumed.", gap);
    await expect.poll(() => sequences(3)).toEqual([1, 2, 3]);
  });
});

interface SessionHarnessWindow {
  sessionHarness: {
    open(config: { baseUrl: string; runId: string; threadId: string }): Promise<void>;
    phase(): string;
    send(text: string): void;
    shownUserTexts(): string[];
    outbox(runId: string): string | null;
    options: { resumeCursor?: { lastSequence: number } }[];
  };
}

/** Reads the session harness until `ready` accepts what it read. */
async function sessionEventually<T>(read: (harness: SessionHarnessWindow["sessionHarness"]) => T, ready: (value: T) => boolean, what: string): Promise<T> {
  const deadline = Date.now() + 8_000;
  for (;;) {
    // The reader runs in the page, on the harness there.
    const value = (await page.evaluate(`(${read.toString()})(window.sessionHarness)`)) as T;
    if (ready(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last ${JSON.stringify(value)}`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

describe("the session controller in Chromium", () => {
  it("resubmits a prompt whose answer was held across a reload once, with the same UUID, shows it once and keeps the resume point", async () => {
    sandbox = await startChatSandbox({ loadSession: true });
    const current = sandbox;
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    scriptThreadHistory(plane, { turns: sandbox, runId: "run_1", threadId: "th_1" });
    const actions = scriptRunActions(plane, { runtime: sandbox });
    const open = () =>
      page.evaluate((config) => (window as unknown as SessionHarnessWindow).sessionHarness.open(config), { baseUrl: plane.origin, runId: "run_1", threadId: "th_1" });
    await page.goto(`${server.origin}/index.html`);
    await open();
    await sessionEventually((h) => h.phase(), (phase) => phase === "ready", "the first page's channel");
    await sandbox.agent.streamChunks("sess-1", 2);
    actions.answerNext("hang");
    await page.evaluate(() => (window as unknown as SessionHarnessWindow).sessionHarness.send("hello"));
    await eventually(() => current.agent.prompts.length === 1, "the prompt at the agent");
    const [entry] = JSON.parse((await page.evaluate(() => (window as unknown as SessionHarnessWindow).sessionHarness.outbox("run_1"))) ?? "[]") as { clientActionId: string; state: string }[];
    expect(entry?.state).toBe("sending");
    expect(entry?.clientActionId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

    // The control plane still holds its answer: the reloaded page sends the prompt again.
    await page.reload();
    await open();
    await sessionEventually((h) => h.phase(), (phase) => phase === "ready", "the reloaded page's channel");
    await eventually(() => actions.submits === 2, "the resubmit");
    const submitted = plane.calls.filter((call) => call.method === "SubmitRunAction").map((call) => (call.request as { clientActionId: string }).clientActionId);
    expect(submitted).toEqual([entry?.clientActionId, entry?.clientActionId]);
    await sessionEventually((h) => h.outbox("run_1"), (outbox) => outbox === null, "the settled outbox");
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["hello"]);
    expect(await sessionEventually((h) => h.shownUserTexts(), (texts) => texts.length > 0, "the prompt on the page")).toEqual(["hello"]);
    const cursor = await page.evaluate(() => (window as unknown as SessionHarnessWindow).sessionHarness.options[0]?.resumeCursor);
    expect(cursor?.lastSequence).toBeGreaterThan(0);
    actions.releaseHanging();
  });
});
