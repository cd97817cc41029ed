import { describe, expect, it } from "vitest";

import { canZoomIn, canZoomOut, zoomForKey, zoomIn, zoomLabel, zoomOut, type Zoom } from "./diagram-zoom.ts";
import { diffLines, gutterDigits, hangingIndent } from "./diff-lines.ts";
import { frameText, parseStackTrace } from "./stack-trace-parser.ts";

describe("diffLines", () => {
  const patch = [
    "diff --git a/x b/x",
    "--- a/x",
    "+++ b/x",
    "@@ -9,3 +9,4 @@ fn main",
    " keep",
    "-old",
    "+new",
    "+more",
    "@@ -98,2 +99,2 @@",
    " tail",
    "-gone",
    "",
  ].join("\n");

  it("starts at the first hunk, hides its header and numbers each side", () => {
    expect(diffLines(patch)).toEqual([
      { kind: "context", text: "keep", oldNumber: 9, newNumber: 9 },
      { kind: "removed", text: "old", oldNumber: 10 },
      { kind: "added", text: "new", newNumber: 10 },
      { kind: "added", text: "more", newNumber: 11 },
      { kind: "hunk", text: "@@ -98,2 +99,2 @@" },
      { kind: "context", text: "tail", oldNumber: 98, newNumber: 99 },
      { kind: "removed", text: "gone", oldNumber: 99 },
    ]);
    expect(gutterDigits(diffLines(patch))).toBe(2);
  });

  it("answers nothing for a text without hunks", () => expect(diffLines("just text")).toEqual([]));

  it.each([
    ["no indent", 0],
    ["    four", 4],
    ["\tone tab", 8],
    ["  \ttab after two", 8],
    ["\t\t  two tabs and two", 18],
    [" ".repeat(60) + "deep", 40],
  ])("hangs %j under %d columns", (text, columns) => expect(hangingIndent(text)).toBe(columns));
});

describe("parseStackTrace", () => {
  it("reads the error line and each kind of frame", () => {
    const parsed = parseStackTrace(
      [
        "TypeError: x is not a function",
        "    at run (/app/src/main.ts:10:5)",
        "    at /app/node_modules/lib/index.js:1:2",
        "    at process (node:internal/process:3:4)",
        "    at async Promise.all (index 0)",
        "",
        "extra text",
      ].join("\n"),
    );
    expect(parsed.type).toBe("TypeError");
    expect(parsed.message).toBe("x is not a function");
    expect(parsed.frames.map((frame) => [frameText(frame), frame.internal])).toEqual([
      ["at run (/app/src/main.ts:10:5)", false],
      ["at /app/node_modules/lib/index.js:1:2", true],
      ["at process (node:internal/process:3:4)", true],
      ["at async Promise.all (index 0)", false],
    ]);
  });

  it.each([
    ["Error: boom", { type: "Error", message: "boom", frames: [] }],
    ["Something failed badly", { message: "Something failed badly", frames: [] }],
    ["", { message: "", frames: [] }],
  ])("%j", (text, parsed) => expect(parseStackTrace(text)).toEqual(parsed));
});

describe("the zoom ladder", () => {
  it("climbs from fit through every level and stops at 400 %", () => {
    const seen: string[] = [];
    let zoom: Zoom = "fit";
    for (let step = 0; step < 7; step += 1) {
      zoom = zoomIn(zoom);
      seen.push(zoomLabel(zoom));
    }
    expect(seen).toEqual(["100%", "150%", "200%", "300%", "400%", "400%", "400%"]);
    expect(canZoomIn(4)).toBe(false);
  });

  it("comes back down to fit and stays there", () => {
    const seen: Zoom[] = [];
    let zoom: Zoom = 4;
    for (let step = 0; step < 6; step += 1) seen.push((zoom = zoomOut(zoom)));
    expect(seen).toEqual([3, 2, 1.5, 1, "fit", "fit"]);
    expect(canZoomOut("fit")).toBe(false);
  });

  it.each([
    ["+", "fit", 1],
    ["=", 1.5, 2],
    ["-", 1, "fit"],
    ["0", 3, "fit"],
    ["a", 2, null],
  ] as const)("key %j from %j → %j", (key, from, to) => expect(zoomForKey(from, key)).toBe(to));
});
