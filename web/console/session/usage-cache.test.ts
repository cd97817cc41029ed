import { describe, expect, it } from "vitest";
import { initialAcpClientState } from "../chat/acp-client-options.ts";
import { memoryArea, refusingArea } from "./test-support/storage-areas.ts";
import { fillUsageGaps, hasUsage, readUsage, usageKey, writeUsage } from "./usage-cache.ts";

const usage = { used: 1_200, size: 200_000 };
const turn = { totalTokens: 30, inputTokens: 20, outputTokens: 10 };
const key = "mzx:acp-context:r1:primary";

describe("UsageCache", () => {
  it.each([
    ["all four figures", { usage, contextPercent: 1, lastTurnUsage: turn, cumulativeUsage: turn }, { usage, contextPercent: 1, lastTurnUsage: turn, cumulativeUsage: turn }],
    ["only a percent", { contextPercent: 0 }, { usage: null, contextPercent: 0, lastTurnUsage: null, cumulativeUsage: null }],
    ["a zero-size usage and a percent over 100", { usage: { used: 1, size: 0 }, contextPercent: 101 }, undefined],
    ["a negative usage with turn usage", { usage: { used: -1, size: 5 }, lastTurnUsage: turn }, undefined],
    ["turn usage without output tokens", { usage, lastTurnUsage: { totalTokens: 1, inputTokens: 1 } }, { usage, contextPercent: null, lastTurnUsage: null, cumulativeUsage: null }],
    ["text figures", { usage: { used: "1", size: "2" }, contextPercent: "5" }, undefined],
    ["a list", [usage], undefined],
  ])("reads %s", (_name, stored, expected) => {
    expect(readUsage("r1", "", memoryArea({ [key]: JSON.stringify(stored) }))).toEqual(expected);
  });

  it("reads nothing from unreadable, missing or refusing storage", () => {
    expect(readUsage("r1", "", memoryArea({ [key]: "[" }))).toBeUndefined();
    expect(readUsage("r1", "", null)).toBeUndefined();
    expect(readUsage("r1", "", refusingArea())).toBeUndefined();
  });

  it("writes only a state that has usage or a percent, under the thread's key", () => {
    const storage = memoryArea();
    writeUsage("r1", "t2", { ...initialAcpClientState, lastTurnUsage: turn }, storage);
    expect(storage.items.size).toBe(0);
    writeUsage("r1", "t2", { ...initialAcpClientState, contextPercent: 12, sessionTitle: "x" } as typeof initialAcpClientState, storage);
    expect(JSON.parse(storage.items.get(usageKey("r1", "t2")) ?? "")).toEqual({ usage: null, contextPercent: 12, lastTurnUsage: null, cumulativeUsage: null });
    expect(() => writeUsage("r1", "", { ...initialAcpClientState, usage }, refusingArea())).not.toThrow();
  });

  it("fills only the missing figures, and gives the same state back when none are missing", () => {
    const cached = { usage, contextPercent: 3, lastTurnUsage: turn, cumulativeUsage: null };
    const live = { ...initialAcpClientState, contextPercent: 40 };
    expect(fillUsageGaps(live, cached)).toEqual({ ...live, usage, lastTurnUsage: turn });
    const full = { ...initialAcpClientState, usage, contextPercent: 1, lastTurnUsage: turn };
    expect(fillUsageGaps(full, cached)).toBe(full);
    expect(fillUsageGaps(live, undefined)).toBe(live);
  });

  it.each([
    [{ usage: null, contextPercent: null }, false],
    [{ usage, contextPercent: null }, true],
    [{ usage: null, contextPercent: 0 }, true],
  ])("hasUsage(%o) is %s", (state, expected) => {
    expect(hasUsage(state)).toBe(expected);
  });
});
