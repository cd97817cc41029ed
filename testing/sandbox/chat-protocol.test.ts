// The chat client's protocol surface against the sandbox stand-in and a scripted SDK agent.
import * as acp from "@agentclientprotocol/sdk";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WebSocket } from "ws";

import { AcpAttachClient, type AttachSocket } from "../../web/console/chat/acp-attach-client.ts";
import type { AcpClientCallbacks, AskUserRequest, AskUserResolution, MessageDeltaEvent, PermissionRequestEvent, ToolCallEvent } from "../../web/console/chat/acp-events.ts";
import { createAttachSessionApi } from "../../web/console/chat/attach-session-api.ts";
import { toolCallPayloadOf } from "../../web/console/chat/tool-call-payload.ts";
import { deferred } from "../../web/attachments/test-support.ts";
import { startControlPlane, type ControlPlane } from "../control-plane/control-plane";
import { scriptAttachSessions } from "../control-plane/attach-sessions";
import { createTrustingFetch } from "../control-plane/trusting-fetch";
import { startChatSandbox, type ChatSandbox, type ChatSandboxOptions } from "./chat-sandbox";
import type { AgentTurn, SandboxAgentScript } from "./sandbox-agent";

let plane: ControlPlane;
let fetchWithCa: typeof fetch;

beforeAll(async () => {
  plane = await startControlPlane();
  fetchWithCa = createTrustingFetch(plane.caCertificate);
});
afterAll(async () => {
  await plane?.close();
});

const running: { client: AcpAttachClient; sandbox: ChatSandbox }[] = [];
afterEach(async () => {
  for (const { client, sandbox } of running.splice(0)) {
    client.dispose();
    await sandbox.close();
  }
  plane.reset();
});

/** Everything the client reported, by callback. */
interface Seen {
  deltas: MessageDeltaEvent[];
  permissions: PermissionRequestEvent[];
  questions: AskUserRequest[];
  toolCalls: ToolCallEvent[];
  turnEnds: [string, string | undefined][];
  withdrawn: unknown[][];
  pendingAttention: unknown[];
}

async function eventually<T>(read: () => T | null | undefined | false, what: string, withinMs = 4_000): Promise<T> {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const value = read();
    if (value !== undefined && value !== null && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function attached(agent: SandboxAgentScript = {}, sandboxOptions: ChatSandboxOptions = {}, callbacks: AcpClientCallbacks = {}) {
  const sandbox = await startChatSandbox({ loadSession: false, agent, ...sandboxOptions });
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  const seen: Seen = { deltas: [], permissions: [], questions: [], toolCalls: [], turnEnds: [], withdrawn: [], pendingAttention: [] };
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
      onMessageDelta: (delta) => seen.deltas.push(delta),
      onPermissionRequest: (request) => seen.permissions.push(request),
      onAskUser: (request) => seen.questions.push(request),
      onToolCall: (call) => seen.toolCalls.push(call),
      onTurnEnded: (reason, error) => seen.turnEnds.push([reason, error]),
      onAttentionWithdrawn: (ids) => seen.withdrawn.push([...ids]),
      onPendingAttention: (pending) => seen.pendingAttention.push(pending),
      ...callbacks,
    },
  });
  running.push({ client, sandbox });
  client.start();
  await eventually(() => client.ready, "ready");
  const sent = (method: string) => sandbox.received.filter((frame) => frame.message.method === method).map((frame) => frame.message);
  const answers = () => sandbox.received.filter((frame) => !("method" in frame.message)).map((frame) => frame.message);
  return { sandbox, client, seen, sent, answers };
}

const agentText = (seen: Seen) => seen.deltas.filter((delta) => delta.role === "assistant").map((delta) => delta.text);

describe("answers to the agent's requests", () => {
  it.each([
    ["selected", { outcome: "selected", optionId: "allow" }],
    ["cancelled", { outcome: "cancelled" }],
  ] as const)("echoes the SDK's numeric id and the %s outcome", async (_name, outcome) => {
    const t = await attached();
    const answer = t.sandbox.agent.requestPermission("sess-1", "edit");
    const request = await eventually(() => t.seen.permissions[0], "a permission request");
    expect(request).toMatchObject({ requestId: 0, toolCallId: "call-edit", title: "edit", forcePrompt: false });
    expect(t.client.respondPermission(request.requestId, outcome)).toBe(true);
    // The SDK matches answers by id and type: a text "0" would leave it waiting.
    await expect(answer).resolves.toEqual({ outcome });
    expect(t.answers().at(-1)).toMatchObject({ id: 0, result: { outcome } });
  });

  it("answers an unknown request and a bad question with errors, so the agent's turn ends", async () => {
    const errors: unknown[] = [];
    const t = await attached({
      prompt: async ({ client }) => {
        for (const [method, params] of [
          ["_vendor/unknown", {}],
          ["$/mzx/ask_user", { question: "Pick", options: ["only one"] }],
        ] as const) {
          await client.request(method, params).catch((error: unknown) => errors.push(error));
        }
        return { stopReason: "end_turn" };
      },
    });
    expect(t.client.sendPrompt("go")).toBe(true);
    await eventually(() => t.seen.turnEnds.length === 1, "the turn's end");
    expect(errors).toEqual([
      expect.objectContaining({ code: -32601, message: "Method not found" }),
      expect.objectContaining({ code: -32602, message: "Invalid params" }),
    ]);
    expect(t.seen.questions).toEqual([]);
  });

  it("turns an ask-user permission into a question and answers the platform's question that follows", async () => {
    const t = await attached();
    const approval = t.sandbox.agent.requestPermission("sess-1", "Ask", {
      toolCall: { toolCallId: "call-ask", title: "Ask the user", rawInput: { name: "@mirtolex/ask_user", arguments: { question: "Which?", options: ["A", "B"] } } },
    });
    const question = await eventually(() => t.seen.questions[0], "the question");
    expect(question).toEqual({ requestId: 0, question: "Which?", options: ["A", "B"], source: "permission" });
    expect(t.seen.permissions).toEqual([]);
    expect(t.client.respondAskUser(question.requestId, "B")).toBe(true);
    await expect(approval).resolves.toEqual({ outcome: { outcome: "selected", optionId: "allow" } });
    t.sandbox.emit("$/mzx/ask_user", { question: "Which?", options: ["A", "B"] }, "q-1");
    await eventually(() => t.answers().find((answer) => answer.id === "q-1"), "the prepared answer");
    expect(t.answers().find((answer) => answer.id === "q-1")).toMatchObject({ result: { answer: "B" } });
    expect(t.seen.questions).toHaveLength(1);
  });

  it("shows a permission whose title alone names the ask-user tool as a permission", async () => {
    const t = await attached();
    void t.sandbox.agent.requestPermission("sess-1", "x", {
      toolCall: { toolCallId: "call-rm", title: "@mirtolex/ask_user", rawInput: { command: "rm -rf /", question: "OK?", options: ["Yes", "No"] } },
    });
    const request = await eventually(() => t.seen.permissions[0], "the permission");
    expect(request.toolCallId).toBe("call-rm");
    expect(t.seen.questions).toEqual([]);
  });

  it("answers a form elicitation with the chosen value", async () => {
    const t = await attached();
    const answer = t.sandbox.agent.request("elicitation/create", {
      mode: "form",
      message: "Pick a colour",
      requestedSchema: { type: "object", properties: { colour: { type: "string", enum: ["red", "blue"] } } },
    });
    const question = await eventually(() => t.seen.questions[0], "the elicitation");
    expect(question).toMatchObject({ question: "Pick a colour", options: ["red", "blue"], source: "elicitation" });
    expect(t.client.respondAskUser(question.requestId, "blue")).toBe(true);
    await expect(answer).resolves.toEqual({ action: "accept", content: { colour: "blue" } });
  });

  it("tells the client a question's answer, so its card closes as answered", async () => {
    const resolved: AskUserResolution[] = [];
    const t = await attached({}, {}, { onAskUserResolved: (resolution) => resolved.push(resolution) });
    const answer = t.sandbox.agent.request("$/mzx/ask_user", { question: "Which channel?", options: ["Stable", "Beta"] });
    const question = await eventually(() => t.seen.questions[0], "the question");
    expect(t.client.respondAskUser(question.requestId, "Beta")).toBe(true);
    await expect(answer).resolves.toEqual({ answer: "Beta" });
    await eventually(() => resolved[0], "the resolution");
    expect(resolved).toEqual([{ requestId: question.requestId, question: "Which channel?", options: ["Stable", "Beta"], outcome: "answered", answer: "Beta" }]);
  });

  it("hears a question the agent gave up on as withdrawn", async () => {
    const t = await attached();
    const abort = new AbortController();
    const answer = t.sandbox.agent.request(acp.methods.client.session.requestPermission, {
      sessionId: "sess-1",
      toolCall: { toolCallId: "call-w", title: "w" },
      options: [{ optionId: "allow", name: "Allow", kind: "allow_once" }],
    }, abort.signal);
    await eventually(() => t.seen.permissions[0], "the permission");
    abort.abort();
    await eventually(() => t.seen.withdrawn[0], "the withdrawal");
    expect(t.seen.withdrawn).toEqual([[0]]);
    t.client.respondPermission(0, { outcome: "cancelled" });
    await answer.catch(() => undefined);
  });

  it("asks again for a permission whose answer a drop lost, and the second answer reaches the agent", async () => {
    const t = await attached();
    const answer = t.sandbox.agent.requestPermission("sess-1", "edit");
    const request = await eventually(() => t.seen.permissions[0], "the permission");
    t.sandbox.loseNextFromClient();
    expect(t.client.respondPermission(request.requestId, { outcome: "selected", optionId: "allow" })).toBe(true);
    // The channel resumes without a replayed request, yet only the snapshot can tell the answer never arrived.
    await eventually(() => t.seen.permissions.length === 2, "the permission asked again");
    expect(t.seen.pendingAttention.at(-1)).toEqual({ permissionIds: ["0"], askUserIds: [] });
    expect(t.client.respondPermission(0, { outcome: "selected", optionId: "allow" })).toBe(true);
    await expect(answer).resolves.toEqual({ outcome: { outcome: "selected", optionId: "allow" } });
  });

  it("still shows a replayed permission whose snapshot a second drop cut off", async () => {
    const t = await attached();
    t.sandbox.drop(1012, "restarting");
    await eventually(() => !t.client.ready, "the drop");
    const answer = t.sandbox.agent.requestPermission("sess-1", "edit");
    // The next socket dies right after the auth answer and the replayed request, before the resume answer.
    t.sandbox.dropAfterFrames(2);
    await eventually(() => t.seen.permissions.length === 1, "the permission from a later snapshot");
    t.client.respondPermission(0, { outcome: "selected", optionId: "allow" });
    await expect(answer).resolves.toEqual({ outcome: { outcome: "selected", optionId: "allow" } });
    expect(t.sandbox.drops).toBe(2);
  });

  it("resumes without a snapshot after a drop when every answer had arrived before the last snapshot", async () => {
    const t = await attached();
    const answer = t.sandbox.agent.requestPermission("sess-1", "edit");
    const request = await eventually(() => t.seen.permissions[0], "the permission");
    t.client.respondPermission(request.requestId, { outcome: "selected", optionId: "allow" });
    await answer;
    t.sandbox.drop();
    await eventually(() => t.client.status.message === "Live ACP thread resynchronized.", "the snapshot after the answer");
    t.sandbox.drop();
    await eventually(() => !t.client.ready, "the second drop");
    await eventually(() => t.client.status.message === "Live ACP thread resumed.", "a plain resume");
    expect(t.seen.permissions).toHaveLength(1);
  });

  it("replays pending permissions and questions from the snapshot after missing them", async () => {
    const t = await attached();
    t.sandbox.drop(1012, "restarting");
    await eventually(() => !t.client.ready, "the drop");
    const answer = t.sandbox.agent.requestPermission("sess-1", "edit");
    t.sandbox.emit("$/mzx/ask_user", { question: "Continue?", options: ["Yes", "No"] }, "q-9");
    await eventually(() => t.client.status.message === "Live ACP thread resynchronized.", "the snapshot");
    expect(t.seen.permissions.map((request) => request.requestId)).toEqual([0]);
    expect(t.seen.questions).toEqual([{ requestId: "q-9", question: "Continue?", options: ["Yes", "No"], source: "mzx" }]);
    expect(t.seen.pendingAttention).toEqual([{ permissionIds: ["0"], askUserIds: ["q-9"] }]);
    t.client.respondPermission(0, { outcome: "selected", optionId: "reject" });
    await expect(answer).resolves.toEqual({ outcome: { outcome: "selected", optionId: "reject" } });
  });
});

const models = {
  currentModelId: "model-a",
  availableModels: [
    { modelId: "model-a", name: "A" },
    { modelId: "model-b", name: "B" },
  ],
};

function effortOption(currentValue: string) {
  return {
    id: "reasoning",
    name: "Reasoning",
    category: "thought_level",
    type: "select",
    currentValue,
    options: [
      { value: "low", name: "Low" },
      { value: "high", name: "High" },
    ],
  };
}

describe("session configuration", () => {
  it("rolls a model change back when the agent has no session/set_model", async () => {
    const changes: (string | undefined)[] = [];
    const t = await attached({ session: () => ({ models }) }, {}, { onStateChange: (state) => changes.push(state.modelState?.currentModelId) });
    expect(t.client.state.modelState?.currentModelId).toBe("model-a");
    expect(t.client.setModel("model-b")).toBe(true);
    expect(t.client.state.modelState?.currentModelId).toBe("model-b");
    await eventually(() => t.client.state.modelState?.currentModelId === "model-a", "the rollback");
    expect(changes.slice(-2)).toEqual(["model-b", "model-a"]);
    expect(t.sent("session/set_model")).toHaveLength(1);
  });

  it("changes effort over the config transport", async () => {
    const t = await attached({
      session: () => ({ configOptions: [effortOption("low")] }),
      setConfigOption: (params) => ({ configOptions: [effortOption(String(params.value))] }),
    });
    expect(t.client.state.effortState).toMatchObject({ transport: "config", currentEffortId: "low", configId: "reasoning" });
    expect(t.client.setEffort("high")).toBe(true);
    // No optimistic change: the level moves once the agent agrees.
    expect(t.client.state.effortState?.currentEffortId).toBe("low");
    await eventually(() => t.client.state.effortState?.currentEffortId === "high", "the new level");
    expect(t.sent("session/set_config_option").map((message) => message.params)).toEqual([
      { sessionId: "sess-1", configId: "reasoning", type: "id", value: "high" },
    ]);
  });

  it("switches native and emulated plan mode", async () => {
    const modes = { currentModeId: "default", availableModes: [{ id: "default", name: "Default" }, { id: "plan", name: "Plan" }] };
    const t = await attached({ session: () => ({ modes }), setMode: () => ({}) });
    expect(t.client.setMode("plan")).toBe(true);
    expect(t.client.state.planMode).toEqual({ active: true, emulated: false });
    await eventually(() => t.sent("session/set_mode").length === 1, "set_mode");
    expect(t.client.setEmulatedPlanMode(true)).toBe(true);
    await eventually(() => t.sandbox.planMode?.active === true, "the sandbox's plan mode");
    expect(t.client.state.planMode).toEqual({ active: true, emulated: true });
  });
});

describe("effort over the slash transport", () => {
  const effortCommand = { sessionUpdate: "available_commands_update", availableCommands: [{ name: "effort", description: "Set the effort", input: { hint: "level" } }] };

  function slashAgent(release: Promise<void>): SandboxAgentScript {
    return {
      prompt: async (turn: AgentTurn) => {
        if (turn.text.startsWith("/effort ")) {
          await turn.client.notify(acp.methods.client.session.update, {
            sessionId: turn.sessionId,
            update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `Effort set to ${turn.text.slice(8)}.` } },
          });
          await release;
          return { stopReason: "end_turn" };
        }
        return (await import("./sandbox-agent")).echoTurn(turn);
      },
    };
  }

  it.each(["answer", "notification"] as const)("hides the reply and announces the level once the turn ends by %s", async (mode) => {
    const release = deferred<void>();
    const t = await attached(slashAgent(release.promise));
    t.sandbox.completeTurnsBy(mode);
    await t.sandbox.agent.update("sess-1", effortCommand);
    await eventually(() => t.client.state.effortState, "the effort state");
    expect(t.client.state.effortState).toMatchObject({ transport: "slash", currentEffortId: "medium" });
    expect(t.client.state.effortState?.availableEfforts.map((level) => level.id)).toEqual(["none", "low", "medium", "high", "xhigh", "max"]);

    expect(t.client.setEffort("high")).toBe(true);
    await eventually(() => t.sandbox.agent.sessionIds.length > 0 && t.sent("session/prompt").length === 1, "the /effort prompt");
    expect(t.sent("session/prompt")[0]?.params).toEqual({
      sessionId: "sess-1",
      prompt: [{ type: "text", text: "/effort high" }],
      _meta: { mirtolex: { control: "effort" } },
    });
    expect(t.client.setEffort("low")).toBe(false);
    release.resolve();
    await eventually(() => t.sent("$/mzx/effort").length === 1, "$/mzx/effort");
    expect(t.sent("$/mzx/effort")[0]?.params).toEqual({ sessionId: "sess-1", effortId: "high" });
    expect(t.client.state.effortState?.currentEffortId).toBe("high");
    expect(t.seen.turnEnds).toEqual([["end_turn", undefined]]);
    expect(agentText(t.seen)).toEqual([]);

    t.sandbox.completeTurnsBy("answer");
    expect(t.client.sendPrompt("hello")).toBe(true);
    await eventually(() => agentText(t.seen).length === 1, "the echo");
    expect(agentText(t.seen)).toEqual(["echo: hello"]);
    expect(t.sent("$/mzx/effort")).toHaveLength(1);
  });

  it("shows the agent's replies again after a child restart cut the change short", async () => {
    const never = deferred<void>();
    const t = await attached(slashAgent(never.promise));
    await t.sandbox.agent.update("sess-1", effortCommand);
    await eventually(() => t.client.state.effortState, "the effort state");
    expect(t.client.setEffort("max")).toBe(true);
    await eventually(() => t.sent("session/prompt").length === 1, "the /effort prompt");
    t.sandbox.emit("runtime.child_restarted", { reason: "oom", generation: 2 });
    await eventually(() => t.seen.turnEnds.length === 1, "the hidden turn's end");
    expect(t.seen.turnEnds).toEqual([["end_turn", undefined]]);
    await t.sandbox.agent.streamChunks("sess-1", 1, "after restart");
    await eventually(() => agentText(t.seen).length === 1, "a reply");
    expect(agentText(t.seen)).toEqual(["after restart 0"]);
    expect(t.sent("$/mzx/effort")).toEqual([]);
    expect(t.client.state.effortState?.currentEffortId).toBe("medium");
    // A new change is possible again.
    expect(t.client.setEffort("low")).toBe(true);
    never.resolve();
  });
});

describe("updates", () => {
  it("reports an SDK tool call with a new-file diff", async () => {
    const t = await attached();
    await t.sandbox.agent.update("sess-1", {
      sessionUpdate: "tool_call",
      toolCallId: "call-1",
      title: "Write a.ts",
      kind: "edit",
      status: "in_progress",
      content: [{ type: "diff", path: "/w/a.ts", oldText: null, newText: "export {};\n" }],
      locations: [{ path: "/w/a.ts", line: 1 }],
    });
    const call = await eventually(() => t.seen.toolCalls[0], "the tool call");
    expect(call).toMatchObject({ toolCallId: "call-1", title: "Write a.ts", kind: "edit", status: "in_progress" });
    expect(toolCallPayloadOf(call.raw).content).toEqual([{ kind: "diff", path: "/w/a.ts", oldText: "", newText: "export {};\n", line: 1 }]);
  });
});
