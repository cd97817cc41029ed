import { describe, expect, it } from "vitest";

import { launchEffortStore } from "../launch/launch-effort-store.ts";
import { memoryArea } from "../session/test-support/storage-areas.ts";
import { LaunchEffortRunner } from "./launch-effort.ts";

const efforts = (current: string, ids = ["low", "medium", "high"]) => ({
  effortState: { transport: "config" as const, currentEffortId: current, availableEfforts: ids.map((id) => ({ id, name: id })) },
});

function setUp(stored: string | null, answer: boolean | void = true) {
  const area = memoryArea(stored === null ? {} : { "mirtolex:launch-effort:r1": stored });
  const applied: string[] = [];
  const runner = new LaunchEffortRunner("r1", launchEffortStore(area), (id) => {
    applied.push(id);
    return answer;
  });
  return { area, applied, runner };
}

describe("the launch effort", () => {
  it("is tried once per new combination, at most 3 times, then forgotten", () => {
    const { area, applied, runner } = setUp("high");
    const state = efforts("low");
    runner.observe({ chatState: state, phase: "ready", turnActive: false });
    runner.observe({ chatState: state, phase: "ready", turnActive: false });
    for (let round = 0; round < 4; round += 1) runner.observe({ chatState: efforts("low"), phase: "ready", turnActive: false });
    expect(applied).toEqual(["high", "high", "high"]);
    expect(area.items.size).toBe(0);
  });

  it("waits for offered efforts and for the turn to end; refusals do not count", () => {
    const { applied, runner, area } = setUp("high", false);
    runner.observe({ chatState: { effortState: null }, phase: "connecting", turnActive: false });
    runner.observe({ chatState: efforts("low"), phase: "ready", turnActive: true });
    expect(applied).toEqual([]);
    for (let round = 0; round < 5; round += 1) runner.observe({ chatState: efforts("low"), phase: "ready", turnActive: false });
    expect(applied).toHaveLength(5);
    expect(area.items.size).toBe(1);
  });

  it.each([
    ["already current", "high", efforts("high")],
    ["not offered", "max", efforts("low")],
    ["empty", "", efforts("low")],
  ])("is dropped without a call when %s", (_, stored, chatState) => {
    const { applied, runner, area } = setUp(stored);
    runner.observe({ chatState, phase: "ready", turnActive: false });
    expect(applied).toEqual([]);
    expect(area.items.size).toBe(0);
  });

  it("a manual pick cancels it", () => {
    const { applied, runner, area } = setUp("high");
    runner.cancel();
    runner.observe({ chatState: efforts("low"), phase: "ready", turnActive: false });
    expect(applied).toEqual([]);
    expect(area.items.size).toBe(0);
  });

  it("the store ignores a missing id or effort and tolerates a refusing storage", () => {
    const area = memoryArea();
    const store = launchEffortStore(area);
    store.put("", "high");
    store.put("r1", "");
    expect(area.items.size).toBe(0);
    store.put("r1", "high");
    expect(store.read("r1")).toBe("high");
    store.remove("r1");
    expect(store.read("r1")).toBe("");
    const refusing = launchEffortStore({ getItem: () => { throw new Error("no"); }, setItem: () => { throw new Error("no"); }, removeItem: () => { throw new Error("no"); } });
    expect(() => refusing.put("r1", "high")).not.toThrow();
    expect(refusing.read("r1")).toBe("");
  });
});
