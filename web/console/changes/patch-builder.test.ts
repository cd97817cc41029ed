import { readFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { fnv1a, textCacheKey } from "./fnv1a.ts";
import { buildUnifiedPatch } from "./patch-builder.ts";
import { parsePatch } from "./patch-parser.ts";
import { createGitFixture, type GitFixture } from "./test-support/git-fixture.ts";

const lines = (...items: string[]) => items.map((item) => `${item}\n`).join("");

describe("the patch builder, applied by git", () => {
  let repo: GitFixture;
  beforeAll(() => {
    repo = createGitFixture();
  });
  afterAll(() => repo.dispose());

  // The text sits at `firstLine` of the file, after firstLine - 1 lines that the patch never shows.
  const cases: { name: string; oldText: string; newText: string; firstLine: number; expected?: string }[] = [
    { name: "an edit in the middle", oldText: lines("a", "b", "c", "d", "e", "f", "g", "h", "i"), newText: lines("a", "b", "c", "d", "E", "f", "g", "h", "i"), firstLine: 1 },
    { name: "lines added at the start", oldText: lines("x", "y", "z"), newText: lines("new 1", "new 2", "x", "y", "z"), firstLine: 1 },
    { name: "lines added at the end", oldText: lines("x", "y", "z"), newText: lines("x", "y", "z", "tail"), firstLine: 1 },
    { name: "an empty old text", oldText: "", newText: lines("created", "file"), firstLine: 1 },
    { name: "an empty new text", oldText: lines("all", "gone"), newText: "", firstLine: 1 },
    { name: "texts without a final line feed", oldText: "one\ntwo", newText: "one\n2", firstLine: 1, expected: "one\n2\n" },
    { name: "an edit of a text at line 7", oldText: lines("p", "q", "r", "s"), newText: lines("p", "Q", "r", "s"), firstLine: 7 },
    { name: "lines added at the start of a text at line 5", oldText: lines("m", "n", "o"), newText: lines("head", "m", "n", "o"), firstLine: 5 },
    { name: "lines added at the end of a text at line 5", oldText: lines("m", "n", "o"), newText: lines("m", "n", "o", "end"), firstLine: 5 },
    { name: "a text at line 4 emptied", oldText: lines("m", "n"), newText: "", firstLine: 4 },
    { name: "a text added at line 4", oldText: "", newText: lines("m", "n"), firstLine: 4 },
  ];

  it.each(cases)("round-trips $name", ({ name, oldText, newText, firstLine, expected }) => {
    const path = `files/${name.replaceAll(" ", "-")}.txt`;
    const before = lines(...Array.from({ length: firstLine - 1 }, (_, index) => `above ${index + 1}`));
    // The builder ends both texts with a line feed; the file on disk is that text.
    repo.write(path, before + (oldText === "" || oldText.endsWith("\n") ? oldText : `${oldText}\n`));
    const patch = buildUnifiedPatch(path, oldText, newText, firstLine, firstLine);
    repo.write("change.patch", patch);
    repo.git("apply", "--whitespace=nowarn", "change.patch");
    expect(readFileSync(join(repo.root, path), "utf8")).toBe(before + (expected ?? newText));
  });

  it("writes the headers and hunk ranges git expects", () => {
    expect(buildUnifiedPatch("src/a.ts", lines("a", "b"), lines("a", "c"), 10, 12)).toBe(
      ["--- a/src/a.ts", "+++ b/src/a.ts", "@@ -10,2 +12,2 @@", " a", "-b", "+c", ""].join("\n"),
    );
  });
});

describe("PatchParser", () => {
  const patch = buildUnifiedPatch("a.txt", lines("one"), lines("two"));

  it.each([
    ["a blank patch", "  \n\t", "empty-patch", "The patch is empty."],
    ["a text without a file header", "just some words\nand more", "no-files", "The patch did not contain a renderable file diff."],
    ["a hunk whose counts do not match its lines", "--- a/x\n+++ b/x\n@@ -1,3 +1 @@\n-a\n+b\n", "parse-error", "parsePatchContent: hunk line count mismatch"],
  ])("refuses %s", (_, text, reason, message) => {
    const result = parsePatch(text);
    expect(result).toMatchObject({ ok: false, files: [], fallback: { reason, message, rawPatch: text } });
  });

  it("gives every file of a parsed patch, cached under the name and the text's digest", () => {
    const two = `${patch}${buildUnifiedPatch("b.txt", lines("x"), lines("y"))}`;
    const result = parsePatch(two, "tool-card");
    expect(result.ok).toBe(true);
    expect(result.fallback).toBeNull();
    expect(result.files.map((file) => file.name.replace(/^b\//, ""))).toEqual(["a.txt", "b.txt"]);
    expect(result.files[0]?.cacheKey).toContain(textCacheKey("tool-card", two));
  });
});

describe("cache keys", () => {
  // Published 32-bit FNV-1a test vectors.
  it.each([
    ["", 0x811c9dc5],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
  ])("digests %j as FNV-1a", (text, digest) => {
    expect(fnv1a(text)).toBe(digest.toString(36));
  });

  it("digests UTF-16 code units, not bytes", () => {
    // "é" is one code unit (0xE9): the same as hashing that single unit.
    expect(fnv1a("é")).toBe((Math.imul(0x811c9dc5 ^ 0xe9, 16777619) >>> 0).toString(36));
  });

  it("is stable for the same text and name, and changes with one character", () => {
    const text = "diff --git a/x b/x\n@@ -1 +1 @@\n-a\n+b\n";
    expect(textCacheKey("patch", text)).toBe(textCacheKey("patch", text));
    expect(textCacheKey("patch", text)).toBe(`patch:${fnv1a(text)}:${text.length}`);
    expect(textCacheKey("patch", text.replace("+b", "+c"))).not.toBe(textCacheKey("patch", text));
    expect(textCacheKey("other", text)).not.toBe(textCacheKey("patch", text));
  });
});
