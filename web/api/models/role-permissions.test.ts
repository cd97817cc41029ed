import { describe, expect, it } from "vitest";

import { PERMISSIONS, RolePermissions } from "./role-permissions.ts";

describe("RolePermissions", () => {
  it.each([
    ["owner", 52],
    ["admin", 46],
    ["member", 35],
    ["billing", 9],
    ["viewer", 15],
    ["guest", 0],
    ["constructor", 0],
  ])("%s holds %i permissions", (role, count) => {
    expect(RolePermissions.of(role)).toHaveLength(count);
  });

  it.each([
    ["member", "run:create", true],
    ["member", "read:billing", false],
    ["admin", "provider-key:create", false],
    ["admin", "provider-key:read", true],
    ["billing", "read:billing", true],
    ["billing", "run:create", false],
    ["viewer", "run:permission", true],
    ["viewer", "run:cancel", false],
  ] as const)("%s holds %s: %s", (role, permission, held) => {
    expect(RolePermissions.holds(role, permission)).toBe(held);
  });

  it("lists 52 distinct permissions", () => {
    expect(new Set(PERMISSIONS).size).toBe(52);
  });
});
