// The chat client against the sandbox and control-plane stand-ins, over real sockets on 127.0.0.1.
import { Code } from "@connectrpc/connect";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WebSocket } from "ws";

import { AcpAttachClient, type AcpClientOptions, type AttachSocket } from "../../web/console/chat/acp-attach-client.ts";
import { createAttachSessionApi } from "../../web/console/chat/attach-session-api.ts";
import type { AttachStatus } from "../../web/console/chat/attach-status.ts";
import { startControlPlane, type ControlPlane } from "../control-plane/control-plane";
import { scriptAttachSessions, type AttachSessionScript } from "../control-plane/attach-sessions";
import { createTrustingFetch } from "../control-plane/trusting-fetch";
import { eventually } from "../eventually";
import { startChatSandbox, type ChatSandbox } from "./chat-sandbox";

let plane: ControlPlane;
let fetchWithCa: typeof fetch;

beforeAll(async () => {
  plane = await startControlPlane();
  fetchWithCa = createTrustingFetch(plane.caCertificate);
});
afterAll(async () => {
  await plane?.close();
});

interface Attached {
  sandbox: ChatSandbox;
  script: AttachSessionScript;
  client: AcpAttachClient;
  statuses: AttachStatus[];
  sequences: number[];
  nativeSessionIds: string[];
  waitFor(message: string | RegExp, after?: number, withinMs?: number): Promise<number>;
}

const running: { client?: AcpAttachClient; sandbox?: ChatSandbox }[] = [];
afterEach(async () => {
  for (const { client, sandbox } of running.splice(0)) {
    client?.dispose();
    await sandbox?.close();
  }
  plane.reset();
});

async function attach(options: { loadSession?: boolean; client?: Partial<AcpClientOptions>; sandbox?: ChatSandbox } = {}): Promise<Attached> {
  const sandbox = options.sandbox ?? (await startChatSandbox({ loadSession: options.loadSession ?? true }));
  const script = scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  const statuses: AttachStatus[] = [];
  const sequences: number[] = [];
  const nativeSessionIds: string[] = [];
  const client = new AcpAttachClient({
    runId: "run_1",
    threadMode: "new",
    attachSessions: createAttachSessionApi({ fetch: fetchWithCa, baseUrl: plane.origin }),
    allowInsecureLocalhost: true,
    webSocketFactory: (url, subprotocol) => new WebSocket(url, subprotocol) as unknown as AttachSocket,
    reconnectBaseMs: 100,
    reconnectMaxMs: 200,
    isOnline: true,
    callbacks: {
      onStatus: (status) => statuses.push(status),
      onSequence: (seq) => sequences.push(seq),
      onBinding: (binding) => nativeSessionIds.push(binding.nativeSessionId),
    },
    ...options.client,
  });
  running.push({ client, sandbox });
  const waitFor = async (message: string | RegExp, after = 0, withinMs = 4_000) => {
    const deadline = Date.now() + withinMs;
    for (;;) {
      const index = statuses.findIndex((s, i) => i >= after && (typeof message === "string" ? s.message === message : message.test(s.message)));
      if (index >= 0) return index;
      if (Date.now() > deadline) throw new Error(`no status ${message}; saw ${statuses.map((s) => s.message).join(" | ")}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  };
  return { sandbox, script, client, statuses, sequences, nativeSessionIds, waitFor };
}

const methodsSent = (sandbox: ChatSandbox, connection?: number) =>
  sandbox.received.filter((r) => connection === undefined || r.connection === connection).map((r) => r.message.method ?? "(answer)");

describe("the chat client against the sandbox stand-in", () => {
  it("attaches through initialize and session/new", async () => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    expect(t.statuses.map((s) => s.phase)).toEqual(["requesting", "connecting", "authenticating", "initializing", "ready"]);
    expect(methodsSent(t.sandbox)).toEqual(["$/mzx/auth", "initialize", "session/new"]);
    expect(t.sandbox.agent.sessionIds).toEqual(["sess-1"]);
    expect(t.nativeSessionIds.at(-1)).toBe("sess-1");
    expect(plane.calls.map((c) => c.method)).toEqual(["CreateRunAttachSession"]);
    expect(plane.calls[0]?.request).toMatchObject({ runId: "run_1", threadId: "" });
  });

  it("resumes after a drop with every frame it missed, renewing its credential", async () => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    await t.sandbox.agent.streamChunks("sess-1", 3);
    await expectSequences(t, [1, 2, 3]);
    t.sandbox.drop();
    const dropped = await t.waitFor("Secure ACP transport was interrupted (code 1006).");
    await t.sandbox.agent.streamChunks("sess-1", 2);
    await t.waitFor("Live ACP thread resumed.", dropped);
    await expectSequences(t, [1, 2, 3, 4, 5]);
    expect(t.script.refreshed).toBe(1);
    const resume = t.sandbox.received.find((r) => r.message.method === "$/mzx/resume");
    expect(resume?.message.params).toMatchObject({ last_seq: 3, runId: "run_1", attachSessionId: "as_1", threadId: "th_1" });
  });

  it("replays every frame in order to a client resuming from the start, though the agent spoke while it authenticated", async () => {
    const first = await attach();
    first.client.start();
    await first.waitFor("Live ACP thread attached.");
    await first.sandbox.agent.streamChunks("sess-1", 2, "before");
    await expectSequences(first, [1, 2]);
    first.client.dispose();
    // A page without a resume point: its tracker accepts any first frame, so one sent ahead of the replay would hide it.
    const texts: string[] = [];
    const sequences: number[] = [];
    const second = await attach({ sandbox: first.sandbox, client: { callbacks: { onMessageDelta: (delta) => texts.push(delta.text), onSequence: (seq) => sequences.push(seq) } } });
    second.sandbox.delayNextFrame(100);
    second.client.start();
    await eventually(() => second.sandbox.received.some((r) => r.connection === 2 && r.message.method === "$/mzx/auth"), "the second auth");
    await second.sandbox.agent.streamChunks("sess-1", 1, "during");
    await eventually(() => texts.length === 3, "three chunks");
    expect(texts).toEqual(["before 0", "before 1", "during 0"]);
    // (The snapshot this new client asks for may repeat the head after them.)
    expect(sequences.slice(0, 3)).toEqual([1, 2, 3]);
  });

  it("resynchronizes when requests were replayed while it was away", async () => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    t.sandbox.drop(1012, "sandbox restarting");
    const dropped = await t.waitFor("Secure ACP transport was interrupted (code 1012: sandbox restarting).");
    void t.sandbox.agent.requestPermission("sess-1", "edit").catch(() => {});
    await t.waitFor("Live ACP thread resynchronized.", dropped);
    expect(methodsSent(t.sandbox, 2)).toEqual(["$/mzx/auth", "$/mzx/resume", "$/mzx/resync"]);
    expect(t.client.presenceReported).toBe(true);
  });

  it.each([
    [true, "session/load", "sess-1"],
    [false, "session/new", "sess-2"],
  ])("after a runtime restart, an agent with loadSession %s gets %s", async (loadSession, method, sessionId) => {
    const t = await attach({ loadSession });
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    await t.sandbox.agent.streamChunks("sess-1", 2);
    await expectSequences(t, [1, 2]);
    t.sandbox.restartRuntime();
    const restarted = await t.waitFor(/interrupted/);
    await t.waitFor("Live ACP thread attached.", restarted);
    expect(methodsSent(t.sandbox, 2)).toEqual(["$/mzx/auth", "initialize", method]);
    expect(t.nativeSessionIds.at(-1)).toBe(sessionId);
    // The tracker was ahead of the new runtime's head and started again.
    expect(t.client.lastSequence).toBe(0);
  });

  it("asks for a fresh attach session when the sandbox rejects a credential", async () => {
    const t = await attach();
    t.sandbox.refuseAuth({ code: -32001, message: "credential expired" }, 3);
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    const shown = t.statuses.filter((s) => s.phase === "reconnecting").map((s) => s.message);
    expect(shown).toEqual([
      "Renewing the chat credential.",
      "Renewing the chat credential.",
      "The sandbox rejected this chat credential. Requesting a fresh one.",
    ]);
    expect([t.script.created, t.script.refreshed]).toEqual([4, 0]);
    expect(plane.calls.slice(1).map((c) => c.request)).toEqual(
      Array(3).fill(expect.objectContaining({ threadMode: 2, threadId: "th_1" })),
    );
  });

  it("refuses a spent token: a credential is never sent twice", async () => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    t.sandbox.drop();
    await t.waitFor("Live ACP thread resumed.");
    const tokens = t.sandbox.received.filter((r) => r.message.method === "$/mzx/auth").map((r) => (r.message.params as { jwt: string }).jwt);
    expect(new Set(tokens).size).toBe(2);
  });

  const breakages: [string, (sandbox: ChatSandbox) => void, string][] = [
    ["a binary frame", (s) => s.sendRaw(Buffer.from([1, 2, 3])), "ACP transport sent a prohibited binary message."],
    [
      "a lost frame",
      (s) => {
        void (async () => {
          await s.agent.streamChunks("sess-1", 1);
          s.skipNextSeq();
          await s.agent.streamChunks("sess-1", 2);
        })();
      },
      "Replay gap detected after frame 1.",
    ],
    ["a refused upgrade", (s) => (s.refuseNextUpgrade(503), s.drop()), "Secure ACP transport was interrupted (code 1006)."],
    ["a subprotocol the server will not select", (s) => (s.selectSubprotocol(null), s.drop()), "Secure ACP transport was interrupted (code 1006)."],
    ["an auth error other than a rejected credential", (s) => (s.refuseAuth({ code: -32600, message: "bad" }), s.drop()), "ACP authentication response was malformed."],
    ["a close with a reason", (s) => s.drop(4000, "  maintenance  "), "Secure ACP transport was interrupted (code 4000: maintenance)."],
  ];
  it.each(breakages)("recovers from %s, resuming where it stopped", async (_, breakIt, sentence) => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    breakIt(t.sandbox);
    const failed = await t.waitFor(sentence);
    // Later attempts of a refusing sandbox pass again.
    t.sandbox.selectSubprotocol("acp.v1.ndjson");
    await t.waitFor(/^Live ACP thread (resumed|resynchronized)\.$/, failed);
    expect(t.statuses.slice(failed).map((s) => s.phase)).toContain("reconnecting");
    expect(t.client.binding?.attachSessionId).toBe("as_1");
  });

  it("ignores frames that are not JSON-RPC", async () => {
    const t = await attach();
    t.client.start();
    await t.waitFor("Live ACP thread attached.");
    const before = t.statuses.length;
    for (const text of ["hello", "[1,2]", '{"jsonrpc":"2.0"}', '{"id":1,"result":{}}', "   "]) t.sandbox.sendRaw(text);
    await t.sandbox.agent.streamChunks("sess-1", 1);
    await expectSequences(t, [1]);
    expect(t.statuses.length).toBe(before);
  });

  it("times out an auth answer held past 4,500 ms", async () => {
    const t = await attach();
    t.sandbox.delayNextFrame(4_800);
    t.client.start();
    const failed = await t.waitFor("ACP authentication timed out.", 0, 6_000);
    await t.waitFor("Live ACP thread attached.", failed);
  }, 15_000);
});

describe("minting through the control-plane stand-in", () => {
  it.each([
    [Code.Unauthenticated, "authentication_required"],
    [Code.PermissionDenied, "permission_denied"],
    [Code.NotFound, "not_found"],
    [Code.Aborted, "session_invalid"],
    [Code.AlreadyExists, "session_invalid"],
    [Code.FailedPrecondition, "request_rejected"],
    [Code.InvalidArgument, "request_rejected"],
    [Code.OutOfRange, "request_rejected"],
    [Code.Canceled, "request_rejected"],
    [Code.ResourceExhausted, "request_failed"],
    [Code.Unavailable, "request_failed"],
    [Code.DeadlineExceeded, "request_failed"],
    [Code.Unimplemented, "request_failed"],
    [Code.Internal, "request_failed"],
    [Code.Unknown, "request_failed"],
    [Code.DataLoss, "request_failed"],
  ])("Connect code %s is %s", async (code, expected) => {
    const sandbox = await startChatSandbox();
    running.push({ sandbox });
    const script = scriptAttachSessions(plane, { sandbox });
    script.failNext("create", code);
    const api = createAttachSessionApi({ fetch: fetchWithCa, baseUrl: plane.origin });
    await expect(api.createRunAttachSession({ runId: "run_1", threadMode: "new" })).rejects.toMatchObject({ code: expected });
  });

  it("reads the nested binding and the uint64 generation of the protobuf JSON form", async () => {
    const sandbox = await startChatSandbox();
    running.push({ sandbox });
    scriptAttachSessions(plane, { sandbox, assignmentGeneration: 7, runtimeSessionId: "rs-1", lifetimeMs: 120_000 });
    const api = createAttachSessionApi({ fetch: fetchWithCa, baseUrl: plane.origin });
    const credential = await api.createRunAttachSession({ runId: "run_1", threadMode: "existing", threadId: "th_9" });
    expect(credential).toMatchObject({ assignmentGeneration: 7, runtimeSessionId: "rs-1", threadId: "th_9", runtimeId: "rt_1" });
    expect(Date.parse(credential.expiresAt ?? "") - Date.now()).toBeGreaterThan(100_000);
    await expect(api.refreshRunAttachSession({ runId: "run_1", attachSessionId: credential.attachSessionId })).resolves.toMatchObject({
      attachSessionId: credential.attachSessionId,
    });
  });

  it("retries an unavailable control plane and stops at a refused one", async () => {
    const t = await attach();
    t.script.failNext("create", Code.Unavailable);
    t.client.start();
    await t.waitFor("ACP attach session request failed (503).");
    await t.waitFor("Live ACP thread attached.");
    const denied = await attach();
    denied.script.failNext("create", Code.PermissionDenied);
    denied.client.start();
    await denied.waitFor("Your account does not have permission to reconnect this chat.");
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(denied.client.status.phase).toBe("error");
    expect(denied.sandbox.connections).toBe(0);
  });
});

async function expectSequences(t: Attached, expected: number[]) {
  const deadline = Date.now() + 5_000;
  while (t.sequences.length < expected.length && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 10));
  expect(t.sequences).toEqual(expected);
}
