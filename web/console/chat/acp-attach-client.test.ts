import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { pageTimers } from "../../api/transport/timers.ts";
import { AcpAttachClient, EXPIRY_RECONNECT_FLOOR_MS, type AcpClientOptions } from "./acp-attach-client.ts";
import type { AcpBinding } from "./acp-binding.ts";
import { AcpAttachSessionError } from "./attach-errors.ts";
import type { AttachStatus } from "./attach-status.ts";
import { credential, FakeAttachSessions, FakeSocket, mintFailure } from "./test-support/fake-attach.ts";

const flush = () => vi.advanceTimersByTimeAsync(0);

function setup(options: Partial<AcpClientOptions> = {}, api = new FakeAttachSessions()) {
  const sockets: FakeSocket[] = [];
  const statuses: AttachStatus[] = [];
  const bindings: AcpBinding[] = [];
  const sequences: number[] = [];
  const roles: string[] = [];
  const client = new AcpAttachClient({
    runId: "run_1",
    threadId: "th_1",
    attachSessions: api,
    scheduler: pageTimers,
    random: () => 0,
    isOnline: true,
    webSocketFactory: (url, subprotocol) => {
      const socket = new FakeSocket(url, subprotocol);
      sockets.push(socket);
      return socket;
    },
    callbacks: {
      onStatus: (status) => statuses.push(status),
      onBinding: (binding) => bindings.push(binding),
      onSequence: (seq) => sequences.push(seq),
      onControllerChange: (change) => roles.push(`${change.role}:${change.reason ?? ""}`),
    },
    ...options,
  });
  const socket = () => sockets.at(-1) as FakeSocket;
  const last = () => statuses.at(-1) as AttachStatus;
  return { client, api, sockets, socket, statuses, bindings, sequences, roles, last };
}

type Harness = ReturnType<typeof setup>;

/** Mint, open, authenticate and create a session: the first attach of a thread. */
async function attach(t: Harness, auth: Record<string, unknown> = {}) {
  await flush();
  t.socket().open();
  t.socket().authenticate(auth);
  t.socket().answer("initialize", { protocolVersion: 1, agentCapabilities: {} });
  t.socket().answer("session/new", { sessionId: "sess-1" });
  expect(t.last()).toMatchObject({ phase: "ready", message: "Live ACP thread attached." });
}

/** Fails the current attempt the way a dropped network does. */
async function dropAndWait(t: Harness) {
  t.socket().drop(1006);
  const { retryInMs } = t.last();
  await vi.advanceTimersByTimeAsync(retryInMs ?? 0);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2030-01-01T00:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("attaching", () => {
  it("goes from minting to ready through initialize and session/new", async () => {
    const t = setup();
    expect(t.client.status).toEqual({ phase: "idle", attempt: 0, message: "Chat is ready to connect." });
    t.client.start();
    await attach(t);
    expect(t.statuses.map((s) => s.phase)).toEqual(["requesting", "connecting", "authenticating", "initializing", "ready"]);
    expect(t.api.creates).toEqual([expect.objectContaining({ runId: "run_1", threadMode: "existing", threadId: "th_1" })]);
    const socket = t.socket();
    expect([socket.url, socket.subprotocol, socket.binaryType]).toEqual(["wss://us.box.example/acp", "acp.v1.ndjson", "arraybuffer"]);
    expect(socket.sent.map((m) => m.method)).toEqual(["$/mzx/auth", "initialize", "session/new"]);
    expect(socket.sent[0]).toEqual({
      jsonrpc: "2.0",
      id: expect.stringMatching(/^auth-\d+-\d+$/),
      method: "$/mzx/auth",
      params: { version: 1, jwt: "token-1", runId: "run_1", routeKind: "acp", attachSessionId: "as_1", runtimeSessionId: "", runtimeId: "rt_1", threadId: "th_1", assignmentGeneration: 1 },
    });
    expect(socket.sent[2]?.params).toEqual({ cwd: ".", mcpServers: [] });
    expect(t.bindings.at(-1)).toMatchObject({ nativeSessionId: "sess-1", routeKind: "acp" });
    expect(t.roles).toEqual(["controller:new_attachment"]);
  });

  it("loads the known agent session only when the agent advertises loading", async () => {
    for (const [loadSession, method] of [
      [true, "session/load"],
      [false, "session/new"],
      [undefined, "session/new"],
    ] as const) {
      const t = setup({}, new FakeAttachSessions(() => ({ nativeSessionId: "known" })));
      t.client.start();
      await flush();
      t.socket().open();
      t.socket().authenticate();
      t.socket().answer("initialize", { protocolVersion: 1, agentCapabilities: loadSession === undefined ? {} : { loadSession } });
      expect(t.socket().sent.at(-1)?.method).toBe(method);
      t.socket().answer(method, method === "session/new" ? { sessionId: "fresh" } : {});
      expect(t.last().message).toBe("Live ACP thread attached.");
      expect(t.bindings.at(-1)?.nativeSessionId).toBe(method === "session/new" ? "fresh" : "known");
      t.client.dispose();
    }
  });

  it("traces frames under the debug flag without the attach token", async () => {
    const traced: string[] = [];
    const debug = vi.spyOn(console, "debug").mockImplementation((label: string, text: string) => void traced.push(`${label} ${text}`));
    (globalThis as { __MZX_ACP_DEBUG__?: unknown }).__MZX_ACP_DEBUG__ = true;
    try {
      const t = setup();
      t.client.start();
      await attach(t);
    } finally {
      delete (globalThis as { __MZX_ACP_DEBUG__?: unknown }).__MZX_ACP_DEBUG__;
      debug.mockRestore();
    }
    expect(traced.some((line) => line.startsWith("[acp send]") && line.includes('"jwt":"[redacted]"'))).toBe(true);
    expect(traced.some((line) => line.startsWith("[acp recv]") && line.includes("head_seq"))).toBe(true);
    expect(traced.join("\n")).not.toContain("token-1");
  });

  it("ignores frames that are not JSON-RPC and answers it never asked for", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    for (const text of ["", "hello", "[]", '{"jsonrpc":"1.0","id":1,"result":{}}']) t.socket().receive(text);
    expect(t.last().phase).toBe("authenticating");
    t.socket().authenticate();
    t.socket().receive({ id: "initialize-99-99", result: {} });
    t.socket().receive({ id: 0, result: {} });
    expect(t.last().phase).toBe("initializing");
  });
});

describe("failures of one attempt", () => {
  const frames: [string, (socket: FakeSocket) => void, string][] = [
    ["a frame before the auth answer", (s) => s.receive({ method: "session/update", params: {} }), "ACP authentication was rejected."],
    ["an answer to another id", (s) => s.receive({ id: "auth-0-0", result: {} }), "ACP authentication was rejected."],
    ["a non-credential auth error", (s) => s.fail("$/mzx/auth", -32600), "ACP authentication response was malformed."],
    ["an auth result that is not an object", (s) => s.answer("$/mzx/auth", "yes"), "ACP authentication response was malformed."],
    ["auth version 2", (s) => s.authenticate({ version: 2 }), "ACP authentication binding mismatch."],
    ["another attach session", (s) => s.authenticate({}, { attachSessionId: "as_x" }), "ACP authentication binding mismatch."],
    ["the terminal route", (s) => s.authenticate({}, { routeKind: "terminal" }), "ACP authentication binding mismatch."],
    ["a binding that is text", (s) => s.authenticate({ binding: "run_1" }), "ACP authentication binding mismatch."],
    ["no replay head", (s) => s.authenticate({ head_seq: undefined }), "ACP authentication missing replay head."],
    ["a negative replay head", (s) => s.authenticate({ head_seq: -3 }), "ACP authentication missing replay head."],
    ["a binary frame", (s) => s.receive(new ArrayBuffer(4)), "ACP transport sent a prohibited binary message."],
  ];
  it.each(frames)("%s fails the attempt, then reconnects with that cause", async (_, send, sentence) => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    send(t.socket());
    expect(t.last()).toMatchObject({ phase: "error", message: sentence });
    expect(t.socket().closedWith).toEqual({ code: 4000, reason: "protocol failure" });
    await flush();
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: sentence, attempt: 1, retryInMs: 750 });
  });

  it("keeps binding and tracker across a gap so the reconnect resumes where it stopped", async () => {
    const t = setup();
    t.client.start();
    await attach(t);
    t.socket().receive({ method: "session/update", params: {}, seq: 1 });
    t.socket().receive({ method: "session/update", params: {}, seq: 2 });
    t.socket().receive({ method: "session/update", params: {}, seq: 4 });
    expect(t.last()).toMatchObject({ phase: "error", message: "Replay gap detected after frame 2." });
    await flush();
    await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    expect(t.api.refreshes).toEqual([expect.objectContaining({ attachSessionId: "as_1" })]);
    t.socket().open();
    t.socket().authenticate({ head_seq: 4, session_active: true });
    expect(t.last()).toMatchObject({ phase: "resuming", message: "Restoring live controls after frame 2." });
    expect(t.socket().request("$/mzx/resume").params).toMatchObject({ last_seq: 2, attachSessionId: "as_1", routeKind: "acp" });
    t.socket().answer("$/mzx/resume", {});
    expect(t.last().message).toBe("Live ACP thread resumed.");
  });

  it.each([
    ["the socket cannot be created", "Secure ACP transport could not be opened."],
    ["the socket never opens", "ACP transport timed out."],
    ["the socket opens on another subprotocol", "ACP subprotocol was not negotiated."],
    ["the socket opens with no subprotocol", "ACP subprotocol was not negotiated."],
    ["the auth answer never comes", "ACP authentication timed out."],
  ])("%s", async (what, sentence) => {
    const t = setup(
      what.includes("created")
        ? {
            webSocketFactory: () => {
              throw new SyntaxError("bad url");
            },
          }
        : {},
    );
    t.client.start();
    await flush();
    if (what.includes("never opens")) await vi.advanceTimersByTimeAsync(10_000);
    if (what.includes("another")) t.socket().open("mzx.terminal.v1");
    if (what.includes("no subprotocol")) t.socket().open("");
    if (what.includes("auth answer")) {
      t.socket().open();
      await vi.advanceTimersByTimeAsync(4_499);
      expect(t.last().phase).toBe("authenticating");
      await vi.advanceTimersByTimeAsync(1);
    }
    await flush();
    expect(t.statuses.map((s) => s.message)).toContain(sentence);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: sentence });
  });

  it.each([
    [1006, "", "Secure ACP transport was interrupted (code 1006)."],
    [1000, " server restart ", "Secure ACP transport was interrupted (server restart)."],
    [1000, "", "Secure ACP transport was interrupted."],
    [4409, "replaced", "Secure ACP transport was interrupted (code 4409: replaced)."],
  ])("a close %i %j reads %j", async (code, reason, sentence) => {
    const t = setup();
    t.client.start();
    await attach(t);
    t.socket().drop(code, reason);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: sentence });
  });

  it("ends an observer that never saw presence without retrying", async () => {
    const t = setup();
    t.client.start();
    await attach(t);
    t.socket().receive({ method: "$/mzx/controller_replaced", params: { reason: "taken_over" } });
    expect(t.roles.at(-1)).toBe("observer:taken_over");
    t.socket().drop(1006);
    expect(t.last()).toMatchObject({ phase: "error", message: "Live observer connection ended (code 1006). Take control to reconnect." });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.sockets).toHaveLength(1);
  });

  it("fails resume and session requests with the agent's short error", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate();
    t.socket().answer("initialize", {});
    t.socket().fail("session/new", -32603, "Internal error", { details: "x", message: `no model\n${"trace ".repeat(20)}` });
    expect(t.last().message).toBe("ACP session request failed: Internal error: no model");
  });

  it("stops for good when the agent's provider rejects its credentials", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate();
    t.socket().fail("initialize", -32000, "Authentication required: token expired");
    expect(t.last()).toMatchObject({ phase: "error", message: "The agent provider rejected its credentials. Reconnect the AI account, then retry." });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.last().phase).toBe("error");
    expect(t.api.calls).toBe(1);
  });
});

describe("minting outcomes", () => {
  it.each([
    ["authentication_required", "Your session expired. Sign in again to reconnect the chat.", "error"],
    ["permission_denied", "Your account does not have permission to reconnect this chat.", "error"],
    ["not_found", "This session is no longer shared with you.", "error"],
    ["session_invalid", "The previous ACP attach session is no longer active.", "error"],
    ["request_rejected", "The ACP attach session request was rejected.", "error"],
    ["request_failed", "ACP attach session request failed (503).", "reconnecting"],
    ["invalid_response", "The ACP attach session response was not valid JSON.", "reconnecting"],
    ["binding_mismatch", "The ACP attach session was minted for a different run.", "reconnecting"],
  ] as const)("%s shows %j and goes to %s", async (code, message, phase) => {
    const api = new FakeAttachSessions();
    api.createQueue.push(new AcpAttachSessionError(code, message));
    const t = setup({}, api);
    t.client.start();
    await flush();
    expect(t.last()).toMatchObject({ phase, message });
    expect(t.sockets).toHaveLength(0);
  });

  it("reports an untyped failure with the generic sentence", async () => {
    const api = new FakeAttachSessions();
    api.createQueue.push(new Error("A browser origin or explicit baseUrl is required."));
    const t = setup({}, api);
    t.client.start();
    await flush();
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "The control plane could not open an ACP attach session." });
  });

  it.each([
    ["a ws URL to a remote host", { attachUrl: "ws://box.example/acp" }, "Attach URL failed secure transport validation."],
    ["an extra query parameter", { attachUrl: "wss://us.box.example/acp?debug=1" }, "Attach URL failed secure transport validation."],
    ["a credential for another run", { runId: "run_9" }, "Attach session binding was rejected."],
  ])("refuses %s before opening a socket", async (_, overrides, sentence) => {
    const api = new FakeAttachSessions();
    api.createQueue.push(credential(overrides));
    const t = setup({}, api);
    t.client.start();
    await flush();
    expect(t.sockets).toHaveLength(0);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: sentence });
  });

  it("opens ws to loopback only when the page allows it", async () => {
    const api = new FakeAttachSessions(() => ({ attachUrl: "ws://127.0.0.1:9/acp?run_id=run_1" }));
    const t = setup({ allowInsecureLocalhost: true }, api);
    t.client.start();
    await flush();
    expect(t.socket().url).toBe("ws://127.0.0.1:9/acp?run_id=run_1");
  });

  it.each([
    ["changes its runtime", { runtimeId: "rt_2" }],
    ["changes its thread", { threadId: "th_2" }],
    ["changes its generation", { assignmentGeneration: 2 }],
  ])("refuses a renewal that %s, and retries", async (_, change) => {
    const api = new FakeAttachSessions();
    api.refreshQueue.push(credential(change));
    const t = setup({}, api);
    t.client.start();
    await attach(t);
    t.socket().drop(1006);
    await vi.advanceTimersByTimeAsync(750);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "The refreshed ACP attach session changed its durable binding." });
    await vi.advanceTimersByTimeAsync(1_500);
    expect(t.api.refreshes).toHaveLength(2);
  });

  it.each([["session_invalid"], ["not_found"], ["permission_denied"]] as const)(
    "replaces an attach session whose renewal fails with %s, on the same thread",
    async (code) => {
      const api = new FakeAttachSessions();
      api.refreshQueue.push(new AcpAttachSessionError(code, "gone"));
      api.createQueue.push(credential(), credential({ attachSessionId: "as_2", jwt: "token-new" }));
      const t = setup({ threadMode: "new", threadId: "" }, api);
      t.client.start();
      await attach(t);
      await dropAndWait(t);
      expect(t.api.creates.map((c) => [c.threadMode, c.threadId])).toEqual([
        ["new", undefined],
        ["existing", "th_1"],
      ]);
      expect(t.socket().sent).toHaveLength(0);
      t.socket().open();
      expect(t.socket().request("$/mzx/auth").params).toMatchObject({ attachSessionId: "as_2", jwt: "token-new" });
    },
  );

  it("refuses a replacement on another thread", async () => {
    const api = new FakeAttachSessions();
    api.refreshQueue.push(new AcpAttachSessionError("not_found", "gone"));
    api.createQueue.push(credential(), credential({ threadId: "th_other" }));
    const t = setup({}, api);
    t.client.start();
    await attach(t);
    await dropAndWait(t);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "The replacement ACP attach session changed its durable thread." });
  });

  it("uses a credential again when its token was never sent", async () => {
    const t = setup();
    t.client.start();
    await flush();
    await vi.advanceTimersByTimeAsync(10_000);
    await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    expect(t.api.calls).toBe(1);
    t.socket().open();
    expect(t.socket().request("$/mzx/auth").params?.jwt).toBe("token-1");
  });
});

describe("backoff", () => {
  async function failures(random: number, count: number) {
    const api = new FakeAttachSessions();
    for (let i = 0; i < count; i += 1) api.createQueue.push(mintFailure(503));
    const t = setup({ random: () => random }, api);
    t.client.start();
    const delays: (number | undefined)[] = [];
    for (let i = 0; i < count; i += 1) {
      await flush();
      delays.push(t.last().retryInMs);
      await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    }
    return { t, delays };
  }

  it("doubles from 750 ms to the 2,000 ms cap and gives up after twelve attempts", async () => {
    const { t, delays } = await failures(0, 13);
    expect(delays).toEqual([750, 1_500, 2_000, 2_000, 2_000, 2_000, 2_000, 2_000, 2_000, 2_000, 2_000, 2_000, undefined]);
    expect(t.last()).toMatchObject({ phase: "error", message: "The sandbox is no longer reachable. Reconnect when ready.", attempt: 12 });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.api.calls).toBe(13);
  });

  it("adds at most a fifth as jitter", async () => {
    const { delays } = await failures(0.999_999, 3);
    expect(delays).toEqual([899, 1_799, 2_399]);
  });

  it.each([
    [{ reconnectBaseMs: 10, reconnectMaxMs: 50 }, [100, 100, 100]],
    [{ reconnectBaseMs: 300, reconnectMaxMs: 100_000 }, [300, 600, 1_200]],
    [{ reconnectBaseMs: 1_000, reconnectMaxMs: 500 }, [1_000, 1_000, 1_000]],
  ])("clamps %j", async (options, expected) => {
    const api = new FakeAttachSessions();
    for (let i = 0; i < 3; i += 1) api.createQueue.push(mintFailure(503));
    const t = setup(options, api);
    t.client.start();
    const delays: (number | undefined)[] = [];
    for (let i = 0; i < 3; i += 1) {
      await flush();
      delays.push(t.last().retryInMs);
      await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    }
    expect(delays).toEqual(expected);
  });

  it.each([
    [4_999, 2],
    [5_000, 1],
  ])("a failure %i ms after ready counts attempt %i", async (stayed, attempt) => {
    const t = setup();
    t.client.start();
    await attach(t);
    await dropAndWait(t);
    t.socket().open();
    t.socket().authenticate({ head_seq: 0 });
    t.socket().answer("initialize", {});
    t.socket().answer("session/new", { sessionId: "sess-1" });
    expect(t.last().phase).toBe("ready");
    await vi.advanceTimersByTimeAsync(stayed);
    t.socket().drop(1006);
    expect(t.last()).toMatchObject({ phase: "reconnecting", attempt });
  });

  it("lets maxReconnectAttempts 1.7 allow one attempt", async () => {
    const api = new FakeAttachSessions();
    api.createQueue.push(mintFailure(503), mintFailure(503));
    const t = setup({ maxReconnectAttempts: 1.7 }, api);
    t.client.start();
    await flush();
    await vi.advanceTimersByTimeAsync(750);
    expect(t.last()).toMatchObject({ phase: "error", message: "The sandbox is no longer reachable. Reconnect when ready." });
  });
});

describe("credential renewal", () => {
  it("asks for a fresh credential on each rejection and stops at the sixth", async () => {
    const t = setup();
    t.client.start();
    const shown: string[] = [];
    for (let rejection = 1; rejection <= 6; rejection += 1) {
      await flush();
      t.socket().open();
      t.socket().fail("$/mzx/auth", -32001, "credential rejected");
      shown.push(t.last().message);
      await flush();
      if (rejection < 6) {
        expect(t.last().phase).toBe("reconnecting");
        await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
      }
    }
    expect(shown).toEqual([
      "Renewing the chat credential.",
      "Renewing the chat credential.",
      "The sandbox rejected this chat credential. Requesting a fresh one.",
      "The sandbox rejected this chat credential. Requesting a fresh one.",
      "The sandbox rejected this chat credential. Requesting a fresh one.",
      "The sandbox repeatedly rejected fresh chat credentials. Retry when the sandbox is ready.",
    ]);
    expect(t.last()).toMatchObject({ phase: "error", message: "The sandbox repeatedly rejected fresh chat credentials. Retry when the sandbox is ready." });
    await vi.advanceTimersByTimeAsync(60_000);
    // Every renewal creates a new attach session on the bound thread; never a refresh.
    expect(t.api.refreshes).toHaveLength(0);
    expect(t.api.creates).toHaveLength(6);
    expect(t.api.creates.slice(1).every((c) => c.threadMode === "existing" && c.threadId === "th_1")).toBe(true);
    t.client.reconnectNow();
    await flush();
    expect(t.api.creates).toHaveLength(7);
    // A later failure reads as itself, not as the old rejection.
    t.socket().drop(1006);
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "Secure ACP transport was interrupted (code 1006)." });
  });

  it.each([["$/mzx/resume"], ["initialize"], ["session/new"]])("renews on a rejection of %s", async (method) => {
    const t = setup({}, new FakeAttachSessions(() => ({ nativeSessionId: method === "$/mzx/resume" ? "known" : "" })));
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate({ session_active: true });
    if (method === "session/new") t.socket().answer("initialize", {});
    t.socket().fail(method, -32001);
    expect(t.last().message).toBe("Renewing the chat credential.");
  });

  it("counts rejections only since the last ready", async () => {
    const t = setup();
    t.client.start();
    for (let i = 0; i < 4; i += 1) {
      await flush();
      t.socket().open();
      t.socket().fail("$/mzx/auth", -32001);
      await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    }
    await attach(t);
    await dropAndWait(t);
    t.socket().open();
    t.socket().fail("$/mzx/auth", -32001);
    expect(t.last().message).toBe("Renewing the chat credential.");
  });
});

describe("expiry reconnects", () => {
  const inSeconds = (seconds: number) => new Date(Date.now() + seconds * 1000).toISOString();

  it("reconnects a controller 60 s before its credential expires", async () => {
    const t = setup({}, new FakeAttachSessions(() => ({ expiresAt: inSeconds(90) })));
    t.client.start();
    await attach(t);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(t.api.calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.api.refreshes).toHaveLength(1);
    expect(t.sockets[0]?.closedWith).toEqual({ code: 1000, reason: "client shutdown" });
  });

  it("never reconnects an observer, and schedules again once it is controller", async () => {
    const t = setup({}, new FakeAttachSessions(() => ({ expiresAt: inSeconds(90) })));
    t.client.start();
    await attach(t);
    t.socket().receive({ method: "$/mzx/controller_replaced", params: {} });
    expect(t.roles.at(-1)).toBe("observer:controller_replaced");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.api.calls).toBe(1);
    t.socket().receive({ method: "$/mzx/resync", params: { snapshot: { attachmentRole: "controller" } } });
    expect(t.roles.at(-1)).toBe("controller:resynchronized");
    await vi.advanceTimersByTimeAsync(EXPIRY_RECONNECT_FLOOR_MS);
    expect(t.api.refreshes).toHaveLength(1);
  });

  it.each([
    ["a credential living 30 s", () => inSeconds(30)],
    ["a credential living exactly 60 s", () => inSeconds(60)],
    ["a local clock ten minutes ahead", () => new Date(Date.now() - 10 * 60_000).toISOString()],
  ])("keeps %s from reconnecting in a loop", async (_, expiresAt) => {
    const api = new FakeAttachSessions(() => ({ expiresAt: expiresAt() }));
    const t = setup({}, api);
    t.client.start();
    await flush();
    // The stand-in answers every socket at once, as a fast sandbox would.
    const answered = new Set<FakeSocket>();
    for (let elapsed = 0; elapsed < 10 * 60_000; elapsed += 1_000) {
      const socket = t.socket();
      if (!answered.has(socket)) {
        answered.add(socket);
        socket.open();
        socket.authenticate();
        socket.answer("initialize", {});
        socket.answer("session/new", { sessionId: "sess-1" });
      }
      await vi.advanceTimersByTimeAsync(1_000);
    }
    expect(api.calls).toBeGreaterThan(1);
    expect(api.calls).toBeLessThanOrEqual(10 * 60_000 / EXPIRY_RECONNECT_FLOOR_MS + 1);
  });
});

describe("generations", () => {
  it("ignores the old socket's events after reconnectNow", async () => {
    const t = setup();
    t.client.start();
    await attach(t);
    const old = t.socket();
    t.client.reconnectNow();
    await flush();
    expect(t.sockets).toHaveLength(2);
    const before = t.statuses.length;
    old.finishClose(1006, "");
    old.receive({ id: "x", result: {} });
    old.onerror?.({});
    await vi.advanceTimersByTimeAsync(10_000);
    // Only the new socket's own open timeout speaks.
    expect(t.statuses.slice(before).map((s) => [s.phase, s.message])).toEqual([
      ["error", "ACP transport timed out."],
      ["reconnecting", "ACP transport timed out."],
    ]);
  });

  it("ignores a mint that resolves after a newer attempt began", async () => {
    let resolveFirst: (c: ReturnType<typeof credential>) => void = () => {};
    const api = new FakeAttachSessions();
    api.createQueue.push(() => new Promise((resolve) => (resolveFirst = resolve)));
    const t = setup({}, api);
    t.client.start();
    await flush();
    t.client.reconnectNow();
    await flush();
    resolveFirst(credential({ jwt: "late" }));
    await flush();
    expect(t.sockets).toHaveLength(1);
    t.socket().open();
    expect(t.socket().request("$/mzx/auth").params?.jwt).not.toBe("late");
  });

  it("aborts minting when going offline, without an error, and starts afresh online", async () => {
    const signals: AbortSignal[] = [];
    const api = new FakeAttachSessions();
    api.createQueue.push(mintFailure(503));
    api.createQueue.push(
      (signal) =>
        new Promise((_, reject) => {
          if (signal) signals.push(signal);
          signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        }),
    );
    const t = setup({}, api);
    t.client.start();
    await flush();
    await vi.advanceTimersByTimeAsync(750);
    expect(t.last().phase).toBe("requesting");
    t.client.setOnline(false);
    await flush();
    expect(signals[0]?.aborted).toBe(true);
    expect(t.statuses.map((s) => s.phase)).not.toContain("error");
    expect(t.last()).toMatchObject({ phase: "offline", message: "Network connection is offline." });
    t.client.setOnline(true);
    await flush();
    expect(t.last()).toMatchObject({ phase: "connecting", attempt: 0 });
  });

  it("starts offline and closes once on dispose", async () => {
    const t = setup({ isOnline: false });
    t.client.start();
    expect(t.last().phase).toBe("offline");
    t.client.dispose();
    t.client.dispose();
    t.client.reconnectNow();
    t.client.setOnline(true);
    await flush();
    expect(t.statuses.map((s) => s.phase)).toEqual(["offline", "closed"]);
    expect(t.last().message).toBe("Chat connection closed.");
    expect(t.api.calls).toBe(0);
  });
});

describe("sequencing and resume", () => {
  async function resumed(t: Harness, head: number, extra: Record<string, unknown> = {}) {
    await flush();
    t.socket().open();
    t.socket().authenticate({ head_seq: head, session_active: true, ...extra });
  }

  it("resets a tracker that is ahead of the sandbox's head", async () => {
    const t = setup({
      resumeCursor: { runtimeId: "rt_1", threadId: "th_1", assignmentGeneration: 1, lastSequence: 40 },
    }, new FakeAttachSessions(() => ({ nativeSessionId: "sess-1" })));
    expect(t.client.lastSequence).toBe(40);
    t.client.start();
    await resumed(t, 30);
    expect(t.socket().request("$/mzx/resume").params?.last_seq).toBe(0);
  });

  it("resumes after the stored cursor and initialLastSequence, whichever is larger", async () => {
    const t = setup({
      initialLastSequence: 45,
      resumeCursor: { runtimeId: "rt_1", threadId: "th_1", assignmentGeneration: 1, lastSequence: 40 },
    }, new FakeAttachSessions(() => ({ nativeSessionId: "sess-1" })));
    t.client.start();
    await resumed(t, 50);
    expect(t.last().message).toBe("Restoring live controls after frame 45.");
  });

  it.each([
    ["a blank runtime id", { runtimeId: " ", threadId: "th_1", assignmentGeneration: 1, lastSequence: 40 }],
    ["generation 0", { runtimeId: "rt_1", threadId: "th_1", assignmentGeneration: 0, lastSequence: 40 }],
    ["a negative last sequence", { runtimeId: "rt_1", threadId: "th_1", assignmentGeneration: 1, lastSequence: -1 }],
  ])("ignores a cursor with %s", (_, resumeCursor) => {
    expect(setup({ resumeCursor }).client.lastSequence).toBe(0);
  });

  it("starts a new binding from zero and forgets the old agent session", async () => {
    const api = new FakeAttachSessions();
    api.refreshQueue.push(new AcpAttachSessionError("not_found", "gone"));
    api.createQueue.push(credential(), credential({ attachSessionId: "as_2", assignmentGeneration: 2 }));
    const t = setup({}, api);
    t.client.start();
    await attach(t);
    t.socket().receive({ method: "session/update", params: {}, seq: 1 });
    await dropAndWait(t);
    expect(t.client.lastSequence).toBe(0);
    t.socket().open();
    t.socket().authenticate({ head_seq: 1 });
    expect(t.socket().sent.at(-1)?.method).toBe("initialize");
  });

  it("drops repeats and reports each in-order frame", async () => {
    const t = setup({}, new FakeAttachSessions(() => ({ nativeSessionId: "sess-1" })));
    t.client.start();
    await resumed(t, 40);
    t.socket().answer("$/mzx/resume", {});
    t.socket().receive({ method: "$/mzx/resync", params: { snapshot: {} }, seq: 40 });
    for (const seq of [41, 42, 42, 43]) t.socket().receive({ method: "session/update", params: {}, seq });
    t.socket().receive({ method: "session/update", params: {} });
    expect(t.sequences).toEqual([40, 41, 42, 43]);
    expect(t.last().phase).toBe("ready");
  });

  it("skips requests replayed at or below the head and asks for a snapshot", async () => {
    const t = setup({}, new FakeAttachSessions(() => ({ nativeSessionId: "sess-1" })));
    t.client.start();
    await attach(t);
    await dropAndWait(t);
    t.socket().open();
    t.socket().authenticate({ head_seq: 2 });
    t.socket().receive({ id: 0, method: "session/request_permission", params: { options: [] }, seq: 1 });
    t.socket().receive({ method: "session/update", params: {}, seq: 2 });
    t.socket().answer("$/mzx/resume", { attachmentRole: "controller", presence: [{ attachSessionId: "as_1", userId: "u1" }] });
    expect(t.socket().request("$/mzx/resync").params).toEqual({
      version: 1,
      runId: "run_1",
      runtimeSessionId: "",
      runtimeId: "rt_1",
      threadId: "th_1",
      assignmentGeneration: 1,
    });
    expect(t.last().phase).toBe("resuming");
    t.socket().receive({ method: "$/mzx/resync", params: { snapshot: { attachmentRole: "controller" } }, seq: 2 });
    expect(t.last().message).toBe("Live ACP thread resynchronized.");
    expect(t.client.presence).toEqual([{ attachSessionId: "as_1", userId: "u1", email: "", canDrive: true }]);
    expect(t.client.presenceReported).toBe(true);
  });

  it("resumes without a snapshot when state was restored and nothing was skipped", async () => {
    const t = setup();
    t.client.start();
    await attach(t);
    t.socket().receive({ method: "session/update", params: {}, seq: 1 });
    await dropAndWait(t);
    t.socket().open();
    t.socket().authenticate({ head_seq: 3 });
    t.socket().receive({ method: "session/update", params: {}, seq: 2 });
    t.socket().receive({ method: "session/update", params: {}, seq: 3 });
    t.socket().answer("$/mzx/resume", { nativeSessionId: "sess-2" });
    expect(t.last().message).toBe("Live ACP thread resumed.");
    expect(t.bindings.at(-1)?.nativeSessionId).toBe("sess-2");
    expect(t.sequences).toEqual([1, 2, 3]);
  });

  it.each([
    ["a malformed snapshot", (s: FakeSocket) => s.receive({ method: "$/mzx/resync", params: { snapshot: [] } }), "ACP runtime snapshot was malformed."],
    ["a refused snapshot", (s: FakeSocket) => s.fail("$/mzx/resync", -32603, "no"), "ACP runtime snapshot could not be restored."],
  ])("fails on %s before any state", async (_, send, sentence) => {
    const t = setup({}, new FakeAttachSessions(() => ({ nativeSessionId: "sess-1" })));
    t.client.start();
    await resumed(t, 5);
    t.socket().answer("$/mzx/resume", {});
    send(t.socket());
    expect(t.last()).toMatchObject({ phase: "error", message: sentence });
  });

  it("prepares a supervisor-owned session that is not active through resume", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate({ supervisorOwnedLifecycle: true });
    expect(t.last()).toMatchObject({ phase: "initializing", message: "Preparing the agent session." });
    expect(t.socket().sent.at(-1)?.method).toBe("$/mzx/resume");
  });

  it("adopts the agent session the auth answer names", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate({ head_seq: 3 }, { native_session_id: "from-auth" });
    expect(t.bindings.at(-1)?.nativeSessionId).toBe("from-auth");
    expect(t.socket().sent.at(-1)?.method).toBe("$/mzx/resume");
  });
});
