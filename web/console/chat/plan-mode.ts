import type { ModeState, PlanMode } from "./acp-state.ts";

const PLANNER_SUFFIX = /(?:^|[_-])planner$/i;

export function isPlanLikeMode(modeId: string): boolean {
  return modeId.toLowerCase() === "plan" || PLANNER_SUFFIX.test(modeId);
}

/** The first plan-like mode the harness offers, or empty. */
export function planModeIdOf(modes: ModeState | null | undefined): string {
  return modes?.availableModes.find((mode) => isPlanLikeMode(mode.id))?.id ?? "";
}

/** The mode to return to from plan mode: the current one unless it plans, else the first that does not. */
export function workingModeIdOf(modes: ModeState | null | undefined): string {
  if (!modes) return "";
  if (!isPlanLikeMode(modes.currentModeId)) return modes.currentModeId;
  return modes.availableModes.find((mode) => !isPlanLikeMode(mode.id))?.id ?? "";
}

export function isPlanModeActive(planMode: PlanMode | null | undefined, modes: ModeState | null | undefined): boolean {
  return planMode?.active === true || (modes ? isPlanLikeMode(modes.currentModeId) : false);
}
