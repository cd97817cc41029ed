import { describe, expect, it } from "vitest";

import { effortForPick, effortLevelsFor, groupedModelList, isAutoModel, itemMatches, modelListItem, modelSupportsEffort, ungroupedModelList, type ModelOption } from "./model-options.ts";

const levels = [
  { id: "low", label: "Low" },
  { id: "high", label: "High" },
];

describe("list items", () => {
  it.each([
    ["a label, trimmed", { option: { id: "m", label: "  Sonnet 4.5 " } }, { name: "Sonnet 4.5" }],
    ["no label", { option: { id: "claude-opus-4-5", label: "" } }, { name: "Opus 4.5" }],
    ["a label that is not a text", { option: { id: "gpt-5", label: 7 as unknown as string } }, { name: "GPT-5" }],
    ["automatic", { option: { id: "x", label: "automatic" } }, { name: "Auto", description: "Selects the best available model for the task." }],
    ["a marked default", { option: { id: "m", label: "Sonnet" }, markDefault: true }, { name: "Sonnet (default)", title: "Sonnet", qualifier: "Default" }],
    ["a bracketed tail", { option: { id: "m", label: "Opus 4.1 (legacy)" } }, { title: "Opus 4.1", qualifier: "Legacy" }],
    ["the context window", { option: { id: "m", label: "Opus", contextWindowLabel: "1M" } }, { description: "1M context window" }],
    ["a context window said in full", { option: { id: "m", label: "Opus", contextWindowLabel: "200K context window" } }, { description: "200K context window" }],
    ["the name repeated in the description", { option: { id: "m", label: "Sonnet 4.5", description: "Sonnet 4.5 · Everyday coding" } }, { description: "Everyday coding" }],
    ["a disabled reason first", { option: { id: "m", label: "Opus", description: "Hardest" }, subtitle: "Not on this plan", disabled: true }, { description: "Not on this plan", disabled: true }],
    ["the current, not offered model", { option: { id: "old-model", label: "old-model" }, current: true }, { title: "old-model", qualifier: "Current", disabled: true }],
  ])("%s", (_, entry, expected) => {
    expect(modelListItem({ id: entry.option.id, ...entry } as never)).toMatchObject(expected);
  });

  it("has no description for the current entry and keywords by provider", () => {
    expect(modelListItem({ id: "c", option: { id: "c", label: "c", description: "x" }, current: true }).description).toBeUndefined();
    const keywords = (option: ModelOption) => modelListItem({ id: option.id, option }).keywords;
    expect(keywords({ id: "opus", label: "Opus" })).toContain("Anthropic");
    expect(keywords({ id: "o3", label: "o3" })).toContain("OpenAI");
    expect(keywords({ id: "auto", label: "Auto" })).toContain("Recommended");
    expect(keywords({ id: "mystery", label: "Mystery" })).toContain("Other");
    expect(itemMatches(modelListItem({ id: "gemini-3", option: { id: "gemini-3", label: "G3" } }), "GOOGLE")).toBe(true);
  });
});

describe("effort per model", () => {
  it.each([
    ["its own levels, repeated ids once", { id: "m", label: "M", efforts: [levels[1]!, levels[1]!, { id: "max", label: "Max" }] }, ["high", "max"]],
    ["the session's without its own", { id: "m", label: "M", efforts: [] }, ["low", "high"]],
    ["the session's when the list is garbage", { id: "m", label: "M", efforts: "high" as never }, ["low", "high"]],
  ])("%s", (_, model, ids) => {
    expect(effortLevelsFor(model, [...levels, levels[0]!]).map((level) => level.id)).toEqual(ids);
  });

  it.each([
    ["a default that differs", { id: "m", label: "M", defaultEffort: "high" }, "low", "high"],
    ["a default already current", { id: "m", label: "M", defaultEffort: "high" }, "high", undefined],
    ["no default: the model's first level", { id: "m", label: "M", efforts: [{ id: "max", label: "Max" }] }, "low", "max"],
    ["an automatic model", { id: "auto", label: "Auto", defaultEffort: "high" }, "low", undefined],
    ["a recommended label", { id: "x", label: "Recommended", defaultEffort: "high" }, "low", undefined],
    ["an automatic model that says it takes effort", { id: "auto", label: "Auto", defaultEffort: "high", supportsEffort: true }, "low", "high"],
    ["a model that takes none", { id: "m", label: "M", defaultEffort: "high", supportsEffort: false }, "low", undefined],
  ])("a pick of %s", (_, model, current, effort) => {
    expect(effortForPick(model, current, levels)).toBe(effort);
  });

  it("tells automatic models", () => {
    expect([isAutoModel({ id: "AUTO", label: "" }), isAutoModel({ id: "m", label: " automatic " }), isAutoModel({ id: "autopilot", label: "Autopilot" })]).toEqual([true, true, false]);
    expect(modelSupportsEffort(null)).toBe(false);
  });
});

describe("groups", () => {
  it("leads with a current model that is not offered", () => {
    const group = ungroupedModelList([{ id: "a", label: "A" }], "gone", "codex");
    expect(group.items.map((item) => [item.id, item.disabled, item.icon])).toEqual([
      ["gone", true, "codex"],
      ["a", false, "codex"],
    ]);
    expect(ungroupedModelList([{ id: "a", label: "A" }], "a", "codex").items).toHaveLength(1);
  });

  it("puts the current harness first, ids by harness, a shared reason on the group", () => {
    const groups = groupedModelList(
      [
        { id: "kiro", label: "Switch to Kiro", entries: [{ id: "", option: { id: "k1", label: "K1" }, disabled: true, subtitle: "No Kiro agent" }, { id: "", option: { id: "k2", label: "K2" }, disabled: true, subtitle: "No Kiro agent" }] },
        { id: "__session__", label: "This session", detail: "Claude", entries: [{ id: "", option: { id: "s1", label: "S1" } }] },
      ],
      "gone",
      "__session__",
    );
    expect(groups.map((group) => [group.heading, group.reason])).toEqual([
      ["This session · Claude", undefined],
      ["Switch to Kiro", "No Kiro agent"],
    ]);
    expect(groups[0]!.items.map((item) => item.id)).toEqual(["__session__:gone", "__session__:s1"]);
    expect(groups[1]!.items.map((item) => item.id)).toEqual(["kiro:k1", "kiro:k2"]);
  });
});
