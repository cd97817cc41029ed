import { describe, expect, it } from "vitest";

import { numberFlowDirection, numberFlowParts } from "./number-flow";

const keysOf = (value: number, locale?: string, format?: Intl.NumberFormatOptions) =>
  numberFlowParts(value, locale, format).map((part) => `${part.kind === "digit" ? "d" : "s"}:${part.text}:${part.key}`);

describe("numberFlowParts", () => {
  it.each([
    [1234, "en-US", undefined, "1,234"],
    [1234.5, "de-DE", undefined, "1.234,5"],
    [12.5, "en-US", { style: "currency", currency: "USD" } as const, "$12.50"],
    [-7, "en-US", undefined, "-7"],
  ])("%d in %s reads %s", (value, locale, format, text) => {
    expect(
      numberFlowParts(value, locale, format)
        .map((part) => part.text)
        .join(""),
    ).toBe(text);
  });

  it("keys integer digits from the right, so a number that grows a digit keeps its ones column", () => {
    expect(keysOf(99)).toEqual(["d:9:i2", "d:9:i1"]);
    expect(keysOf(100)).toEqual(["d:1:i3", "d:0:i2", "d:0:i1"]);
    expect(keysOf(1000)).toEqual(["d:1:i4", "s:,:group0", "d:0:i3", "d:0:i2", "d:0:i1"]);
  });

  it("keys fraction digits from the left", () => {
    const fraction = numberFlowParts(3.25).filter((part) => part.key.startsWith("f"));
    expect(fraction.map((part) => [part.text, part.key])).toEqual([
      ["2", "f0"],
      ["5", "f1"],
    ]);
  });
});

describe("numberFlowDirection", () => {
  it.each([
    [1, 2, "auto", "up"],
    [2, 1, "auto", "down"],
    [2, 2, "auto", "up"],
    [2, 1, "up", "up"],
    [1, 2, "down", "down"],
  ] as const)("from %d to %d with trend %s rolls %s", (previous, next, trend, direction) => {
    expect(numberFlowDirection(previous, next, trend)).toBe(direction);
  });
});
