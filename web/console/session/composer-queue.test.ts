import { createMessageQueue, type AppendMessage, type MessageQueueController } from "@assistant-ui/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAcpClientState, type AcpClientState } from "../chat/acp-client-options.ts";
import { startController, type ControllerHarness } from "./test-support/controller-harness.ts";

beforeEach(() => void vi.useFakeTimers({ now: Date.UTC(2026, 0, 1) }));
afterEach(() => void vi.useRealTimers());

function message(text: string): AppendMessage {
  return { role: "user", content: [{ type: "text", text }], parentId: null, sourceId: null, runConfig: undefined, createdAt: new Date(), metadata: { custom: {} }, attachments: [], status: undefined } as unknown as AppendMessage;
}

function withQueue(): { h: ControllerHarness; queue: MessageQueueController } {
  const h = startController();
  h.connection.phase("ready");
  const queue = createMessageQueue(h.controller.queueDriver);
  h.controller.attachComposerQueue(queue);
  return { h, queue };
}

async function startTurn(h: ControllerHarness): Promise<void> {
  h.connection.callbacks.onMessageDelta?.({ role: "assistant", text: "busy" });
  await vi.advanceTimersByTimeAsync(50);
}

async function endTurn(h: ControllerHarness): Promise<void> {
  h.connection.callbacks.onTurnEnded?.("end_turn");
  await vi.advanceTimersByTimeAsync(50);
}

describe("SessionController with the library's message queue", () => {
  it("holds prompts during a turn and releases one per turn end, as prompts", async () => {
    const { h, queue } = withQueue();
    await startTurn(h);
    queue.adapter.enqueue(message("first"));
    queue.adapter.enqueue(message("second"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.submits).toEqual([]);
    expect(queue.adapter.items.map((item) => item.prompt)).toEqual(["first", "second"]);
    await endTurn(h);
    expect(h.submits.map((s) => [s.prompt, s.kind])).toEqual([["first", undefined]]);
    await endTurn(h);
    expect(h.submits.map((s) => s.prompt)).toEqual(["first", "second"]);
  });

  it("sends a steer item at once as an interrupt", async () => {
    const { h, queue } = withQueue();
    await startTurn(h);
    queue.adapter.steer(message("now"));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.submits.map((s) => [s.prompt, s.kind, s.interruptActiveTurn])).toEqual([["now", "interrupt", true]]);
  });

  it("pauses after a stop until the user resumes the queue", async () => {
    const { h, queue } = withQueue();
    await startTurn(h);
    queue.adapter.enqueue(message("after stop"));
    expect(h.controller.stopTurn()).toBe(true);
    await endTurn(h);
    expect(h.submits).toEqual([]);
    expect(h.controller.getSnapshot().queuePaused).toBe(true);
    h.controller.resumeQueue();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.submits.map((s) => s.prompt)).toEqual(["after stop"]);
    expect(h.controller.getSnapshot().queuePaused).toBe(false);
  });

  it("drains the queue into the control plane when durable delivery turns on", async () => {
    const { h, queue } = withQueue();
    await startTurn(h);
    queue.adapter.enqueue(message("a"));
    queue.adapter.enqueue(message("b"));
    h.submitAnswers.push({ status: "ok", action: { id: "x1", status: "pending" } }, { status: "ok", action: { id: "x2", status: "pending" } });
    h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, midTurnDelivery: "next_step" } as AcpClientState);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.submits.map((s) => s.prompt)).toEqual(["a", "b"]);
    expect(queue.adapter.items).toEqual([]);
  });

  it("moves an item within its lane", async () => {
    const { h, queue } = withQueue();
    await startTurn(h);
    for (const text of ["a", "b", "c"]) queue.adapter.enqueue(message(text));
    const [a, , c] = queue.adapter.items;
    h.controller.moveQueued(c?.id ?? "", "earlier");
    h.controller.moveQueued(a?.id ?? "", "later");
    h.controller.moveQueued(a?.id ?? "", "later");
    expect(queue.adapter.items.map((item) => item.prompt)).toEqual(["c", "b", "a"]);
  });
});
