import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { JOIN_LIMIT_BYTES, JOIN_WINDOW_MS, joinedReads } from "./terminal-sandbox";


const read = (size: number, fill: number) => Buffer.alloc(size, fill);

describe("joining a shell's reads", () => {
  let sent: Buffer[];
  let joiner: ReturnType<typeof joinedReads>;
  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    joiner = joinedReads((bytes) => sent.push(Buffer.from(bytes)), () => Date.now());
  });
  afterEach(() => vi.useRealTimers());

  it("sends output at a typing pace at once, even reads close together", () => {
    for (let key = 0; key < 20; key += 1) {
      joiner.read(read(1, key));
      expect(sent).toHaveLength(key + 1);
      vi.advanceTimersByTime(key % 2 === 0 ? 0 : 1);
    }
  });

  it("joins a flood once per window, in order, and sends what is held on flush", () => {
    for (let fill = 1; fill <= 6; fill += 1) joiner.read(read(8 * 1024, fill));
    // The flood mark goes at once; the rest waits for the window's end.
    expect(sent.map((bytes) => bytes.length)).toEqual([8192, 8192]);
    vi.advanceTimersByTime(JOIN_WINDOW_MS);
    expect(sent.map((bytes) => bytes.length)).toEqual([8192, 8192, 4 * 8192]);
    expect([...new Set(sent[2])]).toEqual([3, 4, 5, 6]);

    joiner.read(read(100, 7));
    expect(sent).toHaveLength(3);
    joiner.flush();
    expect(sent.at(-1)).toEqual(read(100, 7));
    vi.advanceTimersByTime(10 * JOIN_WINDOW_MS);
    expect(sent).toHaveLength(4);
  });

  it("keeps a flood joined from window to window, and a quiet window ends it", () => {
    for (let fill = 1; fill <= 3; fill += 1) joiner.read(read(8 * 1024, fill));
    expect(sent).toHaveLength(2);
    for (let window = 0; window < 3; window += 1) {
      vi.advanceTimersByTime(JOIN_WINDOW_MS);
      // Reads of the next window wait too, even before the flood mark is reached again.
      joiner.read(read(4 * 1024, 10 + window));
      joiner.read(read(4 * 1024, 20 + window));
      expect(sent).toHaveLength(3 + window);
    }
    vi.advanceTimersByTime(JOIN_WINDOW_MS);
    expect(sent.map((bytes) => bytes.length)).toEqual([8192, 8192, 8192, 8192, 8192, 8192]);
    expect([...new Set(sent[5])]).toEqual([12, 22]);
    vi.advanceTimersByTime(JOIN_WINDOW_MS);
    joiner.read(read(1, 30));
    expect(sent.at(-1)).toEqual(read(1, 30));
  });

  it("sends a held flood at once when it reaches the limit", () => {
    joiner.read(read(16 * 1024, 1));
    for (let fill = 2; sent.length < 2; fill += 1) joiner.read(read(4 * 1024, fill));
    expect(sent[1]?.length).toBe(JOIN_LIMIT_BYTES);
  });
});
