import { describe, expect, it } from "vitest";

import { avatarGroupLayout, inputCountMessage, inputCountState, progressPercent } from "./counts";

describe("avatar group", () => {
  it.each([
    [7, 4, 3, "+4"],
    [7, 1, 1, "+6"],
    [4, 4, 4, undefined],
    [5, undefined, 5, undefined],
    [205, 3, 2, "99+"],
    [101, 3, 2, "+99"],
    [102, 3, 2, "99+"],
    
  ])("%d avatars with maximum %o show %d and count %o", (total, max, shown, count) => {
    expect(avatarGroupLayout(total, max)).toEqual({ shown, count });
  });
});

describe("input count", () => {
  it.each([
    [300, 279, "normal"],
    [300, 280, "near"],
    [300, 299, "near"],
    [300, 300, "limit"],
    [50, 44, "normal"],
    [50, 45, "near"],
    [5, 3, "normal"],
    [5, 4, "near"],
    [5, 9, "limit"],
  ] as const)("maximum %d at length %d is %s", (max, length, state) => {
    expect(inputCountState(length, max)).toBe(state);
  });

  it.each([
    [10, 9, "1 character left"],
    [10, 7, "3 characters left"],
    [10, 10, "Character limit reached"],
  ])("maximum %d at length %d says %s", (max, length, message) => {
    expect(inputCountMessage(length, max)).toBe(message);
  });
});

describe("progress percent", () => {
  it.each([
    [50, 0, 100, 50],
    [150, 0, 100, 100],
    [-5, 0, 100, 0],
    [15, 10, 20, 50],
    [undefined, 0, 100, undefined],
    [null, 0, 100, undefined],
  ])("%o between %d and %d is %o", (value, min, max, expected) => {
    expect(progressPercent(value, min, max)).toBe(expected);
  });
});
