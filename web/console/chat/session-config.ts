// Session configuration: modes, models, config options, effort and plan mode, and how each
// derives from the others. Pure: every function returns the state change to merge.
import type { AcpClientState, ConfigOption, EffortLevel, EffortState, ModelState, ModeState, PlanMode } from "./acp-state.ts";
import { DEFAULT_EFFORT_LEVELS } from "./acp-state.ts";
import { firstText, isObject } from "./json-values.ts";
import { planModeIdOf, workingModeIdOf } from "./plan-mode.ts";
import { commandListOf, either, readConfigOptions, readModelState, readModeState, readPlanMode, readSlashCommands } from "./session-records.ts";

export type StateChange = { -readonly [K in keyof AcpClientState]?: AcpClientState[K] };

const THOUGHT_LEVEL_IDS: ReadonlySet<string> = new Set(["thought_level", "effort", "reasoning_effort"]);
const INHERITED_EFFORT = /^(default|auto|inherit)$/;
const AUTO_MODEL = /^(auto|automatic|recommended)$/i;

function isOptionOf(option: ConfigOption, name: string): boolean {
  return option.category === name || option.configId === name;
}

export function modeOptionOf(options: readonly ConfigOption[] | null | undefined): ConfigOption | undefined {
  return options?.find((option) => isOptionOf(option, "mode") && option.options.length > 0);
}

export function modelOptionOf(options: readonly ConfigOption[] | null | undefined): ConfigOption | undefined {
  return options?.find((option) => isOptionOf(option, "model"));
}

/** The option that carries effort: the first thought-level option that is not a plain switch, else the first. */
export function thoughtLevelOptionOf(options: readonly ConfigOption[] | null | undefined): ConfigOption | undefined {
  const candidates = (options ?? []).filter((option) => option.category === "thought_level" || THOUGHT_LEVEL_IDS.has(option.configId));
  const notSwitch = candidates.find((option) => !option.options.every((value) => value.value === "true" || value.value === "false"));
  return notSwitch ?? candidates[0];
}

function levelsOf(option: ConfigOption): EffortLevel[] {
  return option.options.map((value) => ({ id: value.value, name: value.name, ...(value.description ? { description: value.description } : {}) }));
}

/** Modes, models and effort as the config options define them; only what they yield is in the change. */
export function deriveFromOptions(options: readonly ConfigOption[], previous: AcpClientState): StateChange {
  const change: StateChange = {};
  const modeOption = modeOptionOf(options);
  if (modeOption) {
    change.modeState = {
      currentModeId: modeOption.currentValue,
      availableModes: modeOption.options.map((value) => ({ id: value.value, name: value.name, ...(value.description ? { description: value.description } : {}) })),
    };
  }
  const modelOption = modelOptionOf(options);
  if (modelOption && modelOption.options.length > 0) {
    change.modelState = {
      currentModelId: modelOption.currentValue,
      availableModels: modelOption.options.map((value) => ({
        modelId: value.value,
        name: value.name,
        ...(value.description ? { description: value.description } : {}),
        ...(value.supportsEffort !== undefined ? { supportsEffort: value.supportsEffort } : {}),
      })),
    };
  }
  const thought = thoughtLevelOptionOf(options);
  const before = previous.effortState;
  if (thought) {
    const availableEfforts = levelsOf(thought);
    const slashCurrent = before?.transport === "slash" ? before.currentEffortId : undefined;
    const keepSlash =
      slashCurrent !== undefined &&
      INHERITED_EFFORT.test(thought.currentValue.trim().toLowerCase()) &&
      availableEfforts.some((level) => level.id === slashCurrent);
    change.effortState = {
      transport: "config",
      currentEffortId: keepSlash ? slashCurrent : thought.currentValue,
      availableEfforts,
      configId: thought.configId,
    };
  } else if (before && (before.transport !== "slash" || modelOption)) {
    change.effortState = null;
  }
  return change;
}

/** The configuration a session result, answer or notification carries. */
export function sessionConfigurationChange(source: unknown, previous: AcpClientState): StateChange {
  if (!isObject(source)) return {};
  const change: StateChange = {};
  const modes = readModeState(source.modes);
  if (modes) change.modeState = modes;
  const models = readModelState(source.models);
  if (models) change.modelState = models;
  const options = readConfigOptions(either(source, "configOptions", "config_options"));
  if (options) {
    change.configOptions = options;
    Object.assign(change, deriveFromOptions(options, { ...previous, ...change }));
  }
  return change;
}

function effortLevelsIn(list: unknown): EffortLevel[] {
  if (!Array.isArray(list)) return [];
  const levels: EffortLevel[] = [];
  for (const entry of list) {
    if (typeof entry === "string") {
      if (entry !== "") levels.push({ id: entry, name: entry });
      continue;
    }
    const id = firstText(entry, "value", "id", "name");
    if (!id) continue;
    const description = firstText(entry, "description");
    levels.push({ id, name: firstText(entry, "name", "label") ?? id, ...(description ? { description } : {}) });
  }
  return levels;
}

function effortCommandOf(list: readonly unknown[]): Record<string, unknown> | undefined {
  for (const entry of list) {
    const name = firstText(entry, "name") ?? firstText(entry, "command");
    const key = name?.toLowerCase();
    if (isObject(entry) && (key === "/effort" || key === "effort")) return entry;
  }
  return undefined;
}

/** Effort offered through the agent's "/effort" command, for agents without a thought-level option. */
export function slashEffortOf(command: Record<string, unknown>, previous: EffortState | null, lastServerEffort: string | null): EffortState {
  const meta = isObject(command._meta) ? command._meta : {};
  const input = isObject(command.input) ? command.input : {};
  const sources = [meta.options, meta.values, meta.choices, input.options, input.values];
  const listed = sources.map(effortLevelsIn).find((levels) => levels.length > 0);
  const availableEfforts = listed ?? [...DEFAULT_EFFORT_LEVELS];
  const offered = (id: string | null | undefined): id is string => !!id && availableEfforts.some((level) => level.id === id);
  const previousId = previous?.currentEffortId;
  const currentEffortId = offered(previousId)
    ? previousId
    : offered(lastServerEffort)
      ? lastServerEffort
      : offered("medium")
        ? "medium"
        : (availableEfforts[0]?.id ?? "");
  return { transport: "slash", currentEffortId, availableEfforts };
}

/** A new command list, and the slash-transport effort it may define. */
export function commandsChange(list: readonly unknown[], state: AcpClientState, lastServerEffort: string | null): StateChange {
  const change: StateChange = { commands: readSlashCommands(list) };
  if (state.effortState?.transport === "config" || modelOptionOf(state.configOptions)) return change;
  const command = effortCommandOf(list);
  if (command) change.effortState = slashEffortOf(command, state.effortState, lastServerEffort);
  return change;
}

/** Commands from a session result or snapshot, when it lists them. */
export function commandsChangeOf(source: unknown, state: AcpClientState, lastServerEffort: string | null): StateChange {
  const list = commandListOf(source);
  return list ? commandsChange(list, state, lastServerEffort) : {};
}

export function planModeChangeOf(source: unknown): StateChange {
  const planMode = isObject(source) ? readPlanMode(source.planMode ?? source.plan_mode) : undefined;
  return planMode ? { planMode } : {};
}

/** Whether the session's current model can take an effort setting. */
export function currentModelSupportsEffort(models: ModelState | null): boolean {
  if (!models) return true;
  const current = models.availableModels.find((model) => model.modelId === models.currentModelId);
  if (!current) return false;
  return current.supportsEffort ?? !AUTO_MODEL.test(current.modelId.trim());
}

/** What `setMode` shows before the agent answers. */
export function optimisticModeChange(state: AcpClientState, modeId: string): StateChange {
  const change: StateChange = {};
  if (state.modeState) change.modeState = { ...state.modeState, currentModeId: modeId };
  if (state.configOptions) {
    change.configOptions = state.configOptions.map((option) => (isOptionOf(option, "mode") ? { ...option, currentValue: modeId } : option));
  }
  const planId = planModeIdOf(state.modeState);
  if (planId) change.planMode = { active: modeId === planId, emulated: false };
  return change;
}

/** What `setConfigOption` shows before the agent answers: the new value and what derives from it. */
export function optimisticOptionChange(state: AcpClientState, configId: string, value: string): StateChange {
  const configOptions = (state.configOptions ?? []).map((option) => (option.configId === configId ? { ...option, currentValue: value } : option));
  return { configOptions, ...deriveFromOptions(configOptions, state) };
}

/** In emulated plan mode, the agent's "collaboration_mode" option mirrors it. */
export function collaborationPlanModeChange(options: readonly ConfigOption[] | undefined, planMode: PlanMode | null): StateChange {
  if (!options || planMode?.emulated !== true) return {};
  const option = options.find((entry) => entry.configId === "collaboration_mode");
  if (option?.currentValue !== "plan" && option?.currentValue !== "default") return {};
  const active = option.currentValue === "plan";
  return active === planMode.active ? {} : { planMode: { active, emulated: true } };
}

/** The mode `setMode` goes to for plan mode on or off, when the harness has a plan-like mode. */
export function nativePlanModeTarget(modes: ModeState | null, on: boolean): string {
  const planId = planModeIdOf(modes);
  if (!planId) return "";
  return on ? planId : workingModeIdOf(modes);
}
