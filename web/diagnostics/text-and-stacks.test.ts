import { describe, expect, it } from "vitest";

import { groupingKey } from "./grouping-key.ts";
import { parseStackFrames, type StackFrame } from "./stack-frames.ts";
import { clipText, clipUtf8, freshId, tailFromLineStart } from "./text-helpers.ts";
import { normaliseThrownValue } from "./thrown-value.ts";

const EMOJI = "😀"; // two UTF-16 units

describe("clip helpers", () => {
  it.each<[string, string, number, string]>([
    ["fits", "abc", 3, "abc"],
    ["cut with marker", "abcdef", 4, "abc…"],
    ["max 1", "abcdef", 1, "a"],
    ["max 0", "abcdef", 0, ""],
    ["pair at the cut is not split", `abcdefgh${EMOJI}xyz`, 10, "abcdefgh…"],
    ["pair before the cut stays whole", `abcdefg${EMOJI}xyz`, 10, `abcdefg${EMOJI}…`],
  ])("clipText: %s", (_name, text, max, expected) => {
    expect(clipText(text, max)).toBe(expected);
    expect(clipText(text, max).length).toBeLessThanOrEqual(Math.max(max, 0));
  });

  it.each<[string, string, number, string]>([
    ["ascii fits", "abc", 3, "abc"],
    ["two-byte letter not split", "aé", 2, "a"],
    ["four-byte emoji not split", `a${EMOJI}`, 4, "a"],
    ["four-byte emoji fits", `a${EMOJI}`, 5, `a${EMOJI}`],
  ])("clipUtf8: %s", (_name, text, max, expected) => {
    expect(clipUtf8(text, max)).toBe(expected);
  });

  const bytes = (text: string) => new TextEncoder().encode(text);
  const text = (data: Uint8Array) => new TextDecoder().decode(data);
  it.each<[string, string, number, string]>([
    ["fits whole", "a\nb\n", 10, "a\nb\n"],
    ["cut right after a line feed", "one\ntwo\n", 4, "two\n"],
    ["cut inside a line moves to the next line", "one\ntwo\nthree\n", 8, "three\n"],
    ["no line feed after the cut", "one\nlonglastline", 6, ""],
  ])("tailFromLineStart: %s", (_name, input, max, expected) => {
    expect(text(tailFromLineStart(bytes(input), max))).toBe(expected);
  });

  it("makes version-4 identifiers from random bytes when randomUUID is missing", () => {
    const id = freshId({ getRandomValues: (data) => data.fill(0xff) });
    expect(id).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    expect(freshId({ random: () => 0 })).toBe("00000000-0000-4000-8000-000000000000");
  });
});

function chain(depth: number): Error {
  let error = new Error("level 0");
  for (let i = 1; i <= depth; i++) error = new Error(`level ${i}`, { cause: error });
  return error;
}

describe("normalising thrown values", () => {
  const looping = Object.assign(new Error("outer"), { stack: "Error: outer" });
  const inner = Object.assign(new Error("inner"), { stack: "Error: inner" });
  (looping as { cause?: unknown }).cause = inner;
  (inner as { cause?: unknown }).cause = looping;

  const throwingGetter = Object.defineProperty({}, "message", {
    get() {
      throw new Error("no");
    },
    enumerable: true,
  });
  const revoked = Proxy.revocable({}, {});
  revoked.revoke();

  it.each<[string, unknown, string, string]>([
    ["string", "plain text", "Error", "plain text"],
    ["error-like object", { name: "HttpError", message: "bad" }, "HttpError", "bad"],
    ["error with empty name", Object.assign(new Error("x"), { name: "" }), "Error", "x"],
    ["object with only code", { code: 5 }, "Error", "Non-error Object thrown with keys: code"],
    ["object with a message", { message: "told" }, "Error", "told"],
    ["class instance without keys", new (class Widget {})(), "Error", "Non-error Widget thrown"],
    ["null", null, "Error", "Non-error null thrown: null"],
    ["undefined", undefined, "Error", "Non-error undefined thrown: undefined"],
    ["symbol", Symbol("s"), "Error", "Non-error symbol thrown: Symbol(s)"],
    ["big integer", 10n, "Error", "Non-error bigint thrown: 10"],
    ["throwing getter", throwingGetter, "Error", "Non-error Object thrown with keys: message"],
    ["revoked proxy", revoked.proxy, "Error", "Non-error Object thrown"],
    ["secret in message", new Error("password=hunter2"), "Error", "password=[redacted]"],
  ])("%s", (_name, value, type, message) => {
    const normalised = normaliseThrownValue(value);
    expect([normalised.type, normalised.message]).toEqual([type, message]);
  });

  it("keeps each error of a looping cause chain once", () => {
    expect(normaliseThrownValue(looping).rawStack).toBe("Error: outer\n\nCaused by: Error: inner");
  });

  it("follows at most five causes and ends at a non-error cause", () => {
    const raw = normaliseThrownValue(chain(8)).rawStack;
    expect(raw.split("\n\n")).toHaveLength(6);
    const withText = new Error("top", { cause: "disk full" });
    withText.stack = "Error: top";
    expect(normaliseThrownValue(withText).rawStack).toBe("Error: top\n\nCaused by: disk full");
    const withNumber = Object.assign(new Error("top"), { stack: "Error: top", cause: 42 });
    expect(normaliseThrownValue(withNumber).rawStack).toBe("Error: top\n\nCaused by: number");
  });

  it("clips a megabyte message after scrubbing it", () => {
    const normalised = normaliseThrownValue(new Error(`password=hunter2 ${"x".repeat(1_000_000)}`));
    expect(normalised.message).toHaveLength(2000);
    expect(normalised.message.startsWith("password=[redacted]")).toBe(true);
  });
});

const frame = (fn: string, file: string, line: number, column: number, inApp = true): StackFrame => ({
  function: fn,
  file,
  line,
  column,
  inApp,
});

describe("stack frames", () => {
  it.each<[string, string, StackFrame[]]>([
    [
      "V8 named, method, async and anonymous",
      [
        "Error: boom",
        "    at loadRun (mzx://localhost/assets/index-abc.js:10:5)",
        "    at RunStore.refresh [as load] (mzx://localhost/assets/index-abc.js:20:7)",
        "    at async Promise.all (index 0)",
        "    at async start (http://127.0.0.1:4173/assets/app.js?v=2:3:1)",
        "    at mzx://localhost/assets/index-abc.js:30:9",
        "    at Array.map (<anonymous>)",
        "    at new Widget (/home/jane/src/widget.ts:4:2)",
      ].join("\n"),
      [
        frame("loadRun", "/assets/index-abc.js", 10, 5),
        frame("RunStore.refresh", "/assets/index-abc.js", 20, 7),
        frame("start", "/assets/app.js", 3, 1),
        frame("", "/assets/index-abc.js", 30, 9),
        frame("Widget", "~/src/widget.ts", 4, 2),
      ],
    ],
    [
      "V8 eval location",
      "    at eval (eval at run (mzx://localhost/assets/a.js:5:6), <anonymous>:1:1)",
      [frame("eval", "/assets/a.js", 5, 6)],
    ],
    [
      "V8 runtime frames are not in app",
      "    at f (node:internal/process:1:2)\n    at g (/app/node_modules/lib/x.js:3:4)\n    at h (/assets/main-0123abcd.js:1:1)",
      [
        frame("f", "node:internal/process", 1, 2, false),
        frame("g", "/app/node_modules/lib/x.js", 3, 4, false),
        frame("h", "/assets/main-0123abcd.js", 1, 1, false),
      ],
    ],
    [
      "JavaScriptCore at-sign form",
      [
        "loadRun@mzx://localhost/assets/index-abc.js:10:5",
        "@mzx://localhost/assets/index-abc.js:11:6",
        "map@[native code]",
        "global code@mzx://localhost/assets/index-abc.js:1:1",
        "asyncFunctionResume@[native code]",
      ].join("\n"),
      [
        frame("loadRun", "/assets/index-abc.js", 10, 5),
        frame("", "/assets/index-abc.js", 11, 6),
        frame("", "/assets/index-abc.js", 1, 1),
      ],
    ],
    [
      "Gecko eval tail and nested names",
      "outer/inner/<@https://x.test/a.js line 2 > eval:1:2\nf@debugger eval code:1:1",
      [frame("outer/inner", "/a.js", 1, 2)],
    ],
    ["nothing parseable", "just a message\nwith lines", []],
  ])("%s", (_name, stack, expected) => {
    expect(parseStackFrames(stack)).toEqual(expected);
  });

  it("keeps at most 100 frames and skips absurdly long lines", () => {
    const stack = Array.from({ length: 150 }, (_, i) => `    at f${i} (/a.js:${i + 1}:1)`).join("\n");
    expect(parseStackFrames(stack)).toHaveLength(100);
    expect(parseStackFrames(`    at f (/${"a (".repeat(5000)}.js:1:1)`)).toEqual([]);
  });
});

describe("grouping keys", () => {
  const frames = [frame("lib", "/node_modules/x.js", 1, 1, false), frame("load", "/assets/a.js", 2, 3)];
  it.each<[string, string, string, StackFrame[], string, string]>([
    ["fingerprint wins", "TypeError", "m", frames, "checkout", "fp:checkout"],
    ["digits collapse", "TypeError", "run 22 failed after 1 try", frames, "", "TypeError|run # failed after # try|load@/assets/a.js"],
    ["first frame without in-app ones", "Error", "x", [frames[0]!], "", "Error|x|lib@/node_modules/x.js"],
    ["no frames", "Error", "x", [], "", "Error|x|"],
    ["message cut to 120", "Error", "y".repeat(200), [], "", `Error|${"y".repeat(120)}|`],
  ])("%s", (_name, type, message, parsed, fingerprint, expected) => {
    expect(groupingKey(type, message, parsed, fingerprint)).toBe(expected);
  });

  it("gives messages differing only in a number one key", () => {
    expect(groupingKey("E", "item 1 missing", frames, "")).toBe(groupingKey("E", "item 22 missing", frames, ""));
  });
});
