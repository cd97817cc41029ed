// What the end of a turn does to the session state. Pure.
import type { AcpClientState, SessionFailure } from "./acp-state.ts";
import { isObject } from "./json-values.ts";
import { readSessionFailure, readTurnQuota, readTurnUsage, addTurnUsage } from "./session-records.ts";

/** The failure an agent reports in a frame's metadata, when it reports one. */
export function sessionFailureIn(meta: unknown): SessionFailure | undefined {
  const jetbrains = isObject(meta) ? meta.jetbrains : undefined;
  const air = isObject(jetbrains) ? jetbrains.air : undefined;
  return isObject(air) ? readSessionFailure(air.sessionFailure) : undefined;
}

/** A warning the agent could not classify outlives the next turn completion. */
export function isLingeringWarning(failure: SessionFailure | null | undefined): boolean {
  return failure?.severity === "warning" && failure.category === "unknown";
}

/** The change a completed turn makes: its own failure or the kept warning, no goal, the new quota. */
export function turnCompletionChange(meta: unknown, state: AcpClientState, keptWarning: SessionFailure | null): Partial<AcpClientState> {
  const change: { -readonly [K in keyof AcpClientState]?: AcpClientState[K] } = {
    sessionFailure: sessionFailureIn(meta) ?? keptWarning ?? null,
  };
  if (state.goal) change.goal = null;
  const quota = isObject(meta) ? readTurnQuota(meta.quota) : undefined;
  if (quota) change.turnQuota = quota;
  return change;
}

/** Last-turn and running usage after a turn that reported its usage. */
export function turnUsageChange(usage: unknown, state: AcpClientState): Partial<AcpClientState> {
  const turn = readTurnUsage(usage);
  return turn ? { lastTurnUsage: turn, cumulativeUsage: addTurnUsage(state.cumulativeUsage, turn) } : {};
}
