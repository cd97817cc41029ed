import { describe, expect, it } from "vitest";

import { cutConsoleLine, formatConsoleLine } from "./console-line.ts";

function errorWithStack(name: string, message: string, stack: string | undefined): Error {
  const error = new Error(message);
  error.name = name;
  Object.defineProperty(error, "stack", { value: stack });
  return error;
}

describe("formatConsoleLine", () => {
  it.each<[string, unknown[], string]>([
    ["a leading string as written, later strings hidden", ["token=abc", "secret text"], "token=abc [string]"],
    ["a leading non-string, then a string", [{ a: 1 }, "x"], "[Object] [string]"],
    ["plain values", [1.5, true, 10n, null, undefined], "1.5 true 10 null undefined"],
    ["functions and symbols", [() => 1, Symbol("s")], "[function] [symbol]"],
    ["objects by their type tag", [{}, [1, 2], new Map(), new Date(0)], "[Object] [Array] [Map] [Date]"],
    [
      "an error whose stack holds its message",
      [errorWithStack("TypeError", "bad", "TypeError: bad\n    at f (a.js:1:2)")],
      "TypeError: bad\n    at f (a.js:1:2)",
    ],
    [
      "an error whose stack lacks its message",
      [errorWithStack("TypeError", "bad", "f@mzx://localhost/a.js:1:2\n")],
      "TypeError: bad\nf@mzx://localhost/a.js:1:2",
    ],
    ["an error without a stack", [errorWithStack("RangeError", "far", undefined)], "RangeError: far"],
    ["no arguments", [], ""],
  ])("%s", (_, args, line) => {
    expect(formatConsoleLine(args)).toBe(line);
  });
});

describe("cutConsoleLine", () => {
  it.each([
    [2_000, "x".repeat(2_000)],
    [2_001, `${"x".repeat(2_000)}… [1 more characters]`],
    [5_000, `${"x".repeat(2_000)}… [3000 more characters]`],
  ])("a line of %i characters", (length, cut) => {
    expect(cutConsoleLine("x".repeat(length))).toBe(cut);
  });

  it.each([
    ["a lone high surrogate", "a \uD83D b", "a \uFFFD b"],
    ["a lone low surrogate", "\uDE00 end", "\uFFFD end"],
    ["a pair, kept", "a \uD83D\uDE00 b", "a \uD83D\uDE00 b"],
    ["two highs before a low", "\uD83D\uD83D\uDE00", "\uFFFD\uD83D\uDE00"],
  ])("turns %s into a character the log takes", (_, line, shown) => {
    expect(cutConsoleLine(line)).toBe(shown);
  });
});
