import { describe, expect, it } from "vitest";

import { groupByHarness, harnessIconKind, harnessLabel, listedHarnessLabel } from "./harness-labels.ts";

describe("harness labels", () => {
  it.each([
    ["claude-code", "Claude Code", "anthropic"],
    ["acp", "Custom agent", "terminal"],
    ["unspecified", "CLI", "robot"],
    ["brand-new", "CLI", "robot"],
    [undefined, "CLI", "robot"],
  ])("%s reads %s with the %s icon", (harness, label, icon) => {
    expect(harnessLabel(harness)).toBe(label);
    expect(harnessIconKind(harness)).toBe(icon);
  });

  it.each([
    ["codex", "Codex"],
    ["acp", "Custom agent"],
    ["unspecified", "CLI"],
    ["brand-new", ""],
    ["constructor", ""],
    [undefined, ""],
  ])("%s has the listed label %j", (harness, label) => {
    expect(listedHarnessLabel(harness)).toBe(label);
  });

  it("groups in harness order, unknown harnesses after as first seen, none empty", () => {
    const rows = [{ harness: "zeta" }, { harness: "codex" }, { harness: "" }, { harness: "alpha" }, { harness: "claude-code" }, { harness: "codex" }];
    expect(groupByHarness(rows).map((group) => [group.harness, group.rows.length])).toEqual([
      ["claude-code", 1],
      ["codex", 2],
      ["unspecified", 1],
      ["zeta", 1],
      ["alpha", 1],
    ]);
  });
});
