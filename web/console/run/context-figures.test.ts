import { describe, expect, it } from "vitest";

import { changesCardState, compactNumber, contextPercent, contextTone, elapsedText, fileCount, sandboxTone } from "./context-figures.ts";

describe("context figures", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1_000, "1K"],
    [1_250, "1.3K"],
    [128_000, "128K"],
    [999_999, "1000K"],
    [1_000_000, "1M"],
    [1_540_000, "1.5M"],
  ])("%d tokens read %s", (value, text) => {
    expect(compactNumber(value)).toBe(text);
  });

  it.each<[Parameters<typeof contextPercent>[0], number | null]>([
    [null, null],
    [{}, null],
    [{ used: 50_000, size: 200_000, percent: 90 }, 25],
    [{ used: 50_000, size: 0, percent: 42.6 }, 43],
    [{ percent: 130 }, 100],
    [{ percent: -4 }, 0],
    [{ used: 300, size: 200 }, 100],
    [{ percent: Number.NaN }, null],
  ])("usage %o is %s%%", (usage, percent) => {
    expect(contextPercent(usage)).toBe(percent);
  });

  it.each([
    [74, "default"],
    [75, "warning"],
    [89, "warning"],
    [90, "destructive"],
  ] as const)("%d%% is %s", (percent, tone) => {
    expect(contextTone(percent)).toBe(tone);
  });

  it.each([
    [0, "0s"],
    [59_999, "59s"],
    [60_000, "1m 00s"],
    [754_000, "12m 34s"],
    [3_600_000, "1h 00m"],
    [3_600_000 * 26 + 5 * 60_000, "26h 05m"],
    [-5, "0s"],
  ])("%d ms is %s", (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });

  it.each([
    ["running", "success"],
    ["starting", "warning"],
    ["stopping", "warning"],
    ["queued", "warning"],
    ["failed", "destructive"],
    ["stopped", "neutral"],
    ["something-new", "neutral"],
  ])("sandbox %s is %s", (status, tone) => {
    expect(sandboxTone(status)).toBe(tone);
  });
});

describe("the Changes card", () => {
  const some = { files: 2, additions: 5, deletions: 1 };
  const none = { files: 0, additions: 0, deletions: 0 };
  it.each<[string, Parameters<typeof changesCardState>[0], string]>([
    ["a live run", { finished: false, failed: false, exhausted: false, summary: null }, "Retained when the sandbox stops."],
    ["an ended run still polling", { finished: true, failed: false, exhausted: false, summary: null }, "Loading changes…"],
    ["an ended run with empty answers so far", { finished: true, failed: false, exhausted: false, summary: none }, "Loading changes…"],
    ["an ended run whose polling gave up", { finished: true, failed: false, exhausted: true, summary: none }, "No changes retained yet."],
    ["a failed load", { finished: true, failed: true, exhausted: false, summary: null }, "Couldn't load this session's changes."],
    ["retained files", { finished: true, failed: false, exhausted: false, summary: some }, "2 files"],
  ])("%s", (_name, input, expected) => {
    const state = changesCardState(input);
    expect(state.kind === "changes" ? fileCount(state.summary.files) : state.text).toBe(expected);
  });

  it("counts one file in the singular", () => {
    expect([fileCount(1), fileCount(0), fileCount(12)]).toEqual(["1 file", "0 files", "12 files"]);
  });
});
