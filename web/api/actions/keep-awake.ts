import type { SandboxModel } from "../models/page-records.ts";

export const KeepAwakeDurations = Object.freeze([
  { seconds: 3_600, label: "1 hour" },
  { seconds: 28_800, label: "8 hours" },
  { seconds: 86_400, label: "24 hours" },
]);

export const KEEP_AWAKE_NOTE = "Billed while awake";

const AWAKE_OR_WAKING = new Set(["queued", "scheduled", "starting", "running"]);

export function canKeepAwake(sandbox: Pick<SandboxModel, "status" | "desiredState">): boolean {
  return sandbox.desiredState === "running" && AWAKE_OR_WAKING.has(sandbox.status);
}

/** The time a sandbox is kept awake until, when that is still ahead. */
export function keptAwakeUntil(keepAwakeUntil: string | undefined, now: Date): Date | null {
  if (!keepAwakeUntil) return null;
  const until = new Date(keepAwakeUntil);
  return Number.isNaN(until.getTime()) || until.getTime() <= now.getTime() ? null : until;
}

function sameCalendarDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Awake until 17:30", or "Awake until tomorrow 09:00"; the caller formats the time. */
export function keepAwakeLabel(until: Date, now: Date, formatTime: (time: Date) => string): string {
  return sameCalendarDay(until, now) ? `Awake until ${formatTime(until)}` : `Awake until tomorrow ${formatTime(until)}`;
}
