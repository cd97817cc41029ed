import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createCursorWriter, cursorKey, readCursor, writeCursor } from "./resume-cursor-store.ts";
import { memoryArea, refusingArea } from "./test-support/storage-areas.ts";

const binding = { runtimeSessionId: "s1", runtimeId: "rt1", threadId: "th1", assignmentGeneration: 2 };
const key = "mzx:acp-resume:r1:primary";

beforeEach(() => void vi.useFakeTimers({ now: 0 }));
afterEach(() => void vi.useRealTimers());

describe("readCursor", () => {
  it.each([
    ["a whole cursor", { ...binding, lastSequence: 7 }, { ...binding, lastSequence: 7 }],
    ["sequence 0 without a runtime session", { runtimeId: "rt1", threadId: "th1", assignmentGeneration: 1, lastSequence: 0, runtimeSessionId: "" }, { runtimeId: "rt1", threadId: "th1", assignmentGeneration: 1, lastSequence: 0 }],
    ["generation 0", { ...binding, assignmentGeneration: 0, lastSequence: 1 }, undefined],
    ["a fractional sequence", { ...binding, lastSequence: 1.5 }, undefined],
    ["a negative sequence", { ...binding, lastSequence: -1 }, undefined],
    ["an empty runtime", { ...binding, runtimeId: "", lastSequence: 1 }, undefined],
    ["a missing thread", { runtimeId: "rt1", assignmentGeneration: 1, lastSequence: 1 }, undefined],
    ["a list", [1], undefined],
  ])("reads %s", (_name, stored, expected) => {
    const storage = memoryArea({ [key]: JSON.stringify(stored) });
    expect(readCursor("r1", "", storage)).toEqual(expected);
  });

  it("reads nothing from unparsable, missing or refusing storage", () => {
    expect(readCursor("r1", "", memoryArea({ [key]: "{not json" }))).toBeUndefined();
    expect(readCursor("r1", "", null)).toBeUndefined();
    expect(readCursor("r1", "", refusingArea())).toBeUndefined();
  });

  it("keys the cursor by run and thread", () => {
    expect(cursorKey("r1", "")).toBe(key);
    expect(cursorKey("r1", "t9")).toBe("mzx:acp-resume:r1:t9");
  });
});

describe("writeCursor", () => {
  it("stores the binding's resume fields and skips invalid sequences and refused storage", () => {
    const storage = memoryArea();
    writeCursor("r1", "t9", { ...binding, attachSessionId: "a1" } as typeof binding, 4, storage);
    expect(JSON.parse(storage.items.get("mzx:acp-resume:r1:t9") ?? "")).toEqual({ ...binding, lastSequence: 4 });
    writeCursor("r1", "t9", binding, -2, storage);
    writeCursor("r1", "t9", binding, Number.NaN, storage);
    expect(readCursor("r1", "t9", storage)?.lastSequence).toBe(4);
    expect(() => writeCursor("r1", "t9", binding, 5, refusingArea())).not.toThrow();
  });
});

describe("createCursorWriter", () => {
  function writer() {
    const storage = memoryArea();
    const writes: string[] = [];
    const setItem = storage.setItem;
    storage.setItem = (k, v) => {
      writes.push(v);
      setItem(k, v);
    };
    return { storage, writes, cursor: createCursorWriter({ runId: "r1", threadId: "", storage }) };
  }

  it("writes the latest value once per second", () => {
    const { writes, cursor } = writer();
    cursor.update(binding, 1);
    vi.advanceTimersByTime(500);
    cursor.update(binding, 2);
    cursor.update(binding, 3);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(500);
    expect(writes.map((w) => JSON.parse(w).lastSequence)).toEqual([3]);
    cursor.update(binding, 4);
    vi.advanceTimersByTime(999);
    expect(writes.length).toBe(1);
    vi.advanceTimersByTime(1);
    expect(writes.map((w) => JSON.parse(w).lastSequence)).toEqual([3, 4]);
  });

  it("skips a value equal to the last one written, but writes a new binding at the same sequence", () => {
    const { storage, writes, cursor } = writer();
    cursor.update(binding, 5);
    cursor.flush();
    cursor.update(binding, 5);
    vi.advanceTimersByTime(1_000);
    expect(writes.length).toBe(1);
    const rebound = { ...binding, runtimeId: "rt2", assignmentGeneration: 3 };
    cursor.update(rebound, 5);
    vi.advanceTimersByTime(1_000);
    expect(readCursor("r1", "", storage)).toEqual({ ...rebound, lastSequence: 5 });
  });

  it("writes at once on flush, and flushes and forgets on dispose", () => {
    const { storage, writes, cursor } = writer();
    cursor.update(binding, 1);
    cursor.flush();
    expect(readCursor("r1", "", storage)?.lastSequence).toBe(1);
    cursor.update(binding, 2);
    cursor.dispose();
    expect(readCursor("r1", "", storage)?.lastSequence).toBe(2);
    cursor.update(binding, 3);
    vi.advanceTimersByTime(5_000);
    cursor.flush();
    expect(writes.length).toBe(2);
  });
});
