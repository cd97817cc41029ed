// Where a starting run is on its way to a live agent: three steps, the active one from the run
// status, the channel phase and the server's boot detail.
import { BootPhaseTable } from "./view-failure-words.ts";

export const BOOT_STEP_LABELS = ["Reserve a sandbox", "Prepare the workspace", "Start the agent"] as const;
const BOOT_TITLES = ["Reserving a sandbox", "Setting up the workspace", "Starting the agent"] as const;

/** A run created this recently counts its boot time from its creation. */
export const BOOT_CLOCK_FROM_CREATION_MS = 1_800_000;
export const BOOT_SLOW_MS = 90_000;
export const BOOT_SLOW_TEXT = "Taking longer than usual. It keeps going if you leave this page.";

export type BootStepState = "done" | "active" | "pending";

export interface BootProgressState {
  /** 0 to 2, or 3 when every step is done. */
  readonly active: number;
  readonly steps: readonly { readonly label: string; readonly state: BootStepState; readonly detail?: string }[];
  readonly title: string;
  readonly detail: string | undefined;
}

const STARTED = new Set(["running", "paused"]);
const LATE_PHASES = new Set(["initializing", "resuming", "authenticating"]);

export function showsBootProgress(input: { readOnly: boolean; transcriptEmpty: boolean; phase: string; runStatus: string | null }): boolean {
  if (input.readOnly || !input.transcriptEmpty || input.phase === "ready") return false;
  if (input.runStatus === "queued" || input.runStatus === "provisioning") return true;
  return STARTED.has(input.runStatus ?? "") && input.phase !== "error" && input.phase !== "closed";
}

export function bootProgress(input: { phase: string; runStatus: string | null; bootDetail: string }): BootProgressState {
  const phrase = BootPhaseTable(input.bootDetail);
  const floor = STARTED.has(input.runStatus ?? "") || LATE_PHASES.has(input.phase) ? 2 : input.runStatus === "provisioning" ? 1 : 0;
  const active = input.phase === "ready" ? 3 : Math.max(floor, phrase?.step ?? 0);
  const label = phrase && phrase.step === active ? phrase.label : undefined;
  const steps = BOOT_STEP_LABELS.map((stepLabel, index) => ({
    label: stepLabel,
    state: (index < active ? "done" : index === active ? "active" : "pending") as BootStepState,
    ...(index === active && label !== undefined ? { detail: label } : {}),
  }));
  if (active === 0 && label === "Waiting for capacity") {
    return { active, steps, title: "Waiting for a sandbox", detail: "Every sandbox is busy. Yours starts as soon as one frees up." };
  }
  return { active, steps, title: BOOT_TITLES[Math.min(active, 2)]!, detail: active < 2 ? label : undefined };
}

/** The run's creation when recent, else the moment the row appeared. */
export function bootClockStart(createdAt: number | null, appearedAt: number): number {
  if (createdAt === null || appearedAt - createdAt >= BOOT_CLOCK_FROM_CREATION_MS) return appearedAt;
  return createdAt;
}

/** Records when each step first became active; returns the same list when nothing changed. */
export function recordStepStart(starts: readonly (number | undefined)[], active: number, now: number): readonly (number | undefined)[] {
  if (active > 2 || starts[active] !== undefined) return starts;
  const next = [...starts];
  next[active] = now;
  return next;
}

/** A step's own time: the active one since it began, a done one until the next one began. */
export function stepTime(starts: readonly (number | undefined)[], index: number, active: number, now: number): number | undefined {
  const start = starts[index];
  if (start === undefined || index > active) return undefined;
  if (index === active) return now - start;
  const next = starts.slice(index + 1).find((value) => value !== undefined);
  return next === undefined ? undefined : next - start;
}
