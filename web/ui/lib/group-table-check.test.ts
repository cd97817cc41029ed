import { getDefaultConfig, validators } from "tailwind-merge";
import { describe, expect, it } from "vitest";

import { checkGroupTable } from "./group-table-check";

function isBogusSize(value: string) {
  return value === "bogus";
}

describe("checkGroupTable", () => {
  it("accepts the group table cn merges with", () => {
    expect(() => checkGroupTable(getDefaultConfig() as never)).not.toThrow();
  });

  it.each([
    ["an unknown validator", { w: [{ w: [isBogusSize] }] }, "cn: missing validator isBogusSize"],
    ["a validator dropped from the set", { p: [{ p: [validators.isNumber] }] }, "cn: missing validator isNumber"],
    ["a hole where a validator was", { m: [{ m: ["auto", undefined] }] }, "cn: missing validator in group m"],
  ])("fails on %s", (_case, classGroups, message) => {
    const known = new Set<unknown>(Object.values(validators).filter((validator) => validator !== validators.isNumber));
    expect(() => checkGroupTable({ classGroups }, known)).toThrow(message);
  });
});
