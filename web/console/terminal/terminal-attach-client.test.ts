import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { pageTimers } from "../../api/transport/timers.ts";
import { EXPIRY_RECONNECT_FLOOR_MS } from "../chat/acp-attach-client.ts";
import { TerminalAttachClient, type TerminalClientOptions } from "./terminal-attach-client.ts";
import { clientFrames, normaliseSize, parseTerminalFrame, terminalIdFor } from "./terminal-frame.ts";
import { INPUT_QUEUE_LIMIT, TerminalInputQueue } from "./terminal-input-queue.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";
import { FakeTerminalSessions, FakeTerminalSocket, sessionError, terminalCredential } from "./test-support/fake-terminal.ts";

const flush = () => vi.advanceTimersByTimeAsync(0);
const b64 = (text: string) => Buffer.from(text).toString("base64");

function setup(options: Partial<TerminalClientOptions> = {}, api = new FakeTerminalSessions()) {
  const sockets: FakeTerminalSocket[] = [];
  const statuses: TerminalAttachStatus[] = [];
  const sequences: number[] = [];
  const output: string[] = [];
  const resyncs: unknown[] = [];
  const client = new TerminalAttachClient({
    runId: "run_1",
    attachSessions: api,
    scheduler: pageTimers,
    random: () => 0,
    isOnline: true,
    webSocketFactory: (url, subprotocol) => {
      const socket = new FakeTerminalSocket(url, subprotocol);
      sockets.push(socket);
      return socket;
    },
    callbacks: {
      onStatus: (status) => statuses.push(status),
      onSequence: (seq) => sequences.push(seq),
      onData: (bytes) => output.push(Buffer.from(bytes).toString("utf8")),
      onResync: (snapshot) => resyncs.push(snapshot),
    },
    ...options,
  });
  const socket = () => sockets.at(-1) as FakeTerminalSocket;
  const last = () => statuses.at(-1) as TerminalAttachStatus;
  return { client, api, sockets, socket, statuses, sequences, output, resyncs, last };
}

type Harness = ReturnType<typeof setup>;

async function connect(t: Harness, terminalId = "rt_1") {
  await flush();
  t.socket().open();
  t.socket().authenticate();
  expect(t.last()).toMatchObject({ phase: "opening", message: "Binding the live runtime terminal." });
  t.socket().opened(terminalId);
  expect(t.last()).toMatchObject({ phase: "connected", message: "Live runtime terminal attached.", attempt: 0 });
}

/** Lets a dropped socket's reconnect run to the next socket. */
async function dropAndWait(t: Harness) {
  t.socket().drop(1006);
  await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2030-01-01T00:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
});

describe("client frames", () => {
  it("numbers shells and names their terminals", () => {
    expect([1, 3, 12, 0, 2.9, Number.NaN].map((shell) => terminalIdFor("rt_1", shell))).toEqual([
      "rt_1",
      "rt_1-t3",
      "rt_1-t8",
      "rt_1",
      "rt_1-t2",
      "rt_1",
    ]);
  });

  it("clamps sizes and carries typed text as base64 of its UTF-8 bytes", () => {
    expect(normaliseSize(80.9, 0)).toEqual({ cols: 80, rows: 1 });
    expect(normaliseSize(70_000, Number.POSITIVE_INFINITY)).toEqual({ cols: 65_535, rows: 1 });
    expect(normaliseSize("80", -3)).toEqual({ cols: 1, rows: 1 });
    expect(clientFrames.data("rt_1", "é€😀")).toEqual({ ch: "terminal", type: "data", id: "rt_1", data: b64("é€😀") });
    expect(clientFrames.resize("rt_1", { cols: 0, rows: 40.5 })).toEqual({ ch: "terminal", type: "resize", id: "rt_1", cols: 1, rows: 40 });
  });

  it("authenticates with the connect generation, then opens at the initial size", async () => {
    const t = setup({ initialSize: { cols: 120, rows: 0 }, shell: 3 });
    t.client.start();
    expect(t.last()).toMatchObject({ phase: "requesting", message: "Requesting a short-lived attach session." });
    await flush();
    expect(t.last()).toMatchObject({ phase: "connecting", message: "Opening the secure terminal transport." });
    expect(t.socket().subprotocol).toBe("mzx.terminal.v1");
    expect(t.socket().binaryType).toBe("arraybuffer");
    t.socket().open();
    expect(t.last().message).toBe("Authenticating the run binding.");
    expect(t.socket().sent[0]).toEqual({
      ch: "system",
      type: "auth",
      id: "auth-1",
      version: 1,
      jwt: "token-1",
      binding: { runId: "run_1", routeKind: "human_terminal", attachSessionId: "as_1", runtimeId: "rt_1", assignmentGeneration: 1 },
    });
    t.socket().authenticate();
    expect(t.socket().last("open")).toEqual({ ch: "terminal", type: "open", id: "rt_1-t3", cols: 120, rows: 1 });
  });
});

describe("server frames", () => {
  it.each<[string, string, unknown]>([
    ["blank", "   ", undefined],
    ["not JSON", "{", undefined],
    ["a list", "[1]", undefined],
    ["a number", "3", undefined],
    ["bad base64", JSON.stringify({ ch: "terminal", type: "data", id: "a", data: "a=b" }), undefined],
    ["non-text data", JSON.stringify({ ch: "terminal", type: "data", id: "a", data: 5 }), undefined],
    ["an unknown channel", JSON.stringify({ ch: "x", seq: 4 }), { kind: "foreign", seq: 4 }],
    ["a negative seq", JSON.stringify({ ch: "x", seq: -1 }), { kind: "foreign" }],
    ["pong", JSON.stringify({ ch: "system", type: "pong" }), { kind: "pong" }],
    ["another system type", JSON.stringify({ ch: "system", type: "hello" }), { kind: "system", type: "hello" }],
    ["auth_error", JSON.stringify({ ch: "system", type: "auth_error", id: 7 }), { kind: "auth_error", id: 7, error: "authentication_failed" }],
    [
      "auth_ok with a text generation",
      JSON.stringify({ ch: "system", type: "auth_ok", id: "auth-1", headSeq: 2, version: 1, actor: "human", binding: { runId: "r", routeKind: "human_terminal", attachSessionId: "a", runtimeId: "t", assignmentGeneration: "1" } }),
      { kind: "auth_ok", id: "auth-1", binding: undefined, headSeq: 2, version: 1, actor: "human" },
    ],
    [
      "resync reading its seq from the snapshot",
      JSON.stringify({ ch: "system", type: "resync", id: "resume-3", snapshot: { headSeq: 9 } }),
      { kind: "resync", id: "resume-3", snapshot: { headSeq: 9 }, seq: 9 },
    ],
    [
      "resync with its own seq",
      JSON.stringify({ ch: "system", type: "resync", id: "resume-3", seq: 5, reason: "trimmed", snapshot: { headSeq: 9 } }),
      { kind: "resync", id: "resume-3", reason: "trimmed", snapshot: { headSeq: 9 }, seq: 5 },
    ],
    [
      "terminal exit with a fractional code",
      JSON.stringify({ ch: "terminal", type: "exited", id: 3, exitCode: 1.7 }),
      { kind: "terminal", terminalId: "", type: "exited", exitCode: 1 },
    ],
  ])("reads %s", (_, raw, expected) => {
    expect(parseTerminalFrame(raw)).toEqual(expected);
  });

  it("decodes terminal data to bytes, never to text", () => {
    const frame = parseTerminalFrame(JSON.stringify({ ch: "terminal", type: "data", id: "rt_1", data: b64("€").slice(0, 4), seq: 2 }));
    expect(frame).toMatchObject({ kind: "terminal", terminalId: "rt_1", seq: 2 });
    expect(frame?.kind === "terminal" && Array.from(frame.data ?? [])).toEqual([0xe2, 0x82, 0xac]);
  });
});

describe("authentication", () => {
  const authOk = (t: Harness, overrides: Record<string, unknown>) => {
    const auth = t.socket().last("auth");
    return { ch: "system", type: "auth_ok", id: auth.id, version: 1, actor: "human", headSeq: 0, binding: auth.binding, ...overrides };
  };

  it.each<[string, (t: Harness) => unknown, string, string]>([
    ["auth_error", (t) => ({ ch: "system", type: "auth_error", id: "auth-1", error: "expired" }), "Terminal authentication was rejected. Reconnect to request a fresh credential.", "authentication_failed"],
    ["another binding", (t) => authOk(t, { binding: { ...(t.socket().last("auth").binding as object), runtimeId: "rt_2" } }), "Terminal authentication binding did not match the requested runtime.", "binding_mismatch"],
    ["a wrong auth id", (t) => authOk(t, { id: "auth-9" }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
    ["an auth_error of another id", () => ({ ch: "system", type: "auth_error", id: "auth-9" }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
    ["another version", (t) => authOk(t, { version: 2 }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
    ["another actor", (t) => authOk(t, { actor: "agent" }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
    ["no head", (t) => authOk(t, { headSeq: undefined }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
    ["a data frame first", () => ({ ch: "terminal", type: "data", id: "rt_1", data: "" }), "Attach authentication response violated the terminal protocol.", "protocol_error"],
  ])("refuses %s for good", async (_, answer, message, code) => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().receive(answer(t));
    expect(t.last()).toEqual({ phase: "error", attempt: 0, message, code });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.sockets[0]?.closedWith).toEqual({ code: 4000, reason: "terminal failure" });
    expect(t.last()).toMatchObject({ phase: "error", message, code });
    expect(t.api.calls).toBe(1);
  });
});

describe("failures and the close that follows", () => {
  type Step = (t: Harness) => void | Promise<void>;
  const opened: Step = async (t) => {
    await connect(t);
  };
  const terminal: [string, Step, string, string][] = [
    ["a binary message", (t) => t.socket().receive(new ArrayBuffer(2)), "Attach transport sent a prohibited binary message.", "protocol_error"],
    ["an invalid frame", (t) => t.socket().receive("nope"), "Attach stream sent an invalid frame.", "protocol_error"],
    ["a gap", (t) => (t.socket().data("a", 1), t.socket().data("c", 3)), "Replay gap detected after frame 1.", "protocol_error"],
    ["a system frame", (t) => t.socket().receive({ ch: "system", type: "hello" }), "Attach stream sent a prohibited frame family.", "protocol_error"],
    ["another terminal's frame", (t) => t.socket().data("x", undefined, "rt_1-t2"), "Runtime binding mismatch detected.", "binding_mismatch"],
    ["a runtime error", (t) => t.socket().receive({ ch: "terminal", type: "error", id: "rt_1" }), "Runtime terminal reported an error.", "runtime_error"],
    ["an unknown type", (t) => t.socket().receive({ ch: "terminal", type: "bell", id: "rt_1" }), "Runtime terminal sent an unrecognized frame.", "protocol_error"],
    ["an uncorrelated resume_ok", (t) => t.socket().receive({ ch: "system", type: "resume_ok", id: "resume-0" }), "Attach stream sent an uncorrelated resume acknowledgement.", "protocol_error"],
    ["an uncorrelated resync", (t) => t.socket().receive({ ch: "system", type: "resync", id: "resume-0", snapshot: {} }), "Attach stream sent an uncorrelated resync response.", "protocol_error"],
  ];

  it.each(terminal)("%s stops the client: no reconnect timer, no new mint", async (_, fail, message, code) => {
    const t = setup();
    t.client.start();
    await opened(t);
    await fail(t);
    expect(t.last()).toMatchObject({ phase: "error", message, code });
    expect(t.socket().closedWith).toEqual({ code: 4000, reason: "terminal failure" });
    // What the closing socket still delivers changes nothing.
    t.socket().receive("nope");
    t.socket().opened();
    await flush();
    expect(t.last()).toMatchObject({ phase: "error", message, code });
    expect(vi.getTimerCount()).toBe(0);
    expect(t.api.calls).toBe(1);
    t.client.reconnectNow();
    await flush();
    expect(t.api.refreshes).toHaveLength(1);
  });

  it("keeps an exited shell closed with 1000", async () => {
    const t = setup();
    t.client.start();
    await connect(t);
    t.socket().receive({ ch: "terminal", type: "exited", id: "rt_1", exitCode: 0 });
    expect(t.last()).toMatchObject({ phase: "error", message: "Runtime terminal exited.", code: "runtime_error" });
    expect(t.socket().closedWith).toEqual({ code: 1000, reason: "runtime exited" });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.statuses.at(-1)?.message).toBe("Runtime terminal exited.");
    expect(t.api.calls).toBe(1);
  });

  const retryable: [string, Step, string][] = [
    ["a socket error", (t) => t.socket().onerror?.({}), "Secure terminal transport reported an error."],
    ["a plain drop", (t) => t.socket().drop(1006), "Secure terminal transport was interrupted."],
  ];

  it.each(retryable)("%s reconnects with its sentence", async (_, fail, message) => {
    const t = setup();
    t.client.start();
    await opened(t);
    await fail(t);
    await flush();
    expect(t.last()).toMatchObject({ phase: "reconnecting", message, retryInMs: 750, attempt: 1 });
    await vi.advanceTimersByTimeAsync(750);
    expect(t.api.refreshes).toHaveLength(1);
    expect(t.sockets).toHaveLength(2);
  });

  it("times out a socket that never opens, then one that never authenticates", async () => {
    const t = setup();
    t.client.start();
    await flush();
    await vi.advanceTimersByTimeAsync(10_000);
    await flush();
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "Attach transport timed out." });
    await vi.advanceTimersByTimeAsync(750);
    t.socket().open();
    await vi.advanceTimersByTimeAsync(4_500);
    await flush();
    expect(t.last()).toMatchObject({ phase: "reconnecting", message: "Attach authentication timed out.", attempt: 2 });
  });

  it("refuses a socket that did not negotiate the subprotocol", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open("");
    expect(t.last()).toMatchObject({ phase: "error", message: "Attach subprotocol was not negotiated.", code: "protocol_error" });
  });

  it("backs off six times, then shows transport_unavailable", async () => {
    const t = setup();
    t.client.start();
    await flush();
    const delays: number[] = [];
    for (let i = 0; i < 6; i += 1) {
      t.socket().drop(1006);
      delays.push(t.last().retryInMs ?? -1);
      await vi.advanceTimersByTimeAsync(t.last().retryInMs ?? 0);
    }
    expect(delays).toEqual([750, 1_500, 3_000, 6_000, 12_000, 15_000]);
    t.socket().drop(1006);
    expect(t.last()).toEqual({ phase: "error", attempt: 6, message: "Terminal transport remains unavailable. Reconnect when ready.", code: "transport_unavailable" });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("adds at most 20 % of jitter", async () => {
    const t = setup({ random: () => 0.999 });
    t.client.start();
    await flush();
    t.socket().drop();
    expect(t.last().retryInMs).toBe(750 + Math.floor(750 * 0.2 * 0.999));
  });

  it.each<[string, Error, string, string | undefined]>([
    ["401", sessionError("authentication_required", "Your session expired. Sign in again to open the terminal."), "error", "authentication_required"],
    ["request_rejected", sessionError("request_rejected"), "error", "request_rejected"],
    ["request_failed", sessionError("request_failed", "Terminal attach session request failed (503)."), "reconnecting", undefined],
    ["an untyped rejection", new Error("boom"), "reconnecting", undefined],
  ])("after a mint failing with %s shows %s", async (_, error, phase, code) => {
    const api = new FakeTerminalSessions();
    api.createQueue.push(error);
    const t = setup({}, api);
    t.client.start();
    await flush();
    expect(t.last().phase).toBe(phase);
    expect(t.last().code).toBe(code);
    if (phase === "reconnecting") {
      expect(t.last().message).toBe(error instanceof Error && error.name === "AttachSessionError" ? error.message : "The control plane could not create a terminal attach session.");
    } else expect(vi.getTimerCount()).toBe(0);
  });

  it.each<[string, Partial<ReturnType<typeof terminalCredential>>, string, string]>([
    ["another run", { runId: "run_2" }, "Attach session binding was rejected.", "binding_mismatch"],
    ["a plain ws attach URL", { attachUrl: "ws://box.example/terminal" }, "Attach URL failed secure transport validation.", "protocol_error"],
  ])("refuses a credential for %s before any socket", async (_, overrides, message, code) => {
    const t = setup({}, new FakeTerminalSessions(() => overrides));
    t.client.start();
    await flush();
    expect(t.last()).toMatchObject({ phase: "error", message, code });
    expect(t.sockets).toHaveLength(0);
  });

  it("refuses a renewal that moved to another runtime", async () => {
    const api = new FakeTerminalSessions();
    const t = setup({}, api);
    t.client.start();
    await connect(t);
    api.refreshQueue.push(terminalCredential({ runtimeId: "rt_9" }));
    t.socket().drop();
    await vi.advanceTimersByTimeAsync(750);
    expect(t.last()).toMatchObject({ phase: "error", message: "Terminal reconnect binding changed unexpectedly.", code: "binding_mismatch" });
  });
});

describe("resume and resync", () => {
  async function resumable() {
    const t = setup();
    t.client.start();
    await connect(t);
    t.socket().data("one", 1);
    t.socket().data("two", 2);
    await dropAndWait(t);
    t.socket().open();
    t.socket().authenticate();
    expect(t.last()).toMatchObject({ phase: "resuming", message: "Resuming after frame 2." });
    expect(t.socket().last("resume")).toEqual({
      ch: "system",
      type: "resume",
      id: "resume-2",
      version: 1,
      lastSeq: 2,
      binding: { runId: "run_1", routeKind: "human_terminal", attachSessionId: "as_1", runtimeId: "rt_1", assignmentGeneration: 1 },
    });
    return t;
  }

  it("ignores opened while the resume is pending, then reattaches", async () => {
    const t = await resumable();
    t.socket().opened("rt_1", 3);
    expect(t.last().phase).toBe("resuming");
    t.socket().data("two", 2);
    t.socket().data("three", 4);
    t.socket().receive({ ch: "system", type: "resume_ok", id: "resume-2", replayedThroughSeq: 4 });
    expect(t.last()).toMatchObject({ phase: "opening", message: "Terminal stream resumed. Reattaching the live runtime." });
    expect(t.socket().sent.filter((f) => f.type === "open")).toHaveLength(1);
    t.socket().opened("rt_1", 5);
    expect(t.last().phase).toBe("connected");
    expect(t.output).toEqual(["one", "two", "three"]);
    expect(t.sequences).toEqual([1, 2, 3, 4, 5]);
  });

  it("resyncs to a snapshot of this shell and reattaches", async () => {
    const t = await resumable();
    const binding = t.socket().last("resume").binding;
    t.socket().receive({ ch: "system", type: "resync", id: "resume-2", seq: 40, snapshot: { binding, terminals: [{ id: "rt_1" }] } });
    expect(t.last()).toMatchObject({ phase: "opening", message: "Terminal stream resynchronized. Reattaching the live runtime." });
    expect(t.resyncs).toHaveLength(1);
    expect(t.client.lastSequence).toBe(40);
    t.socket().data("after", 41);
    expect(t.output.at(-1)).toBe("after");
  });

  it.each<[string, (binding: Record<string, unknown>) => Record<string, unknown>]>([
    ["another runtime", (binding) => ({ binding: { ...binding, runtimeId: "rt_2" }, terminals: [{ id: "rt_1" }] })],
    ["no entry for this shell", (binding) => ({ binding, terminals: [{ id: "rt_1-t2" }] })],
    ["no terminal list", (binding) => ({ binding })],
  ])("refuses a snapshot of %s", async (_, snapshot) => {
    const t = await resumable();
    t.socket().receive({ ch: "system", type: "resync", id: "resume-2", snapshot: snapshot(t.socket().last("resume").binding as Record<string, unknown>) });
    expect(t.last()).toMatchObject({ phase: "error", message: "Resync snapshot did not match the run binding.", code: "binding_mismatch" });
  });

  it("drops a repeated frame", async () => {
    const t = setup();
    t.client.start();
    await connect(t);
    t.socket().data("a", 1);
    t.socket().data("a", 1);
    t.socket().data("b", 2);
    expect(t.output).toEqual(["a", "b"]);
  });

  it("creates a new attach session when the renewal is answered 404, starting from 0", async () => {
    const api = new FakeTerminalSessions();
    const t = setup({}, api);
    t.client.start();
    await connect(t);
    t.socket().data("a", 7);
    api.refreshQueue.push(sessionError("session_invalid", "The previous terminal attach session is no longer active."));
    await dropAndWait(t);
    expect(api.creates).toHaveLength(2);
    expect(t.client.binding?.attachSessionId).toBe("as_2");
    t.socket().open();
    t.socket().authenticate();
    expect(t.last().phase).toBe("opening");
    expect(t.client.lastSequence).toBe(0);
  });
});

describe("input", () => {
  it("queues what is typed while the shell is closed and flushes it in order at opened", async () => {
    const t = setup();
    expect(t.client.sendInput("")).toBe(false);
    expect(t.client.sendInput("ls")).toBe(true);
    t.client.start();
    await flush();
    t.socket().open();
    t.client.sendInput(" -l\r");
    t.socket().authenticate();
    t.socket().opened();
    t.client.sendInput("pwd\r");
    expect(t.socket().sent.filter((f) => f.type === "data").map((f) => f.data)).toEqual([b64("ls"), b64(" -l\r"), b64("pwd\r")]);
  });

  it("sends a resize only when the size changed and the shell is open", async () => {
    const t = setup();
    t.client.resize(100, 30);
    t.client.resize(90, 20);
    t.client.start();
    await connect(t);
    expect(t.socket().last("open")).toMatchObject({ cols: 90, rows: 20 });
    t.client.resize(90, 20);
    t.client.resize(91.5, 20);
    expect(t.socket().sent.filter((f) => f.type === "resize")).toEqual([{ ch: "terminal", type: "resize", id: "rt_1", cols: 91, rows: 20 }]);
  });

  it("keeps the newest 64 KiB, split only at character boundaries", () => {
    const queue = new TerminalInputQueue();
    queue.append("old");
    queue.append("€".repeat(23_334)); // 70,002 bytes
    expect(queue.length).toBe(1);
    const [kept] = queue.drain();
    expect(Buffer.byteLength(kept ?? "")).toBe(65_535);
    expect(kept).toBe("€".repeat(21_845));

    queue.append("a".repeat(40_000));
    queue.append("😀".repeat(7_000)); // 28,000 bytes: the first text goes
    expect(queue.drain()).toEqual(["😀".repeat(7_000)]);
    queue.append("x".repeat(INPUT_QUEUE_LIMIT));
    expect(queue.size).toBe(INPUT_QUEUE_LIMIT);
  });

  it("sends a close frame on dispose and drops the queue", async () => {
    const t = setup();
    t.client.start();
    await connect(t);
    t.client.dispose();
    expect(t.sockets[0]?.sent.at(-1)).toEqual({ ch: "terminal", type: "close", id: "rt_1" });
    expect(t.sockets[0]?.closedWith).toEqual({ code: 1000, reason: "client shutdown" });
    expect(t.last()).toEqual({ phase: "closed", attempt: 0, message: "Terminal connection closed." });
    expect(t.client.sendInput("x")).toBe(true);
    expect(JSON.parse(JSON.stringify(t.client.debugSnapshot()))).toMatchObject({ runId: "run_1", lastSequence: 0, size: { cols: 100, rows: 30 } });
  });
});

describe("online and expiry", () => {
  const inSeconds = (seconds: number) => new Date(Date.now() + seconds * 1000).toISOString();

  it("goes offline, then reconnects with the attempt count at 0", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().drop();
    t.client.setOnline(false);
    expect(t.last()).toMatchObject({ phase: "offline", message: "Network connection is offline." });
    expect(vi.getTimerCount()).toBe(0);
    t.client.setOnline(true);
    expect(t.last()).toMatchObject({ phase: "requesting", attempt: 0 });
  });

  it("starts offline without minting", () => {
    const t = setup({ isOnline: false });
    t.client.start();
    expect(t.last().phase).toBe("offline");
    expect(t.api.calls).toBe(0);
  });

  it("reconnects 60 s before the credential expires", async () => {
    const t = setup({}, new FakeTerminalSessions(() => ({ expiresAt: inSeconds(120) })));
    t.client.start();
    await connect(t);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(t.api.calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.api.refreshes).toHaveLength(1);
  });

  it("keeps a floor under the expiry reconnect of a short-lived credential", async () => {
    const api = new FakeTerminalSessions(() => ({ expiresAt: inSeconds(10) }));
    const t = setup({}, api);
    t.client.start();
    await connect(t);
    await vi.advanceTimersByTimeAsync(EXPIRY_RECONNECT_FLOOR_MS - 1);
    expect(api.calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(api.calls).toBe(2);
    t.socket().open();
    t.socket().authenticate();
    t.socket().opened();
    await vi.advanceTimersByTimeAsync(EXPIRY_RECONNECT_FLOOR_MS - 1);
    expect(api.calls).toBe(2);
  });
});
