// Run actions through the control-plane stand-in into the sandbox stand-in's runtime: prompts
// reach the agent once, wait in the runtime's queue while a turn runs, and can be withdrawn.
import { Code, ConnectError, createClient } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-node";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WebSocket } from "ws";

import { RunActionKind, RunActionStatus, RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import { MessageAuthor, ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb";
import { AcpAttachClient, type AttachSocket } from "../../web/console/chat/acp-attach-client.ts";
import { createAttachSessionApi } from "../../web/console/chat/attach-session-api.ts";
import { scriptAttachSessions } from "../control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../control-plane/control-plane";
import { scriptRunActions, type RunActionScript } from "../control-plane/run-actions";
import { scriptThreadHistory } from "../control-plane/thread-history";
import { createTrustingFetch } from "../control-plane/trusting-fetch";
import { startChatSandbox, type ChatSandbox } from "./chat-sandbox";
import { eventually } from "../eventually";

type Frame = Record<string, unknown> & { method?: string; params?: Record<string, unknown> };

let plane: ControlPlane;
beforeAll(async () => {
  plane = await startControlPlane();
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

async function attached() {
  const sandbox = await startChatSandbox({ loadSession: true });
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  const actions: RunActionScript = scriptRunActions(plane, { runtime: sandbox });
  scriptThreadHistory(plane, { turns: sandbox, runId: "run_1", threadId: "th_1" });
  const frames: Frame[] = [];
  let socket: WebSocket | undefined;
  let ready = false;
  const client = new AcpAttachClient({
    runId: "run_1",
    threadMode: "new",
    attachSessions: createAttachSessionApi({ fetch: createTrustingFetch(plane.caCertificate), baseUrl: plane.origin }),
    allowInsecureLocalhost: true,
    webSocketFactory: (url, subprotocol) => {
      socket = new WebSocket(url, subprotocol);
      socket.on("message", (data) => frames.push(JSON.parse(String(data)) as Frame));
      return socket as unknown as AttachSocket;
    },
    isOnline: true,
    callbacks: { onStatus: (status) => void (ready = status.phase === "ready") },
  });
  running.push({ client, sandbox });
  client.start();
  await eventually(() => ready, "the channel");
  const transport = createConnectTransport({ baseUrl: plane.origin, httpVersion: "1.1", useBinaryFormat: false, nodeOptions: { ca: plane.caCertificate } });
  const runs = createClient(RunService, transport);
  const threads = createClient(ThreadService, transport);
  const submit = (clientActionId: string, prompt: string, kind = RunActionKind.PROMPT) =>
    runs.submitRunAction({ runId: "run_1", threadId: "th_1", clientActionId, kind, prompt });
  const send = (message: Frame) => socket?.send(JSON.stringify({ jsonrpc: "2.0", ...message }));
  const framesOf = (method: string) => frames.filter((frame) => frame.method === method);
  return { sandbox, actions, frames, framesOf, submit, send, threads };
}

const queueStates = (frames: Frame[]) =>
  frames.map((frame) => ((frame.params?.prompts ?? []) as { text: string; state: string }[]).map((p) => `${p.text}:${p.state}`));

describe("run actions through the stand-ins", () => {
  it("delivers an idle-time prompt once, echoed with its action id, however often it is submitted", async () => {
    const t = await attached();
    const first = await t.submit("c-1", "hello");
    const again = await t.submit("c-1", "hello");
    expect(first.action).toMatchObject({ id: "act_0001", clientActionId: "c-1", status: RunActionStatus.DELIVERED });
    expect(again.action?.id).toBe("act_0001");
    await eventually(() => t.framesOf("$/mzx/turn_completed")[0], "the turn's end");
    expect(t.sandbox.agent.prompts).toEqual([{ sessionId: "sess-1", text: "hello" }]);
    const echo = t.framesOf("session/update").find((frame) => (frame.params?.update as Frame | undefined)?.sessionUpdate === "user_message_chunk");
    expect(echo?.params?.update).toMatchObject({ content: { text: "hello" }, _meta: { mirtolex: { actionId: "act_0001" } } });
    expect(t.framesOf("$/mzx/turn_completed")[0]?.params).toEqual({ stopReason: "end_turn", actionId: "act_0001" });
    expect(t.actions.submits).toBe(2);
  });

  it("queues a prompt sent during a turn and delivers it when the turn ends", async () => {
    const t = await attached();
    t.sandbox.agent.holdTurns(true);
    await t.submit("c-1", "first");
    const second = await t.submit("c-2", "second");
    expect(second.action?.status).toBe(RunActionStatus.PENDING);
    await eventually(() => t.sandbox.agent.heldTurns === 1 || undefined, "the held turn");
    expect(t.sandbox.agent.prompts.map((p) => p.text)).toEqual(["first"]);
    t.sandbox.agent.holdTurns(false);
    t.sandbox.agent.finishTurn();
    await eventually(() => t.framesOf("$/mzx/turn_completed")[1], "the second turn");
    expect(t.sandbox.agent.prompts.map((p) => p.text)).toEqual(["first", "second"]);
    expect(queueStates(t.framesOf("$/mzx/prompt_queue"))).toEqual([["second:queued"], ["second:delivered"]]);
    expect(t.sandbox.promptQueue).toEqual([]);
  });

  it("honours a withdraw of a queued prompt", async () => {
    const t = await attached();
    t.sandbox.agent.holdTurns(true);
    await t.submit("c-1", "first");
    const queued = await t.submit("c-2", "never mind");
    t.send({ method: "$/mzx/prompt_queue/withdraw", params: { actionId: queued.action?.id } });
    await eventually(() => t.framesOf("$/mzx/prompt_queue")[1], "the withdrawal");
    t.sandbox.agent.finishTurn();
    await eventually(() => t.framesOf("$/mzx/turn_completed")[0], "the turn's end");
    expect(queueStates(t.framesOf("$/mzx/prompt_queue"))).toEqual([["never mind:queued"], ["never mind:withdrawn"]]);
    expect(t.sandbox.agent.prompts.map((p) => p.text)).toEqual(["first"]);
  });

  it("answers as scripted: failed and unknown delivery, a thrown error, and a held answer that a repeat does not deliver again", async () => {
    const t = await attached();
    t.actions.answerNext("failed");
    t.actions.answerNext("delivery_unknown");
    t.actions.answerNext("throw");
    expect((await t.submit("c-1", "refused")).action?.status).toBe(RunActionStatus.FAILED);
    expect((await t.submit("c-2", "unsure")).action?.status).toBe(RunActionStatus.DELIVERY_UNKNOWN);
    await expect(t.submit("c-3", "broken")).rejects.toSatisfy((error) => ConnectError.from(error).code === Code.Unavailable);
    await eventually(() => t.framesOf("$/mzx/turn_completed")[0], "the unsure turn");
    t.actions.answerNext("hang");
    const held = t.submit("c-4", "slow answer");
    await eventually(() => t.framesOf("$/mzx/turn_completed")[1], "the held action's turn");
    t.actions.releaseHanging();
    expect((await held).action?.status).toBe(RunActionStatus.DELIVERED);
    expect((await t.submit("c-4", "slow answer")).action?.id).toBe((await held).action?.id);
    expect(t.sandbox.agent.prompts.map((p) => p.text)).toEqual(["unsure", "slow answer"]);
  });

  it("reports mid-turn delivery and the queue in snapshots, and keeps finished turns as thread history", async () => {
    const t = await attached();
    t.sandbox.agent.holdTurns(true);
    await t.submit("c-1", "busy");
    await t.submit("c-2", "waiting");
    t.send({ id: "resync-1", method: "$/mzx/resync", params: {} });
    const snapshot = await eventually(() => t.framesOf("$/mzx/resync")[0]?.params?.snapshot as Frame | undefined, "the snapshot");
    expect(snapshot).toMatchObject({ runtime: { state: "ready", midTurnDelivery: "next_step" }, queuedPrompts: [{ text: "waiting", state: "queued" }] });
    t.sandbox.agent.holdTurns(false);
    t.sandbox.agent.finishTurn();
    await eventually(() => t.framesOf("$/mzx/turn_completed")[1], "both turns");
    const { messages } = await t.threads.getThreadMessages({ threadId: "th_1" });
    expect(messages.map((m) => [m.author, m.blocks[0]?.block.value && "text" in m.blocks[0].block.value ? m.blocks[0].block.value.text : ""])).toEqual([
      [MessageAuthor.USER, "busy"],
      [MessageAuthor.AGENT, "echo: busy"],
      [MessageAuthor.USER, "waiting"],
      [MessageAuthor.AGENT, "echo: waiting"],
    ]);
  });
});
