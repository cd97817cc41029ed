import { describe, expect, it } from "vitest";

import { createRunSignals } from "./run-signals.ts";

describe("run signals", () => {
  it("tells subscribers only when a value really changes", () => {
    const signals = createRunSignals("r1");
    let told = 0;
    const unsubscribe = signals.subscribe(() => (told += 1));
    const stop = () => true;
    const task = { name: "build", state: "running", canStop: true, subagent: false };
    const steps: [string, () => void, number][] = [
      ["usage", () => signals.sinks.onUsageChange({ used: 10, size: 100 }), 1],
      ["equal usage in a new object", () => signals.sinks.onUsageChange({ used: 10, size: 100 }), 1],
      ["a new percent", () => signals.sinks.onUsageChange({ used: 10, size: 100, percent: 10 }), 2],
      ["tasks", () => signals.sinks.onTasksChange({ todos: [], timing: {}, failed: false, stale: false, now: 1, background: [task], stop }), 3],
      ["the same tasks a second later", () => signals.sinks.onTasksChange({ todos: [], timing: {}, failed: false, stale: false, now: 2, background: [task], stop }), 3],
      ["a turn starting", () => signals.sinks.onTurnActiveChange(true), 4],
      ["still active", () => signals.sinks.onTurnActiveChange(true), 4],
      ["an equal empty subagent list", () => signals.sinks.onSubagentsChange([]), 4],
      ["the role", () => signals.sinks.onControllerRoleChange("observer"), 5],
      ["the same stop operation", () => signals.sinks.onStopTurnChange(null), 5],
      ["a title", () => signals.sinks.onTitleChange("Fix it"), 6],
    ];
    for (const [name, step, expected] of steps) {
      step();
      expect(told, name).toBe(expected);
    }
    expect(signals.get()).toMatchObject({ usage: { percent: 10 }, turnActive: true, controllerRole: "observer", title: "Fix it" });
    unsubscribe();
    signals.sinks.onTurnActiveChange(false);
    expect(told).toBe(6);
  });
});
