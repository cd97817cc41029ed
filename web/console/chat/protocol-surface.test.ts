// The protocol surface of the client driven frame by frame on a scripted socket.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { pageTimers } from "../../api/transport/timers.ts";
import { AcpAttachClient, type AcpClientOptions } from "./acp-attach-client.ts";
import type { AcpClientCallbacks } from "./acp-events.ts";
import type { AcpClientState } from "./acp-state.ts";
import { FakeAttachSessions, FakeSocket } from "./test-support/fake-attach.ts";

const flush = () => vi.advanceTimersByTimeAsync(0);

type Calls = Record<string, unknown[][]>;

/** A client on a fake socket; every callback is recorded by name. */
function setup(options: Partial<AcpClientOptions> = {}) {
  const sockets: FakeSocket[] = [];
  const calls: Calls = {};
  const states: AcpClientState[] = [];
  const callbacks = new Proxy({} as AcpClientCallbacks, {
    get: (_target, name: string) => (...args: unknown[]) => {
      if (name === "onStateChange") states.push(args[0] as AcpClientState);
      (calls[name] ??= []).push(args);
    },
  });
  const client = new AcpAttachClient({
    runId: "run_1",
    threadId: "th_1",
    attachSessions: new FakeAttachSessions(() => ({ runtimeSessionId: "rs_1", jwt: "secret-jwt-value" })),
    scheduler: pageTimers,
    random: () => 0,
    isOnline: true,
    randomId: () => "fixed",
    now: () => new Date("2030-01-01T00:00:05Z"),
    protocolConfig: { kiroMethodDomain: "kiro.example", signInHosts: ["auth.provider.example"] },
    webSocketFactory: (url, subprotocol) => {
      const socket = new FakeSocket(url, subprotocol);
      sockets.push(socket);
      return socket;
    },
    callbacks,
    ...options,
  });
  const socket = () => sockets.at(-1) as FakeSocket;
  const notify = (method: string, params: unknown, seq?: number) => socket().receive({ method, params, ...(seq !== undefined ? { seq } : {}) });
  const sent = (method: string) => socket().sent.filter((message) => message.method === method);
  const answers = () => socket().sent.filter((message) => !("method" in message));
  return { client, sockets, socket, calls, states, notify, sent, answers };
}

type Harness = ReturnType<typeof setup>;

async function ready(t: Harness, session: Record<string, unknown> = {}) {
  t.client.start();
  await flush();
  t.socket().open();
  t.socket().authenticate();
  t.socket().answer("initialize", { protocolVersion: 1, agentCapabilities: { loadSession: true } });
  t.socket().answer("session/new", { sessionId: "sess-1", ...session });
  expect(t.client.ready).toBe(true);
}

/** Keys set later read as null until they are; absent and null mean the same. */
const unset = (state: AcpClientState, keys: (keyof AcpClientState)[]) => keys.every((key) => (state[key] ?? null) === null);

const update = (body: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({ sessionId: "sess-1", update: body, ...extra });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2030-01-01T00:00:00Z"));
});
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as { __MZX_ACP_DEBUG__?: unknown }).__MZX_ACP_DEBUG__;
});

describe("session updates", () => {
  it.each<[string, Record<string, unknown>, string, unknown]>([
    ["a text chunk", { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "hi" }, messageId: "m1" }, "onMessageDelta", { role: "assistant", text: "hi", messageId: "m1" }],
    ["a thought", { sessionUpdate: "agent_thought_chunk", content: { type: "text", text: "hmm" } }, "onMessageDelta", { role: "thought", text: "hmm" }],
    [
      "an image chunk",
      { sessionUpdate: "agent_message_chunk", content: { type: "image", mimeType: "image/png", data: "iVBORw0KGgo=" } },
      "onMessageDelta",
      { role: "assistant", text: "", content: { kind: "image", mimeType: "image/png", data: "iVBORw0KGgo=" } },
    ],
    [
      "a user chunk with its author and attachments",
      {
        sessionUpdate: "user_message_chunk",
        content: { type: "text", text: "look" },
        _meta: { mirtolex: { author_user_id: "u1", authorEmail: "a@example.test", actionId: "act", attachments: [{ id: "att_1", name: "a.png", mimeType: "image/png", sizeBytes: 1 }] } },
      },
      "onMessageDelta",
      {
        role: "user",
        text: "look",
        authorUserId: "u1",
        authorEmail: "a@example.test",
        actionId: "act",
        attachments: [{ id: "att_1", name: "a.png", mimeType: "image/png", sizeBytes: 1, previewKind: "file" }],
      },
    ],
    [
      "a subagent's chunk",
      { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "sub" }, _meta: { claudeCode: { parentToolUseId: "toolu_1" } } },
      "onMessageDelta",
      { role: "assistant", text: "sub", parentToolCallId: "toolu_1", subagent: { provider: "claude", parentToolCallId: "toolu_1" } },
    ],
    ["a tool call", { sessionUpdate: "tool_call", tool_call_id: "c1", kind: "read" }, "onToolCall", { toolCallId: "c1", title: "Tool call", kind: "read", status: "pending" }],
    ["a tool-call update", { sessionUpdate: "tool_call_update", toolCallId: "c1" }, "onToolCallUpdate", { toolCallId: "c1", status: "" }],
    [
      "a plan",
      { sessionUpdate: "plan", plan_id: "p1", entries: [{ content: "a", priority: "high", status: "pending" }] },
      "onPlan",
      { proposalId: "p1", entries: [{ content: "a", priority: "high", status: "pending" }], source: "native" },
    ],
  ])("%s", async (_name, body, callback, expected) => {
    const t = setup();
    await ready(t);
    t.notify("session/update", update(body));
    expect(t.calls[callback]?.[0]?.[0]).toMatchObject(expected as object);
  });

  it("marks frames under the replay head as replayed and drops a chunk without content", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate({ head_seq: 2, session_active: true });
    t.socket().answer("initialize", { protocolVersion: 1, agentCapabilities: {} });
    t.socket().answer("session/new", { sessionId: "sess-1" });
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "old" } }), 1);
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "" } }), 2);
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "new" } }), 3);
    expect(t.calls.onMessageDelta?.map(([delta]) => delta)).toEqual([
      { role: "assistant", text: "old", replayed: true },
      { role: "assistant", text: "new" },
    ]);
  });

  it("drops history chunks while session/load runs", async () => {
    const t = setup();
    t.client.start();
    await flush();
    t.socket().open();
    t.socket().authenticate({}, { nativeSessionId: "sess-1" });
    t.socket().answer("initialize", { protocolVersion: 1, agentCapabilities: { loadSession: true } });
    expect(t.sent("session/load")).toHaveLength(1);
    for (const sessionUpdate of ["user_message_chunk", "agent_message_chunk", "tool_call", "plan"]) {
      t.notify("session/update", update({ sessionUpdate, content: { type: "text", text: "history" }, toolCallId: "c", entries: [] }));
    }
    t.notify("session/update", update({ sessionUpdate: "session_info_update", title: "Named" }));
    t.socket().answer("session/load", {});
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "live" } }));
    expect(t.calls.onMessageDelta).toEqual([[{ role: "assistant", text: "live" }]]);
    expect(t.calls.onToolCall).toBeUndefined();
    expect(t.client.state.sessionTitle).toBe("Named");
  });

  it("applies state updates, and one that changes nothing keeps the state object", async () => {
    const t = setup();
    await ready(t);
    t.notify("session/update", update({ sessionUpdate: "usage_update", used: 10, size: 100, cost: { amount: 0.5, currency: "USD" }, _meta: { "_claude/rateLimit": { status: "allowed_warning", utilization: 0.9 } } }));
    t.notify("session/update", update({ sessionUpdate: "usage_update", used: 20, size: 100 }));
    t.notify("session/update", update({ sessionUpdate: "session_info_update", title: "T", _meta: { codex: { threadStatus: { type: "active" } }, goal: { objective: "ship" } } }));
    t.notify("session/update", update({ sessionUpdate: "async_task_progress", asyncTaskId: "unknown" }));
    t.notify("session/update", update({ sessionUpdate: "async_task_spawned", asyncTaskId: "t1", taskType: "local_agent", canStop: true }));
    t.notify("session/update", update({ sessionUpdate: "async_task_state_update", asyncTaskId: "t1", state: "done" }));
    t.notify("session/update", update({ sessionUpdate: "model_routed", model: "fast-model" }));
    expect(t.client.state).toMatchObject({
      usage: { used: 20, size: 100, cost: { amount: 0.5, currency: "USD" } },
      rateLimit: { status: "allowed_warning", utilization: 0.9 },
      sessionTitle: "T",
      agentActivity: "active",
      goal: { objective: "ship", status: "active" },
      backgroundTasks: { t1: { subagent: true, name: "Background task", state: "done", canStop: true } },
      routedModelId: "fast-model",
    });
    const before = t.client.state;
    const reported = t.states.length;
    t.notify("session/update", update({ sessionUpdate: "usage_update", used: 20, size: 100 }));
    t.notify("session/update", update({ sessionUpdate: "session_info_update", title: "T" }));
    t.notify("session/update", update({ sessionUpdate: "nonsense" }));
    expect(t.client.state).toBe(before);
    expect(t.states).toHaveLength(reported);
  });

  it("reads a todo list from a remembered tool and compaction from tool metadata", async () => {
    const t = setup();
    await ready(t);
    t.notify("session/update", update({ sessionUpdate: "tool_call", toolCallId: "todo", _meta: { kiro: { toolName: "todo_list" } } }));
    t.notify("session/update", update({ sessionUpdate: "tool_call_update", toolCallId: "todo", rawOutput: { tasks: [{ task_description: "one", completed: true }] } }));
    t.notify("session/update", update({ sessionUpdate: "tool_call_update", toolCallId: "other", _meta: { contextCompaction: { status: "in_progress" } } }));
    expect(t.calls.onPlan?.[0]?.[0]).toEqual({ entries: [{ content: "one", priority: "", status: "completed" }], source: "native" });
    expect(t.client.state.compaction).toEqual({ state: "running", summary: "" });
  });
});

describe("notifications", () => {
  it.each<[string, string, Record<string, unknown>, string, unknown]>([
    ["a session notice", "$/mzx/session_notice", { message: " Mode refused ", level: "loud", requested_mode: "yolo" }, "onSessionNotice", { level: "warning", code: "", message: "Mode refused", requestedMode: "yolo" }],
    ["a resolved question", "$/mzx/ask_user_resolved", { request_id: 4, question: "Go?", options: ["y"], outcome: "answered", answer: "y" }, "onAskUserResolved", { requestId: 4, question: "Go?", options: ["y"], outcome: "answered", answer: "y" }],
    ["withdrawn attention", "$/mzx/attention_withdrawn", { requestIds: ["a", 3, null] }, "onAttentionWithdrawn", ["a", 3]],
    ["the prompt queue", "$/mzx/prompt_queue", { prompts: [{ action_id: "a1", state: "queued", text: "x" }, { actionId: "a2", state: "lost" }] }, "onPromptQueue", [{ actionId: "a1", text: "x", state: "queued" }]],
    ["the run's status", "$/mzx/run/status", { status: "paused" }, "onRunStatus", "paused"],
    ["ports", "$/mzx/ports", { ports: [{ port: 3000 }, { port: 3000 }, { port: 70000 }], port_detection: { active: false, generation: 2 } }, "onPorts", { ports: [{ port: 3000, source: "detected" }], detecting: false, generation: 2 }],
    ["a typing hint", "$/mzx/typing", { attach_session_id: "as_2", userId: "u2", typing: true }, "onTypingHint", { attachSessionId: "as_2", userId: "u2", email: "", typing: true }],
    ["a steered turn", "$/mzx/turn_steered", { actionId: "a1" }, "onTurnSteered", { actionId: "a1" }],
    ["a replaced controller", "$/mzx/controller_replaced", {}, "onControllerChange", { role: "observer", reason: "controller_replaced", canTakeControl: true }],
    ["presence", "$/mzx/presence", { attachments: [{ attachSessionId: "as_9", userId: "u9" }] }, "onPresenceChange", [{ attachSessionId: "as_9", userId: "u9", email: "", canDrive: true }]],
  ])("%s", async (_name, method, params, callback, expected) => {
    const t = setup();
    await ready(t);
    t.notify(method, params);
    expect(t.calls[callback]?.at(-1)?.[0]).toEqual(expected);
  });

  it("ends the turn on a cancelled run and on a turn completion, with its usage and failure", async () => {
    const t = setup();
    await ready(t);
    t.notify("$/mzx/run/status", { status: "cancelled" });
    t.notify("session/update", update({ sessionUpdate: "session_info_update", _meta: { goal: { objective: "g" } } }));
    t.notify("$/mzx/turn_completed", {
      usage: { totalTokens: 3, inputTokens: 1, outputTokens: 2 },
      stop_reason: "max_tokens",
      _meta: { quota: { token_count: { total_tokens: 9 } }, jetbrains: { air: { sessionFailure: { id: "f", title: "Broke", severity: "warning" } } } },
    });
    t.notify("$/mzx/turn_completed", { status: "failed", action_id: "act-1", errorMessage: "quota", usage: { totalTokens: 1, inputTokens: 1, outputTokens: 0 } });
    expect(t.calls.onTurnEnded).toEqual([["cancelled"], ["max_tokens"], ["end_turn", "quota"]]);
    expect(t.calls.onPromptCommandFailed).toEqual([[{ actionId: "act-1", message: "quota" }]]);
    expect(t.client.state).toMatchObject({
      goal: null,
      turnQuota: { token_count: { totalTokens: 9 } },
      sessionFailure: { id: "f", severity: "warning", category: "unknown", revision: 0, actions: [] },
      lastTurnUsage: { totalTokens: 1 },
      cumulativeUsage: { totalTokens: 4, inputTokens: 2, outputTokens: 2 },
    });
  });

  it("passes a valid agent-stream event of this binding only", async () => {
    const t = setup();
    await ready(t);
    const event = {
      version: 1,
      type: "usage.update",
      runtimeSessionId: "rs_1",
      runId: "run_1",
      threadId: "th_1",
      assignmentGeneration: 1,
      timestamp: "2030-01-01T00:00:00Z",
      payload: {},
      seq: 1,
      eventId: "e1",
    };
    t.notify("$/mzx/event", { event }, 1);
    t.notify("$/mzx/event", { event: { ...event, seq: 2, threadId: "th_other" } }, 2);
    t.notify("$/mzx/event", { event: { ...event, seq: 9 } }, 3);
    t.notify("$/mzx/event", { event: { ...event, seq: 4, type: "bogus" } }, 4);
    expect(t.calls.onAgentEvent).toEqual([[event]]);
  });

  it("clears runtime state on a child restart and asks for a snapshot", async () => {
    const t = setup();
    await ready(t);
    t.notify("_auth/status_update", { authStatus: { kind: "oauth", label: "Signed in", account: { email: "a@example.test" } } });
    t.notify("$/mzx/activity", { observed_at: "2030-01-01T00:00:01Z", cpuMillicores: 250 });
    expect(t.client.state.authStatus).toEqual({ kind: "oauth", label: "Signed in", account: { email: "a@example.test" } });
    expect(t.client.state.sandboxActivity).toEqual({ observedAt: "2030-01-01T00:00:01Z", receivedAt: "2030-01-01T00:00:05.000Z", cpuMillicores: 250 });
    t.notify("runtime.child_restarted", { generation: "2" });
    expect(t.calls.onRuntimeRestarted).toEqual([[{ reason: "restarted", generation: null }]]);
    expect(t.client.state.backgroundTasks).toEqual({});
    expect(unset(t.client.state, ["authStatus", "sandboxActivity", "goal", "sessionFailure", "compaction"])).toBe(true);
    expect(t.sent("$/mzx/resync")).toHaveLength(1);
  });

  it("handles the Kiro agent's notifications under the configured domain", async () => {
    const t = setup();
    await ready(t, { modes: { currentModeId: "default", availableModes: [{ id: "default" }, { id: "reviewer" }] } });
    const kiro = (path: string, params: Record<string, unknown>) => t.notify(`_kiro.example${path}`, params);
    kiro("/agent/switched", { agentName: "reviewer" });
    kiro("/mcp/server_init_failure", { serverName: " github ", error: "x".repeat(300) });
    kiro("/mcp/server_init_failure", { serverName: "github" });
    kiro("/mcp/oauth_request", { name: "github" });
    kiro("/compaction/status", { status: { type: "completed", summary: "short" } });
    kiro("/session/update", { sessionId: "sess-1", update: { sessionUpdate: "tool_call_chunk", toolCallId: "sub-call", title: "subagent" } });
    kiro("/subagent/list_update", { subagents: [{ sessionId: "child", agentName: "explorer", status: { type: "working" } }], pendingStages: ["x"] });
    kiro("/session/update", { sessionId: "child", update: { sessionUpdate: "tool_call_chunk", toolCallId: "c2", kind: "read" } });
    t.notify("_other.example/agent/switched", { agentName: "default" });
    expect(t.client.state.modeState?.currentModeId).toBe("reviewer");
    expect(t.calls.onSessionNotice?.map(([notice]) => notice)).toEqual([
      { level: "error", code: "mcp_server_init_failure", serverName: "github", message: `MCP server github failed to start: ${"x".repeat(240)}` },
      { level: "warning", code: "mcp_oauth_request", serverName: "github", message: "MCP server github needs authorization, so its tools are unavailable." },
    ]);
    expect(t.client.state.compaction).toEqual({ state: "completed", summary: "short" });
    const child = { provider: "kiro", parentToolCallId: "sub-call", threadId: "child", path: "explorer", activity: "working" };
    expect(t.calls.onSubagentListUpdate?.[0]?.[0]).toMatchObject({ provider: "kiro", subagents: [child], pendingStages: ["x"] });
    expect(t.calls.onToolCall?.map(([call]) => call)).toEqual([
      expect.objectContaining({ toolCallId: "sub-call", title: "subagent", status: "in_progress" }),
      expect.objectContaining({ toolCallId: "c2", title: "Subagent tool", kind: "read", subagent: child }),
    ]);
    // Chunks of the child's session carry it as their subagent.
    t.notify("session/update", { sessionId: "child", update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: "found it" } } });
    expect(t.calls.onMessageDelta?.at(-1)?.[0]).toMatchObject({ text: "found it", parentToolCallId: "sub-call", subagent: child });
    // After a restart the same failure is news again.
    t.notify("runtime.child_restarted", {});
    kiro("/mcp/server_init_failure", { serverName: "github" });
    expect(t.calls.onSessionNotice?.at(-1)?.[0]).toMatchObject({ message: "MCP server github failed to start." });
  });

  it("drops malformed notifications without throwing or touching the state", async () => {
    const t = setup();
    await ready(t);
    const before = t.client.state;
    const junk = [null, 3, "text", [], { update: 5 }, { update: { sessionUpdate: 7 } }, { status: {}, prompts: {}, ports: "x", requestIds: "a", attachments: 1, authStatus: [] }];
    const methods = [
      "session/update",
      "$/mzx/run/status",
      "$/mzx/controller_replaced",
      "$/mzx/turn_completed",
      "$/mzx/turn_steered",
      "_auth/status_update",
      "$/mzx/event",
      "$/mzx/ports",
      "$/mzx/presence",
      "$/mzx/typing",
      "$/mzx/activity",
      "$/mzx/session_config",
      "$/mzx/session_notice",
      "$/mzx/ask_user_resolved",
      "$/mzx/attention_withdrawn",
      "$/mzx/prompt_queue",
      "_kiro.example/commands/available",
      "_kiro.example/subagent/list_update",
      "_kiro.example/session/update",
      "_kiro.example/compaction/status",
      "_kiro.example/mcp/server_init_failure",
      "something/else",
    ];
    for (const method of methods) for (const params of junk) expect(() => t.notify(method, params)).not.toThrow();
    expect(t.client.state).toBe(before);
    expect(t.client.ready).toBe(true);
  });
});

describe("snapshots", () => {
  const snapshot = {
    configOptions: [{ id: "mode", name: "Mode", category: "mode", currentValue: "code", options: [{ value: "code", name: "Code" }, { value: "plan", name: "Plan" }] }],
    availableCommands: [{ name: "effort", _meta: { options: ["low", "high"] } }],
    planMode: { active: false, emulated: true },
    usage: { used: 5, size: 50 },
    turnUsage: { totalTokens: 2, inputTokens: 1, outputTokens: 1 },
    sessionUsage: { totalTokens: 20, inputTokens: 10, outputTokens: 10 },
    contextPercent: 42,
    attachment_role: "observer",
    presence: [{ attachSessionId: "as_1", userId: "u1" }],
    sessionTitle: "Snap",
    asyncTasks: [{ asyncTaskId: "t1", name: "Build", canStop: true }],
    effort: "high",
    runtime: { mid_turn_delivery: "next_step", activeTurn: { turnId: "turn-1" } },
    sessionFailure: { id: "w", title: "Odd", severity: "warning" },
    pendingPermissions: [
      { requestId: 11, params: { toolCall: { toolCallId: "c1", title: "Edit" }, options: [] }, force_prompt: true },
      { request_id: 12, decisionState: "approved", params: {} },
    ],
    pending_ask_users: [{ requestId: "q1", question: "Go?", options: ["y", "n"] }, { requestId: "q2", question: "Bad", options: ["one"] }],
    queuedPrompts: [{ actionId: "a1", state: "queued" }],
    ports: [{ port: 8080 }],
  };

  it("applies everything in order, replays pending attention and becomes ready", async () => {
    const t = setup();
    await ready(t);
    t.notify("$/mzx/resync", { snapshot }, 5);
    expect(t.client.state).toMatchObject({
      modeState: { currentModeId: "code" },
      effortState: { transport: "slash", currentEffortId: "high" },
      planMode: { active: false, emulated: true },
      usage: { used: 5, size: 50 },
      lastTurnUsage: { totalTokens: 2 },
      cumulativeUsage: { totalTokens: 20 },
      contextPercent: 42,
      sessionTitle: "Snap",
      backgroundTasks: { t1: { name: "Build", state: "running", canStop: true, subagent: false } },
      midTurnDelivery: "next_step",
      sessionFailure: { id: "w", severity: "warning" },
    });
    expect(unset(t.client.state, ["goal", "authStatus", "turnQuota"])).toBe(true);
    expect(t.client.attachmentRole).toBe("observer");
    expect(t.calls.onPermissionRequest?.map(([request]) => request)).toEqual([expect.objectContaining({ requestId: 11, toolCallId: "c1", forcePrompt: true })]);
    expect(t.calls.onAskUser).toEqual([[{ requestId: "q1", question: "Go?", options: ["y", "n"], source: "mzx" }]]);
    expect(t.calls.onPendingAttention).toEqual([[{ permissionIds: ["11"], askUserIds: ["q1"] }]]);
    expect(t.calls.onPromptQueue).toEqual([[[{ actionId: "a1", text: "", state: "queued" }]]]);
    expect(t.calls.onPorts?.[0]?.[0]).toMatchObject({ ports: [{ port: 8080, source: "detected" }] });
    expect(t.calls.onResync).toEqual([[snapshot]]);
    expect(t.client.status.message).toBe("Live ACP thread resynchronized.");
    expect(t.calls.onSequence?.at(-1)).toEqual([5]);
    // The warning of an active turn outlives the next completion, then goes.
    t.notify("$/mzx/turn_completed", {});
    expect(t.client.state.sessionFailure).toMatchObject({ id: "w" });
    t.notify("$/mzx/turn_completed", {});
    expect(t.client.state.sessionFailure).toBeNull();
  });

  it.each([[{}], [{ snapshot: "x" }], [null]])("fails on a malformed snapshot %j", async (params) => {
    const t = setup();
    await ready(t);
    t.notify("$/mzx/resync", params);
    expect(t.client.status).toMatchObject({ phase: "error", message: "ACP runtime snapshot was malformed." });
  });
});

describe("server requests", () => {
  it.each<[string, string, unknown, unknown]>([
    ["an unknown method", "fs/read_text_file", { path: "/etc/passwd" }, { code: -32601, message: "Method not found" }],
    ["a question with one option", "$/mzx/ask_user", { question: "Go?", options: ["only"] }, { code: -32602, message: "Invalid params" }],
    ["a permission without params", "session/request_permission", "x", { code: -32602, message: "Invalid params" }],
  ])("answers %s with an error and the id as it came", async (_name, method, params, error) => {
    const t = setup();
    await ready(t);
    t.socket().receive({ id: 0, method, params });
    t.socket().receive({ id: "0", method, params });
    expect(t.answers()).toEqual([
      { jsonrpc: "2.0", id: 0, error },
      { jsonrpc: "2.0", id: "0", error },
    ]);
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ["http", { mode: "url", message: "Sign in", elicitationId: "e", url: "http://auth.provider.example/x" }, { action: "cancel" }],
    ["another host", { mode: "url", message: "Sign in", elicitationId: "e", url: "https://phish.example/x" }, { action: "cancel" }],
    ["a fragment", { mode: "url", message: "Sign in", elicitationId: "e", url: "https://auth.provider.example/x#t" }, { action: "cancel" }],
    ["a form with a number", { message: "Count", requestedSchema: { properties: { n: { type: "number" } } } }, { action: "cancel" }],
    ["a form without a message", { requestedSchema: { properties: { n: { type: "string" } } } }, { action: "cancel" }],
  ])("cancels a URL elicitation or form with %s without a card", async (_name, params, answer) => {
    const t = setup();
    await ready(t);
    t.socket().receive({ id: 5, method: "elicitation/create", params });
    expect(t.answers()).toEqual([{ jsonrpc: "2.0", id: 5, result: answer }]);
    expect(t.calls.onUrlElicitation).toBeUndefined();
    expect(t.calls.onAskUser).toBeUndefined();
  });

  it("shows a sign-in URL on a configured host and answers it once", async () => {
    const t = setup();
    await ready(t);
    t.socket().receive({ id: 6, method: "elicitation/create", params: { mode: "url", message: "Sign in", elicitationId: "e1", url: "https://AUTH.provider.example/login" } });
    expect(t.calls.onUrlElicitation).toEqual([[{ requestId: 6, elicitationId: "e1", message: "Sign in", url: "https://AUTH.provider.example/login" }]]);
    expect(t.client.respondUrlElicitation(6, true)).toBe(true);
    expect(t.client.respondUrlElicitation(6, true)).toBe(false);
    expect(t.answers()).toEqual([{ jsonrpc: "2.0", id: 6, result: { action: "accept" } }]);
  });
});

describe("operations", () => {
  const modes = { currentModeId: "default", availableModes: [{ id: "default" }, { id: "plan" }] };

  it("sends a prompt with its client message id and reports a refusal by code", async () => {
    const t = setup();
    await ready(t);
    expect(t.client.sendPrompt("hi", { attachments: [{ id: "att_1", name: "a", mimeType: "text/plain", sizeBytes: 1 }, {}] })).toBe(true);
    expect(t.calls.onMessageDelta?.[0]?.[0]).toMatchObject({ role: "user", text: "hi", clientMessageId: "msg_fixed" });
    expect(t.sent("session/prompt")[0]?.params).toEqual({
      sessionId: "sess-1",
      prompt: [{ type: "text", text: "hi" }],
      _meta: { mirtolex: { clientMessageId: "msg_fixed", attachmentIds: ["att_1"] } },
    });
    t.socket().fail("session/prompt", -32009, "busy");
    expect(t.client.sendPrompt("", { clientMessageId: " mine " })).toBe(true);
    expect(t.sent("session/prompt")[1]?.params).toMatchObject({ prompt: [] });
    t.socket().fail("session/prompt", -32603, "Internal error", { detail: "model overloaded\nretry" });
    expect(t.calls.onPromptRejected).toEqual([
      [{ clientMessageId: "msg_fixed", reason: "turn_active", message: "busy" }],
      [{ clientMessageId: "mine", reason: "refused", message: "Internal error: model overloaded" }],
    ]);
    expect(t.client.ready).toBe(true);
  });

  it("reports a prompt's answer as a completed turn with its usage", async () => {
    const t = setup();
    await ready(t);
    t.client.sendPrompt("one");
    t.socket().answer("session/prompt", { stopReason: "refusal", usage: { totalTokens: 5, inputTokens: 2, outputTokens: 3 } });
    t.client.sendPrompt("two");
    t.socket().answer("session/prompt", { usage: { totalTokens: 1, inputTokens: 1, outputTokens: 0 } });
    expect(t.calls.onTurnEnded).toEqual([["refusal"], ["end_turn"]]);
    expect(t.client.state.cumulativeUsage).toEqual({ totalTokens: 6, inputTokens: 3, outputTokens: 3 });
  });

  it("checks preconditions and rolls a refused mode change back", async () => {
    const t = setup();
    await ready(t, { modes });
    expect(t.client.setMode("missing")).toBe(false);
    expect(t.client.setMode("plan")).toBe(true);
    expect(t.client.state.planMode).toEqual({ active: true, emulated: false });
    t.socket().fail("session/set_mode", -32602, "no");
    expect(t.client.state.modeState?.currentModeId).toBe("default");
    expect(t.client.state.planMode).toBeNull();
    expect(t.client.ready).toBe(true);
    expect([t.client.stopBackgroundTask("none"), t.client.setGoal("  "), t.client.withdrawQueuedPrompt("")]).toEqual([false, false, false]);
    expect([t.client.cancelTurn(), t.client.setGoal(" ship "), t.client.clearGoal(), t.client.sendTyping(true)]).toEqual([true, true, true, true]);
    expect(t.sent("_session/goal").map((message) => message.params)).toEqual([
      { sessionId: "sess-1", action: "set", objective: "ship" },
      { sessionId: "sess-1", action: "clear" },
    ]);
  });

  it("takes and releases control, and an observer cannot drive", async () => {
    const t = setup();
    await ready(t);
    expect(t.client.takeControl()).toBe(true);
    expect(t.sent("$/mzx/take_control")).toEqual([]);
    expect(t.client.releaseControl()).toBe(true);
    t.socket().answer("$/mzx/release_control", {});
    expect(t.client.attachmentRole).toBe("observer");
    expect([t.client.sendPrompt("x"), t.client.cancelTurn(), t.client.respondPermission(1, { outcome: "cancelled" })]).toEqual([false, false, false]);
    expect(t.client.takeControl()).toBe(true);
    t.socket().answer("$/mzx/take_control", {});
    expect(t.calls.onControllerChange?.slice(-2)).toEqual([
      [{ role: "observer", reason: "control_released", canTakeControl: true }],
      [{ role: "controller", reason: "control_transferred", canTakeControl: false }],
    ]);
  });

  it("keeps a slash effort change pending across a reconnect and hides the reply on the new socket", async () => {
    const t = setup();
    await ready(t, { availableCommands: [{ name: "effort" }] });
    expect(t.client.setEffort("high")).toBe(true);
    const effortRequest = t.sent("session/prompt")[0];
    t.socket().drop(1006);
    await vi.advanceTimersByTimeAsync(t.client.status.retryInMs ?? 0);
    t.socket().open();
    t.socket().authenticate({ head_seq: 0, session_active: true });
    t.socket().answer("$/mzx/resume", {});
    t.notify("$/mzx/resync", { snapshot: {} });
    expect(t.client.setEffort("low")).toBe(false);
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "Effort: high" } }));
    expect(t.calls.onMessageDelta).toBeUndefined();
    t.notify("$/mzx/turn_completed", { turnId: `turn-3:${String(effortRequest?.id)}` });
    expect(t.sent("$/mzx/effort").map((message) => message.params)).toEqual([{ sessionId: "sess-1", effortId: "high" }]);
    expect(t.client.state.effortState?.currentEffortId).toBe("high");
    t.notify("session/update", update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text: "shown" } }));
    expect(t.calls.onMessageDelta).toEqual([[{ role: "assistant", text: "shown" }]]);
  });
});

describe("the debug trace", () => {
  it("logs every frame with its direction and never the attach token", async () => {
    (globalThis as { __MZX_ACP_DEBUG__?: unknown }).__MZX_ACP_DEBUG__ = true;
    const lines: string[] = [];
    const debug = vi.spyOn(console, "debug").mockImplementation((...args: unknown[]) => lines.push(args.map(String).join(" ")));
    const t = setup();
    await ready(t);
    debug.mockRestore();
    expect(lines.some((line) => line.startsWith("[acp send]") && line.includes('"$/mzx/auth"') && line.includes('"jwt":"[redacted]"'))).toBe(true);
    expect(lines.some((line) => line.startsWith("[acp recv]"))).toBe(true);
    expect(lines.filter((line) => line.includes("secret-jwt-value"))).toEqual([]);
    expect(t.socket().sent[0]?.params).toMatchObject({ jwt: "secret-jwt-value" });
  });
});
