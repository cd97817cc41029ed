import { describe, expect, it } from "vitest";

import {
  clampPercent,
  compactNumber,
  contextNote,
  creditsOf,
  formatDuration,
  modelUsageOf,
  percentFull,
  rateLimitLine,
  tokensText,
  usagePercent,
  usageTone,
  validUsage,
} from "./usage-meters.ts";

describe("thresholds round first", () => {
  it.each([
    [74.4, 74, "normal", undefined],
    [74.5, 75, "warning", "Filling up"],
    [74.6, 75, "warning", "Filling up"],
    [89.4, 89, "warning", "Filling up"],
    [89.5, 90, "critical", "Close to the limit"],
    [100.4, 100, "critical", "Close to the limit"],
    [-3, 0, "normal", undefined],
    [Number.NaN, 0, "normal", undefined],
    [Number.POSITIVE_INFINITY, 0, "normal", undefined],
  ])("%s %% reads %s %%", (percent, rounded, tone, note) => {
    expect(clampPercent(percent)).toBe(rounded);
    expect(percentFull(percent)).toBe(`${rounded}% full`);
    expect(usageTone(percent)).toBe(tone);
    expect(contextNote(percent)).toBe(note);
  });
});

describe("usage figures", () => {
  it.each([
    ["tokens", { used: 150_000, size: 200_000 }, true, 75, "150K of 200K tokens"],
    ["a full window", { used: 200_000, size: 200_000 }, true, 100, "200K of 200K tokens"],
    ["used over size", { used: 210_000, size: 200_000, percent: 40 }, false, 40, undefined],
    ["a zero size", { used: 0, size: 0 }, false, undefined, undefined],
    ["fractions", { used: 1.5, size: 10 }, false, undefined, undefined],
    ["non-finite figures", { used: Number.NaN, size: Number.POSITIVE_INFINITY, percent: Number.NaN }, false, undefined, undefined],
    ["a percent out of range", { percent: 140 }, false, undefined, undefined],
    ["nothing", null, false, undefined, undefined],
  ])("%s", (_, usage, valid, percent, tokens) => {
    expect(validUsage(usage)).toBe(valid);
    expect(usagePercent(usage)).toBe(percent);
    expect(tokensText(usage)).toBe(tokens);
  });

  it.each([
    [999.994, "999.99"],
    [1_000, "1K"],
    [12_345, "12.3K"],
    [1_250_000, "1.3M"],
    [Number.NaN, "0"],
  ])("compactNumber(%s) is %j", (n, text) => {
    expect(compactNumber(n)).toBe(text);
  });
});

describe("formatDuration at the unit boundaries", () => {
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  it.each([
    [-5, "<1m"],
    [0, "<1m"],
    [minute - 1, "<1m"],
    [minute, "1m"],
    [hour - 1, "59m"],
    [hour, "1h"],
    [hour + 5 * minute, "1h 05m"],
    [90 * minute, "1h 30m"],
    [day - 1, "23h 59m"],
    [day, "1d"],
    [day + hour, "1d 1h"],
    [3 * day + 59 * minute, "3d"],
    [Number.NaN, "<1m"],
  ])("%s ms reads %j", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("rateLimitLine", () => {
  const now = 1_700_000_000_000;
  const inSeconds = (ms: number) => (now + ms) / 1_000;
  it.each([
    ["no rate limit", undefined, undefined],
    ["reset only, 90 minutes ahead", { status: "allowed", resetsAt: inSeconds(90 * 60_000) }, { label: "Plan limit", text: "resets in 1h 30m", tone: "normal" }],
    ["utilization only", { status: "allowed_warning", rateLimitType: "five_hour", utilization: 0.816 }, { label: "5-hour limit", text: "82% used", tone: "warning" }],
    [
      "both parts",
      { status: "allowed", rateLimitType: "seven_day_opus", utilization: 0.5, resetsAt: inSeconds(2 * 24 * 3_600_000) },
      { label: "Weekly Opus limit", text: "50% used · resets in 2d", tone: "normal" },
    ],
    ["rejected wins over utilization", { status: "rejected", rateLimitType: "overage", utilization: 0.4 }, { label: "Extra usage", text: "Reached", tone: "critical" }],
    ["a reset in the past is left out", { status: "allowed", utilization: 0.1, resetsAt: inSeconds(-60_000) }, { label: "Plan limit", text: "10% used", tone: "normal" }],
    ["a date text", { status: "allowed", resetsAt: new Date(now + 3 * 60_000).toISOString() }, { label: "Plan limit", text: "resets in 3m", tone: "normal" }],
    ["a numeric text is seconds", { status: "allowed", resetsAt: String(inSeconds(3 * 60_000)) }, { label: "Plan limit", text: "resets in 3m", tone: "normal" }],
    ["neither part", { status: "allowed", rateLimitType: "seven_day" }, undefined],
    ["an unparsable date and no utilization", { status: "allowed", resetsAt: "soon", utilization: Number.NaN }, undefined],
    ["an unknown type", { status: "allowed_warning", rateLimitType: "lunar", utilization: 0.9 }, { label: "Plan limit", text: "90% used", tone: "warning" }],
  ])("%s", (_, rateLimit, line) => {
    expect(rateLimitLine({ rateLimit: rateLimit as never }, now)).toEqual(line);
  });
});

describe("turn figures", () => {
  it("lists models only when they add to the turn's total", () => {
    const one = { model: "a", token_count: { totalTokens: 10 } };
    expect(modelUsageOf({ token_count: { totalTokens: 10 }, model_usage: [one] })).toBeUndefined();
    expect(modelUsageOf({ token_count: { totalTokens: 4 }, model_usage: [one] })).toEqual([{ model: "a", totalTokens: 10 }]);
    expect(modelUsageOf({ model_usage: [one, { model: "b", token_count: {} }, { model: "c", token_count: { totalTokens: 2 } }] })).toEqual([
      { model: "a", totalTokens: 10 },
      { model: "c", totalTokens: 2 },
    ]);
  });

  it("gives credits only when a turn or the session has them", () => {
    const usage = { totalTokens: 1, inputTokens: 1, outputTokens: 0 };
    expect(creditsOf(usage, usage)).toBeUndefined();
    expect(creditsOf({ ...usage, credits: 2, estimatedOutputTokens: 40 }, { ...usage, credits: Number.NaN })).toEqual({ turn: 2, estimatedTurnTokens: 40 });
  });
});
