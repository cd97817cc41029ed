import { describe, expect, it } from "vitest";

import {
  LAUNCH_MODES,
  MODE_PRESETS,
  POLICY_MODES,
  PRESET_HARNESSES,
  launchModeId,
  policyNote,
  presetForMode,
} from "./harness-mode-presets.ts";
import { closePlan, draftingPlan, hasOpenPlan, hasPlanTag, planOfText, stripPlan, unwrapPlan } from "./plan-tags.ts";

describe("plan tags", () => {
  const closed = "Here is my plan.\n\n<Proposed_Plan>\n  1. Read\n  2. Write\n</PROPOSED_PLAN>\n\nShall I go on?";
  const open = "Thinking aloud.\n<proposed_plan>\n1. Read";

  it.each([
    [closed, true, "1. Read\n  2. Write"],
    [closed, false, undefined],
    [open, true, "1. Read"],
    ["<proposed_plan>   </proposed_plan>", true, undefined],
    ["no plan here", true, undefined],
  ])("planOfText(%j, emulated %s)", (text, planEmulated, plan) => {
    expect(planOfText(text, { planEmulated })).toBe(plan);
  });

  it("rewrites a closed plan block", () => {
    expect(hasPlanTag(closed)).toBe(true);
    expect(hasOpenPlan(closed)).toBe(false);
    expect(stripPlan(closed)).toBe("Here is my plan.\n\n\n\nShall I go on?");
    expect(unwrapPlan(closed)).toBe("Here is my plan.\n\n1. Read\n  2. Write\n\nShall I go on?");
    expect(draftingPlan(closed)).toBe(closed);
    expect(closePlan(closed)).toBe(closed);
  });

  it("rewrites an open plan block", () => {
    expect(hasOpenPlan(open)).toBe(true);
    expect(draftingPlan(open)).toBe("Thinking aloud.\n_Drafting the plan…_");
    expect(draftingPlan(open, "…")).toBe("Thinking aloud.\n…");
    expect(closePlan(open)).toBe(`${open}\n</proposed_plan>`);
    expect(stripPlan(open)).toBe("Thinking aloud.");
  });

  it("leaves text without tags alone", () => {
    for (const rewrite of [stripPlan, unwrapPlan, draftingPlan, closePlan]) expect(rewrite("plain")).toBe("plain");
    expect(hasPlanTag("plain")).toBe(false);
  });
});

describe("HarnessModePresets", () => {
  it.each([
    ["plan", ["default", "acceptEdits", "plan", "bypassPermissions"], "claude-code"],
    ["plan", ["vibe", "spec", "plan"], "kiro"],
    ["plan", ["agent", "plan", "ask"], "cursor"],
    ["plan", [], "claude-code"],
    ["auto", [{ id: "ask" }, { id: "auto" }, { id: "full-access" }], "zorvo"],
    ["auto", ["default", "acceptEdits"], "claude-code"],
    ["agent", ["read-only", "agent"], "codex"],
    ["agent", ["agent", "ask"], "cursor"],
    ["read-only", ["read-only", "ask"], "zorvo"],
    ["kiro_guide", ["vibe"], "kiro"],
  ] as const)("presetForMode(%j, %j) is %s's", (id, available, harness) => {
    expect(presetForMode(id, available)).toMatchObject({ harness, id });
  });

  it("knows no preset for an unknown mode", () => {
    expect(presetForMode("nope", ["nope"])).toBeUndefined();
  });

  it("launches every harness in one of its own modes", () => {
    for (const harness of PRESET_HARNESSES) {
      for (const policy of POLICY_MODES) {
        const id = launchModeId(harness, policy);
        if (id === undefined) continue;
        expect(MODE_PRESETS.some((preset) => preset.harness === harness && preset.id === id)).toBe(true);
      }
    }
    expect(LAUNCH_MODES.kiro).toEqual({ default: "vibe" });
  });

  it.each([
    ["claude-code", "auto", "Claude Code has no separate edits + shell mode, so it starts in Auto edits"],
    ["claude-code", "default", undefined],
    ["cursor", "default", "Cursor edits files without asking in every mode; only shell commands ask"],
    ["kiro", "default", undefined],
    ["kiro", "bypass-permissions", "Kiro CLI has no native mode for this, so Mirtolex's approval check applies it"],
    ["acp", "auto", undefined],
  ] as const)("policyNote(%s, %s)", (harness, policy, note) => {
    expect(policyNote(harness, policy)).toBe(note);
  });
});
