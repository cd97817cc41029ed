import { describe, expect, it } from "vitest";

import { initialAcpClientState, type AcpClientState, type EffortState } from "./acp-state.ts";
import {
  collaborationPlanModeChange,
  commandsChange,
  currentModelSupportsEffort,
  nativePlanModeTarget,
  optimisticModeChange,
  sessionConfigurationChange,
} from "./session-config.ts";
import { addTurnUsage, contextPercentOf, readConfigOptions, readSlashCommands, readTurnUsage } from "./session-records.ts";
import { mergeState } from "./state-merge.ts";

const select = (id: string, currentValue: string | boolean, values: string[], extra: Record<string, unknown> = {}) => ({
  id,
  name: id,
  currentValue,
  options: values.map((value) => ({ value, name: value.toUpperCase() })),
  ...extra,
});

const state = (change: Partial<AcpClientState> = {}): AcpClientState => ({ ...initialAcpClientState, ...change });
const slashEffort: EffortState = {
  transport: "slash",
  currentEffortId: "high",
  availableEfforts: [
    { id: "low", name: "Low" },
    { id: "high", name: "High" },
  ],
};

describe("session configuration", () => {
  it("derives modes, models and effort from the options, over what was read", () => {
    const change = sessionConfigurationChange(
      {
        modes: { currentModeId: "ask", availableModes: [{ id: "ask" }] },
        models: { current_model_id: "m", available_models: [{ model_id: "m", name: "M" }] },
        configOptions: [
          select("mode", "code", ["code", "plan"], { category: "mode" }),
          select("model", "gpt", ["gpt", "auto"]),
          select("fast", "true", ["true", "false"], { category: "thought_level" }),
          select("effort", "low", ["low", "high"]),
        ],
      },
      state(),
    );
    expect(change.modeState).toEqual({ currentModeId: "code", availableModes: [{ id: "code", name: "CODE" }, { id: "plan", name: "PLAN" }] });
    expect(change.modelState?.currentModelId).toBe("gpt");
    expect(change.effortState).toEqual({
      transport: "config",
      currentEffortId: "low",
      availableEfforts: [
        { id: "low", name: "LOW" },
        { id: "high", name: "HIGH" },
      ],
      configId: "effort",
    });
  });

  it.each<[string, unknown[], EffortState | null | undefined]>([
    ["a switch is the last resort", [select("thought_level", true, ["true", "false"])], { transport: "config", currentEffortId: "true", availableEfforts: [{ id: "true", name: "TRUE" }, { id: "false", name: "FALSE" }], configId: "thought_level" }],
    ["an inherited value keeps the slash level", [select("reasoning_effort", " Default ", ["default", "low", "high"])], { transport: "config", currentEffortId: "high", availableEfforts: [{ id: "default", name: "DEFAULT" }, { id: "low", name: "LOW" }, { id: "high", name: "HIGH" }], configId: "reasoning_effort" }],
    ["no thought option and no model option keep the slash effort", [select("other", "a", ["a"])], undefined],
    ["a model option without a thought option drops it", [select("model", "a", ["a"], { category: "model" })], null],
  ])("%s", (_name, configOptions, expected) => {
    expect(sessionConfigurationChange({ configOptions }, state({ effortState: slashEffort })).effortState).toEqual(expected);
  });

  it("changes nothing when nothing reads", () => {
    expect(sessionConfigurationChange({ configOptions: [{ id: "x" }], modes: { currentModeId: "a", availableModes: [] } }, state())).toEqual({});
    expect(sessionConfigurationChange("junk", state())).toEqual({});
  });

  it("reads config options: booleans as text, groups flattened, unusable entries dropped", () => {
    expect(
      readConfigOptions([
        { id: "b", name: "B", type: "boolean", currentValue: false },
        { configId: "g", currentValue: "x", options: [{ group: "one", name: "One", options: [{ value: "x", name: "X", supportsReasoningEffort: true }] }] },
        { id: "none" },
        { name: "no id", currentValue: "a" },
      ]),
    ).toEqual([
      { configId: "b", name: "B", currentValue: "false", options: [] },
      { configId: "g", name: "g", currentValue: "x", options: [{ value: "x", name: "X", supportsEffort: true }] },
    ]);
    expect(readConfigOptions([{ id: "none" }])).toBeUndefined();
  });
});

describe("commands and the slash effort", () => {
  it("reads commands: trimmed, unique, without the hidden ones, with actions", () => {
    expect(
      readSlashCommands([
        { name: " /review ", description: " Review ", input: { hint: "path" } },
        { command: "REVIEW" },
        { name: "logout" },
        { name: "plan", _meta: { commandAction: { kind: "setMode", modeId: "plan" } } },
        { name: "fast", inputHint: "on/off", _meta: { commandAction: { kind: "setConfigOption", configId: "speed", value: "fast", resetValue: "normal" } } },
        { name: "" },
        "x",
      ]),
    ).toEqual([
      { name: "review", description: "Review", inputHint: "path" },
      { name: "plan", description: "", action: { kind: "setMode", modeId: "plan" } },
      { name: "fast", description: "", inputHint: "on/off", action: { kind: "setConfigOption", configId: "speed", value: "fast", resetValue: "normal" } },
    ]);
  });

  const levels = (effort: EffortState | null | undefined) => effort && [effort.availableEfforts.map((level) => level.id), effort.currentEffortId];

  it.each<[string, unknown[], AcpClientState, string | null, unknown]>([
    ["default levels, medium current", [{ name: "/effort" }], state(), null, [["none", "low", "medium", "high", "xhigh", "max"], "medium"]],
    ["listed levels, the server's last effort", [{ name: "effort", _meta: { options: ["quick", { value: "deep", label: "Deep" }] } }], state(), "deep", [["quick", "deep"], "deep"]],
    ["input values, the first when medium is not offered", [{ command: "Effort", input: { values: [{ id: "a" }, { name: "b" }] } }], state(), "zzz", [["a", "b"], "a"]],
    ["the previous level stays", [{ name: "effort", _meta: { values: ["low", "high"] } }], state({ effortState: slashEffort }), "low", [["low", "high"], "high"]],
    ["a config effort is left alone", [{ name: "effort" }], state({ effortState: { ...slashEffort, transport: "config" } }), null, undefined],
    ["no effort command leaves it alone", [{ name: "review" }], state(), null, undefined],
  ])("%s", (_name, list, before, lastEffort, expected) => {
    const change = commandsChange(list, before, lastEffort);
    expect(change.commands).toBeDefined();
    expect(levels(change.effortState)).toEqual(expected);
  });
});

describe("modes and effort support", () => {
  const modes = { currentModeId: "code", availableModes: [{ id: "code", name: "Code" }, { id: "architect-planner", name: "Plan" }] };

  it("setMode's optimistic change moves the mode option and plan mode", () => {
    const before = state({ modeState: modes, configOptions: [{ configId: "mode", name: "Mode", currentValue: "code", options: [] }] });
    expect(optimisticModeChange(before, "architect-planner")).toEqual({
      modeState: { ...modes, currentModeId: "architect-planner" },
      configOptions: [{ configId: "mode", name: "Mode", currentValue: "architect-planner", options: [] }],
      planMode: { active: true, emulated: false },
    });
    expect([nativePlanModeTarget(modes, true), nativePlanModeTarget({ ...modes, currentModeId: "architect-planner" }, false)]).toEqual(["architect-planner", "code"]);
    expect(nativePlanModeTarget({ currentModeId: "a", availableModes: [{ id: "a", name: "A" }] }, true)).toBe("");
  });

  it.each([
    ["no models", null, true],
    ["a listed model that says so", { currentModelId: "m", availableModels: [{ modelId: "m", name: "M", supportsEffort: false }] }, false],
    ["an auto model", { currentModelId: " Auto ", availableModels: [{ modelId: " Auto ", name: "Auto" }] }, false],
    ["a plain model", { currentModelId: "m", availableModels: [{ modelId: "m", name: "M" }] }, true],
    ["an unlisted model", { currentModelId: "x", availableModels: [{ modelId: "m", name: "M" }] }, false],
  ] as const)("effort with %s: %s", (_name, models, expected) => {
    expect(currentModelSupportsEffort(models)).toBe(expected);
  });

  it("mirrors collaboration_mode only in emulated plan mode and only when it differs", () => {
    const options = [{ configId: "collaboration_mode", name: "c", currentValue: "plan", options: [] }];
    expect(collaborationPlanModeChange(options, { active: false, emulated: true })).toEqual({ planMode: { active: true, emulated: true } });
    expect(collaborationPlanModeChange(options, { active: true, emulated: true })).toEqual({});
    expect(collaborationPlanModeChange(options, { active: false, emulated: false })).toEqual({});
  });
});

describe("usage and context", () => {
  it.each<[string, unknown, unknown]>([
    ["both key forms", { total_tokens: 10, inputTokens: 4, output_tokens: 6, cachedReadTokens: 2 }, { totalTokens: 10, inputTokens: 4, outputTokens: 6, cachedReadTokens: 2 }],
    ["credits alone", { credits: 1.5, totalTokens: -1 }, { totalTokens: 0, inputTokens: 0, outputTokens: 0, credits: 1.5 }],
    ["nothing usable", { totalTokens: 1.5, credits: 0 }, undefined],
  ])("turn usage from %s", (_name, value, expected) => {
    expect(readTurnUsage(value)).toEqual(expected);
  });

  it("adds usage field by field, keeping optional fields either side has", () => {
    expect(addTurnUsage({ totalTokens: 1, inputTokens: 1, outputTokens: 0, credits: 2 }, { totalTokens: 3, inputTokens: 1, outputTokens: 2, thoughtTokens: 1 })).toEqual({
      totalTokens: 4,
      inputTokens: 2,
      outputTokens: 2,
      thoughtTokens: 1,
      credits: 2,
    });
  });

  it.each<[string, string, unknown, number | undefined]>([
    ["37.5 in params._meta of an update", "session/update", { _meta: { contextUsagePercent: 37.5 }, update: { _meta: { contextPercent: 10 } } }, 37.5],
    ["the update's _meta", "session/update", { update: { _meta: { context_percent: 12 } } }, 12],
    ["a vendor method's params first", "_x/status", { context_usage_percentage: 5, _meta: { contextPercent: 9 } }, 5],
    ["120 is ignored", "session/update", { _meta: { contextPercent: 120 } }, undefined],
    ["-1 is ignored", "session/update", { _meta: { contextPercent: -1 } }, undefined],
    ["top-level params of other methods are not read", "$/mzx/ports", { contextPercent: 40 }, undefined],
  ])("%s", (_name, method, params, expected) => {
    expect(contextPercentOf(method, params)).toBe(expected);
  });
});

describe("mergeState", () => {
  it("keeps the very state when the change reads the same", () => {
    const before = state({ modeState: { currentModeId: "a", availableModes: [{ id: "a", name: "A" }] } });
    expect(mergeState(before, { modeState: { currentModeId: "a", availableModes: [{ id: "a", name: "A" }] }, usage: null })).toBe(before);
    const after = mergeState(before, { contextPercent: 3 });
    expect(after).not.toBe(before);
    expect(after.modeState).toBe(before.modeState);
  });
});
