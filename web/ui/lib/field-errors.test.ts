import { describe, expect, it } from "vitest";

import { fieldErrorLines } from "./field-errors";

describe("fieldErrorLines", () => {
  it.each([
    [[], []],
    [["  Required  "], ["Required"]],
    [["Too long", " Too long", "Too long "], ["Too long"]],
    [["", "   ", undefined, null, "Bad"], ["Bad"]],
    [["B", "A", "B"], ["B", "A"]],
  ] as const)("%j shows %j", (messages, lines) => {
    expect(fieldErrorLines(messages)).toEqual(lines);
  });
});
