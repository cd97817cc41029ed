import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BatchingQueue } from "./batching-queue.ts";

beforeEach(() => void vi.useFakeTimers({ now: 0 }));
afterEach(() => void vi.useRealTimers());

function queue() {
  const flushed: { at: number; items: number[] }[] = [];
  const batch = new BatchingQueue<number>({ flushMs: 50, onFlush: (items) => flushed.push({ at: Date.now(), items }) });
  return { batch, flushed };
}

describe("BatchingQueue", () => {
  it("runs the window from the first push, however many follow", () => {
    const { batch, flushed } = queue();
    batch.push(1);
    vi.advanceTimersByTime(30);
    batch.push(2);
    vi.advanceTimersByTime(19);
    batch.push(3);
    expect(batch.pending).toBe(3);
    vi.advanceTimersByTime(1);
    expect(flushed).toEqual([{ at: 50, items: [1, 2, 3] }]);
    batch.push(4);
    vi.advanceTimersByTime(50);
    expect(flushed[1]).toEqual({ at: 100, items: [4] });
  });

  it("flushes at once on demand and stops its timer; an empty flush hands nothing over", () => {
    const { batch, flushed } = queue();
    batch.flush();
    batch.push(1);
    batch.flush();
    vi.advanceTimersByTime(100);
    expect(flushed).toEqual([{ at: 0, items: [1] }]);
    expect(batch.pending).toBe(0);
  });

  it("hands over what it holds when disposed and ignores later pushes", () => {
    const { batch, flushed } = queue();
    batch.push(1);
    batch.dispose();
    batch.push(2);
    vi.advanceTimersByTime(100);
    expect(flushed).toEqual([{ at: 0, items: [1] }]);
    expect(batch.pending).toBe(0);
  });

  it("accepts a push made while it hands over a batch, in a batch of its own", () => {
    const flushed: number[][] = [];
    const batch: BatchingQueue<number> = new BatchingQueue<number>({
      flushMs: 50,
      onFlush: (items) => {
        flushed.push(items);
        if (items[0] === 1) batch.push(9);
      },
    });
    batch.push(1);
    vi.advanceTimersByTime(50);
    vi.advanceTimersByTime(50);
    expect(flushed).toEqual([[1], [9]]);
  });
});
