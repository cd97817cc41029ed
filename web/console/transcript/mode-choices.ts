// The choices the composer's selectors offer from what the agent advertises: modes (with the
// console's own plan mode), models and effort levels.
import type { AcpClientState } from "../chat/index.ts";
import { currentModelSupportsEffort, planModeIdOf } from "../chat/index.ts";
import { SYNTHETIC_PLAN_MODE, presetForMode } from "./harness-mode-presets.ts";

type ChatState = Pick<AcpClientState, "modeState" | "planMode" | "modelState" | "effortState">;

export interface PlanModeInfo {
  readonly available: boolean;
  readonly active: boolean;
  readonly transport: "native" | "emulated";
  /** The harness's own plan mode, or empty. */
  readonly modeId: string;
}

export interface Choice {
  readonly id: string;
  readonly label: string;
  readonly description?: string;
}

export type ModeResolution =
  | { readonly kind: "plan"; readonly active: boolean }
  | { readonly kind: "leave_plan_then_mode"; readonly modeId: string }
  | { readonly kind: "mode"; readonly modeId: string };

export function planModeOf(chatState: ChatState): PlanModeInfo {
  const modeId = planModeIdOf(chatState.modeState);
  const planMode = chatState.planMode;
  if (planMode) {
    return {
      available: planMode.emulated || modeId !== "",
      active: planMode.active,
      transport: planMode.emulated ? "emulated" : "native",
      modeId,
    };
  }
  if (modeId !== "") {
    return { available: true, active: chatState.modeState?.currentModeId === modeId, transport: "native", modeId };
  }
  return { available: false, active: false, transport: "emulated", modeId };
}

function choice(id: string, label: string, description: string | undefined): Choice {
  return { id, label, ...(description !== undefined && description !== "" ? { description } : {}) };
}

export function modeChoices(chatState: ChatState): Choice[] {
  const plan = planModeOf(chatState);
  const modes = chatState.modeState?.availableModes ?? [];
  const choices = modes
    .filter((mode) => mode.id !== plan.modeId)
    .map((mode) => {
      const preset = presetForMode(mode.id, modes);
      return choice(mode.id, preset?.label ?? mode.name, preset?.description ?? mode.description);
    });
  return plan.available ? [choice(SYNTHETIC_PLAN_MODE.id, SYNTHETIC_PLAN_MODE.label, SYNTHETIC_PLAN_MODE.description), ...choices] : choices;
}

export function selectedModeId(chatState: ChatState): string {
  if (planModeOf(chatState).active) return SYNTHETIC_PLAN_MODE.id;
  return chatState.modeState?.currentModeId ?? "";
}

export function resolveModeChoice(chatState: ChatState, modeId: string): ModeResolution {
  if (modeId === SYNTHETIC_PLAN_MODE.id) return { kind: "plan", active: true };
  const plan = planModeOf(chatState);
  if (plan.active && plan.transport === "emulated") return { kind: "leave_plan_then_mode", modeId };
  return { kind: "mode", modeId };
}

export function modelChoices(chatState: ChatState): Choice[] {
  return (chatState.modelState?.availableModels ?? []).map((model) => choice(model.modelId, model.name, model.description));
}

export function selectedModelId(chatState: ChatState): string {
  return chatState.modelState?.currentModelId ?? "";
}

export function effortChoices(chatState: ChatState): Choice[] {
  return (chatState.effortState?.availableEfforts ?? []).map((effort) => choice(effort.id, effort.name, effort.description));
}

export function selectedEffortId(chatState: ChatState): string {
  return chatState.effortState?.currentEffortId ?? "";
}

/** Whether to offer an effort choice: the agent lists levels and its current model takes one. */
export function offersEffort(chatState: ChatState): boolean {
  return (chatState.effortState?.availableEfforts.length ?? 0) > 0 && currentModelSupportsEffort(chatState.modelState);
}
