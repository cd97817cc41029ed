import type { AcpClientState } from "../chat/acp-client-options.ts";
import type { ContextUsage, TurnUsage } from "../chat/acp-state.ts";
import { isObject } from "../chat/json-values.ts";
import { parseJson, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";
import { pageSessionStorage } from "./page-environment.ts";
import { threadKeyPart } from "./session-keys.ts";

/** The usage figures of a chat state that outlive a reload. */
export type UsageFigures = Pick<AcpClientState, "usage" | "contextPercent" | "lastTurnUsage" | "cumulativeUsage">;

const USAGE_FIELDS = ["usage", "contextPercent", "lastTurnUsage", "cumulativeUsage"] as const;

export function usageKey(runId: string, threadId: string): string {
  return `mzx:acp-context:${runId}:${threadKeyPart(threadId)}`;
}

function finite(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function contextUsageOf(value: unknown): ContextUsage | null {
  if (!isObject(value) || !finite(value.used) || !finite(value.size) || value.used < 0 || value.size <= 0) return null;
  return value as unknown as ContextUsage;
}

function turnUsageOf(value: unknown): TurnUsage | null {
  if (!isObject(value) || !finite(value.totalTokens) || !finite(value.inputTokens) || !finite(value.outputTokens)) return null;
  return value as unknown as TurnUsage;
}

function percentOf(value: unknown): number | null {
  return finite(value) && value >= 0 && value <= 100 ? value : null;
}

export function hasUsage(state: Pick<UsageFigures, "usage" | "contextPercent">): boolean {
  return (state.usage ?? null) !== null || (state.contextPercent ?? null) !== null;
}

/** The cached figures of a thread; what does not read as a figure is left out. */
export function readUsage(runId: string, threadId: string, storage?: StorageArea | null): UsageFigures | undefined {
  const area = storage === undefined ? pageSessionStorage() : storage;
  const raw = parseJson(readStored(area, usageKey(runId, threadId)));
  if (!isObject(raw)) return undefined;
  const figures: UsageFigures = {
    usage: contextUsageOf(raw.usage),
    contextPercent: percentOf(raw.contextPercent),
    lastTurnUsage: turnUsageOf(raw.lastTurnUsage),
    cumulativeUsage: turnUsageOf(raw.cumulativeUsage),
  };
  return hasUsage(figures) ? figures : undefined;
}

export function writeUsage(runId: string, threadId: string, state: UsageFigures, storage?: StorageArea | null): void {
  if (!hasUsage(state)) return;
  const area = storage === undefined ? pageSessionStorage() : storage;
  const record: UsageFigures = {
    usage: state.usage ?? null,
    contextPercent: state.contextPercent ?? null,
    lastTurnUsage: state.lastTurnUsage ?? null,
    cumulativeUsage: state.cumulativeUsage ?? null,
  };
  writeStored(area, usageKey(runId, threadId), JSON.stringify(record));
}

/** The state with its missing figures taken from the cache; the same state when nothing was missing. */
export function fillUsageGaps<S extends UsageFigures>(state: S, cached: UsageFigures | undefined): S {
  if (!cached) return state;
  let filled: S | undefined;
  for (const field of USAGE_FIELDS) {
    if ((state[field] ?? null) === null && (cached[field] ?? null) !== null) {
      filled ??= { ...state };
      (filled as Record<string, unknown>)[field] = cached[field];
    }
  }
  return filled ?? state;
}

/** Whether one of the four cached figures changed (by identity). */
export function usageChanged(previous: UsageFigures, next: UsageFigures): boolean {
  return USAGE_FIELDS.some((field) => previous[field] !== next[field]);
}

export const UsageCache = { readUsage, writeUsage, hasUsage, fillUsageGaps } as const;
