import { describe, expect, it } from "vitest";

import { buildUnifiedPatch } from "./patch-builder.ts";
import { parsePatch } from "./patch-parser.ts";
import type { ReviewFile } from "./review-files.ts";
import {
  commentSnippet,
  commentTargetLabel,
  fileFingerprint,
  isLargeReview,
  nextUnviewedIndex,
  normalizedRange,
  readViewedMarks,
  viewedStorageKey,
  writeViewedMarks,
  type MarkStorage,
} from "./review-model.ts";
import { MemoryStorage, reviewFile, segment } from "./test-support/review-fixtures.ts";

const file = (overrides: Partial<ReviewFile> = {}): ReviewFile =>
  reviewFile("src/app.ts", { patch: segment("src/app.ts", "a\nb\nc\n", "a\nB\nc\n"), ...overrides });

describe("file fingerprints", () => {
  it("start with the path and stay the same for the same file", () => {
    expect(fileFingerprint(file())).toMatch(/^src\/app\.ts:[0-9a-z]+$/);
    expect(fileFingerprint(file())).toBe(fileFingerprint(file()));
  });

  it.each<[string, Partial<ReviewFile> & { revision?: string }]>([
    ["the diff changes", { patch: file().patch?.replace("+B", "+C") }],
    ["the counts change", { additions: 2 }],
    ["the kind changes", { changeType: "renamed" }],
    ["the previous path changes", { previousPath: "src/old.ts" }],
    ["it becomes binary", { isBinary: true }],
    ["the file is truncated", { diffTruncated: true }],
    ["the snapshot is truncated", { snapshotDiffTruncated: true }],
    ["a revision is given", { revision: "r2" }],
    ["the patch is unparsable", { patch: "not a patch" }],
  ])("change when %s", (_, change) => {
    expect(fileFingerprint({ ...file(), ...change })).not.toBe(fileFingerprint(file()));
  });
});

describe("viewed marks in storage", () => {
  it("keys by the id after a sessions segment, else unknown", () => {
    expect(viewedStorageKey("/org/sessions/s_42/review")).toBe("mirtolex:changes-viewed:s_42");
    expect(viewedStorageKey("/projects/p1/runs/r1")).toBe("mirtolex:changes-viewed:unknown");
    expect(viewedStorageKey("/sessions/")).toBe("mirtolex:changes-viewed:unknown");
  });

  it("survive a reload and are lost once the file's diff changes", () => {
    const storage = new MemoryStorage();
    const key = viewedStorageKey("/projects/p1/runs/r1");
    writeViewedMarks(storage, key, new Set([fileFingerprint(file())]));
    const reloaded = readViewedMarks(storage, key);
    expect(reloaded.has(fileFingerprint(file()))).toBe(true);
    expect(reloaded.has(fileFingerprint(file({ patch: file().patch?.replace("+B", "+D") })))).toBe(false);
  });

  it.each([
    ["not JSON", "{oops"],
    ["an object", '{"a":1}'],
    ["an array of numbers", "[1,2]"],
  ])("read %s as no marks", (_, stored) => {
    const storage = new MemoryStorage();
    storage.setItem("k", stored);
    expect(readViewedMarks(storage, "k").size).toBe(0);
  });

  it("ignore a storage that throws", () => {
    const failing: MarkStorage = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(readViewedMarks(failing, "k").size).toBe(0);
    expect(() => writeViewedMarks(failing, "k", new Set(["x"]))).not.toThrow();
  });
});

describe("review navigation", () => {
  it.each([
    [{ additions: 1_500, deletions: 501 }, true],
    [{ additions: 1_500, deletions: 500 }, false],
    [{ additions: 0, deletions: 2_001 }, true],
  ])("large mode for %j: %s", (totals, large) => {
    expect(isLargeReview(totals)).toBe(large);
  });

  it.each([
    // marked, current, next
    [[], 0, 1],
    [["b"], 0, 2],
    [["b", "c", "d"], 0, 0],
    [["a", "b"], 3, 2],
    [["a", "b", "c", "d"], 1, -1],
  ])("with %j marked and file %i current, next unviewed is %i", (marked, current, next) => {
    expect(nextUnviewedIndex(["a", "b", "c", "d"], current, new Set(marked))).toBe(next);
  });
});

describe("comment targets", () => {
  const patch = buildUnifiedPatch("f.txt", "l1\nl2\nl3\nl4\nl5\n", "l1\nL2\nl3\nl4\nnew\nl5\n", 10, 10);
  const diff = parsePatch(patch).files[0]!;

  it.each([
    ["an added line", { start: 11, side: "additions", end: 11 }, "L2"],
    ["a removed line", { start: 11, side: "deletions", end: 11 }, "l2"],
    ["a context line on the old side", { start: 12, side: "deletions", end: 12 }, "l3"],
    ["a range across both sides, in display order", { start: 11, side: "deletions", end: 12, endSide: "additions" }, "l2\nL2\nl3"],
    ["a range given backwards", { start: 14, side: "additions", end: 12 }, "l3\nl4\nnew"],
    ["the added side by default", { start: 11, end: 11 }, "L2"],
    ["a line outside the diff", { start: 90, end: 90 }, ""],
  ] as const)("snips %s", (_, range, snippet) => {
    expect(commentSnippet(diff, normalizedRange(range))).toBe(snippet);
  });

  it("labels one line and a range", () => {
    expect(commentTargetLabel("a.ts", normalizedRange({ start: 4, end: 4 }))).toBe("a.ts:4");
    expect(commentTargetLabel("a.ts", normalizedRange({ start: 9, end: 4 }))).toBe("a.ts:4-9");
  });
});
