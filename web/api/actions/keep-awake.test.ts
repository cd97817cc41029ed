import { describe, expect, it } from "vitest";

import { canKeepAwake, keepAwakeLabel, keptAwakeUntil } from "./keep-awake.ts";

describe("keep awake", () => {
  it.each([
    ["running", "running", true],
    ["queued", "running", true],
    ["starting", "running", true],
    ["stopping", "running", false],
    ["running", "stopped", false],
  ] as const)("%s, desired %s: %s", (status, desiredState, allowed) => {
    expect(canKeepAwake({ status, desiredState })).toBe(allowed);
  });

  const now = new Date(2026, 11, 15, 12, 0);
  it.each([
    [undefined, null],
    ["not a time", null],
    [new Date(2026, 11, 15, 11, 59).toISOString(), null],
    [now.toISOString(), null],
    [new Date(2026, 11, 15, 13, 0).toISOString(), new Date(2026, 11, 15, 13, 0)],
  ])("kept awake until %j", (text, until) => {
    expect(keptAwakeUntil(text, now)).toEqual(until);
  });

  it.each([
    [new Date(2026, 11, 15, 23, 30), "Awake until 23:30"],
    [new Date(2026, 11, 16, 0, 30), "Awake until tomorrow 00:30"],
  ])("label for %s", (until, label) => {
    const time = (date: Date) =>
      `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
    expect(keepAwakeLabel(until, now, time)).toBe(label);
  });
});
