import { describe, expect, it } from "vitest";

import { BatchingQueue } from "./batching-queue.ts";
import { inputFirstGate, MAX_FLUSH_DEFERRALS, pageInputSignals, type InputSignals } from "./input-first.ts";

/** Signals the test sets, with the frames and tasks they queue run by hand. */
function scriptedSignals(pending: boolean[], awaiting: boolean[]) {
  const queued: { kind: "frame" | "task"; run: () => void }[] = [];
  const signals: InputSignals = {
    inputPending: () => pending.shift() ?? false,
    inputAwaitingFrame: () => awaiting.shift() ?? false,
    afterNextFrame: (run) => void queued.push({ kind: "frame", run }),
    nextTask: (run) => void queued.push({ kind: "task", run }),
  };
  const drain = () => {
    const kinds: string[] = [];
    for (let next = queued.shift(); next; next = queued.shift()) {
      kinds.push(next.kind);
      next.run();
    }
    return kinds;
  };
  return { signals, drain };
}

describe("input-first flush gate", () => {
  it.each([
    { case: "no input: at once", pending: [], awaiting: [], waits: [] },
    { case: "input the engine still holds: after it is dispatched", pending: [true, true], awaiting: [], waits: ["task", "task"] },
    { case: "an input not yet drawn: after its frame", pending: [], awaiting: [true], waits: ["frame"] },
    { case: "held input, then its frame", pending: [true], awaiting: [true], waits: ["task", "frame"] },
    {
      case: "typing that never stops: after a bounded number of waits",
      pending: [],
      awaiting: Array.from({ length: 20 }, () => true),
      waits: Array.from({ length: MAX_FLUSH_DEFERRALS }, () => "frame"),
    },
  ])("flushes $case", ({ pending, awaiting, waits }) => {
    const { signals, drain } = scriptedSignals([...pending], [...awaiting]);
    let flushed = 0;
    inputFirstGate(signals)(() => (flushed += 1));
    expect(flushed).toBe(waits.length === 0 ? 1 : 0);
    expect(drain()).toEqual(waits);
    expect(flushed).toBe(1);
  });

  it("holds a batch whose window ended until input has had its frame, and takes what arrived meanwhile", () => {
    const timers: (() => void)[] = [];
    const { signals, drain } = scriptedSignals([], [true]);
    const flushes: number[][] = [];
    const queue = new BatchingQueue<number>({
      flushMs: 50,
      scheduler: { setTimeout: (run) => timers.push(run), clearTimeout: () => {} },
      gate: inputFirstGate(signals),
      onFlush: (items) => flushes.push(items),
    });
    queue.push(1);
    timers.shift()!();
    expect(flushes).toEqual([]);
    queue.push(2);
    expect(drain()).toEqual(["frame"]);
    expect(flushes).toEqual([[1, 2]]);
    // The window the second push opened finds nothing left.
    timers.shift()!();
    expect(flushes).toEqual([[1, 2]]);
  });

  it("still flushes at once when asked directly, input or not", () => {
    const { signals } = scriptedSignals([true], [true]);
    const flushes: number[][] = [];
    const queue = new BatchingQueue<number>({ flushMs: 50, scheduler: { setTimeout: () => 0, clearTimeout: () => {} }, gate: inputFirstGate(signals), onFlush: (items) => flushes.push(items) });
    queue.push(1);
    queue.flush();
    expect(flushes).toEqual([[1]]);
  });
});

describe("the page's input signals", () => {
  it("count a key as waiting for its frame until the frame after it has been drawn", () => {
    const frames: (() => void)[] = [];
    const tasks: (() => void)[] = [];
    const target = new EventTarget() as EventTarget & Window;
    Object.assign(target, {
      navigator: {},
      requestAnimationFrame: (run: () => void) => frames.push(run),
      setTimeout: (run: () => void) => tasks.push(run),
    });
    const signals = pageInputSignals(target);
    expect(signals.inputAwaitingFrame()).toBe(false);
    target.dispatchEvent(new Event("keydown"));
    expect(signals.inputAwaitingFrame()).toBe(true);
    frames.shift()!();
    expect(signals.inputAwaitingFrame()).toBe(true);
    tasks.shift()!();
    expect(signals.inputAwaitingFrame()).toBe(false);
    expect(signals.inputPending()).toBe(false);
  });
});
