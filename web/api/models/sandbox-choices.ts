// Sandbox sizes, wake states and the choices the sandbox pickers offer.
import type { SandboxDetail } from "./page-records.ts";

export interface SandboxSize {
  readonly name: string;
  readonly label: string;
  readonly emoji: string;
  readonly vcpus: number;
  readonly memoryGib: number;
  readonly storageGib: number;
}

export const SandboxSizes: readonly SandboxSize[] = Object.freeze([
  { name: "small", label: "Shrimp", emoji: "🦐", vcpus: 4, memoryGib: 8, storageGib: 40 },
  { name: "medium", label: "Tuna", emoji: "🐟", vcpus: 8, memoryGib: 16, storageGib: 120 },
  { name: "large", label: "Shark", emoji: "🦈", vcpus: 16, memoryGib: 32, storageGib: 200 },
  { name: "xlarge", label: "Whale", emoji: "🐋", vcpus: 32, memoryGib: 64, storageGib: 250 },
]);

export function sandboxSize(name: string): SandboxSize | undefined {
  const key = name.trim().toLowerCase();
  return SandboxSizes.find((size) => size.name === key);
}

export function sandboxSizeText(size: SandboxSize): string {
  return `${size.vcpus} vCPU · ${size.memoryGib} GiB`;
}

export function sandboxSizeLabel(sandbox: Pick<SandboxDetail, "instanceClass" | "resourceSize">): string {
  if ((sandbox.instanceClass ?? "") !== "") return "Custom spec";
  return sandboxSize(sandbox.resourceSize)?.label ?? "";
}

/** The size a choice stands for: the given one when it names a size, else the fallback. */
export function choiceSizeName(size: string | undefined, fallback: string): string {
  const given = size?.trim() ?? "";
  return given !== "" && given !== "unspecified" ? given : fallback;
}

export type WakeState = "awake" | "waking" | "falling-asleep" | "asleep";

const STARTING = new Set(["queued", "scheduled", "starting"]);

export function sandboxWakeState(sandbox: Pick<SandboxDetail, "status" | "desiredState">): WakeState | null {
  if (sandbox.desiredState === "stopped") {
    if (sandbox.status === "stopped") return "asleep";
    if (STARTING.has(sandbox.status) || sandbox.status === "running" || sandbox.status === "stopping") {
      return "falling-asleep";
    }
    return null;
  }
  if (sandbox.desiredState === "running") {
    if (sandbox.status === "running") return "awake";
    if (STARTING.has(sandbox.status)) return "waking";
  }
  return null;
}

export function wakeStateLabel(state: WakeState, sandbox: Pick<SandboxDetail, "lastStopSnapshotId">): string {
  switch (state) {
    case "awake":
      return "Awake";
    case "waking":
      return "Waking…";
    case "falling-asleep":
      return "Going to sleep";
    case "asleep":
      return sandbox.lastStopSnapshotId.trim() !== "" ? "Wakes when you send" : "Starts fresh";
  }
}

export interface SandboxChoice {
  readonly sandbox: SandboxDetail;
  readonly state: WakeState;
  readonly stateLabel: string;
  readonly disabledReason?: string;
  readonly size?: SandboxSize;
  readonly sizeLabel: string;
}

export interface SandboxChoiceOptions {
  /** The sandbox the picker was opened for. */
  readonly openedFor?: string;
  readonly regionCode?: string;
  readonly customSpec?: boolean;
}

const STATE_ORDER: Readonly<Record<WakeState, number>> = { awake: 0, waking: 1, "falling-asleep": 2, asleep: 3 };

function disabledReason(sandbox: SandboxDetail, state: WakeState, options: SandboxChoiceOptions): string | undefined {
  const region = options.regionCode?.trim() ?? "";
  if (region !== "" && sandbox.regionCode.trim() !== region) return "In another region";
  if (state === "falling-asleep") return "Going to sleep, try again in a moment";
  if (options.customSpec && sandbox.standbySpare && !sandbox.instanceClass) {
    return "Not at your organization's custom spec";
  }
  return undefined;
}

export function sandboxChoices(
  sandboxes: readonly SandboxDetail[],
  options: SandboxChoiceOptions = {},
): SandboxChoice[] {
  const seen = new Set<string>();
  const entries: { choice: SandboxChoice; index: number }[] = [];
  sandboxes.forEach((sandbox, index) => {
    if (seen.has(sandbox.id)) return;
    seen.add(sandbox.id);
    const state = sandboxWakeState(sandbox);
    if (state === null || state === "falling-asleep") return;
    if (state === "asleep" && (sandbox.id !== options.openedFor || sandbox.standbySpare)) return;
    const size = sandbox.instanceClass ? undefined : sandboxSize(sandbox.resourceSize);
    const reason = disabledReason(sandbox, state, options);
    entries.push({
      index,
      choice: {
        sandbox,
        state,
        stateLabel: wakeStateLabel(state, sandbox),
        ...(reason === undefined ? {} : { disabledReason: reason }),
        ...(size === undefined ? {} : { size }),
        sizeLabel: sandboxSizeLabel(sandbox),
      },
    });
  });
  entries.sort((a, b) => {
    const byState = STATE_ORDER[a.choice.state] - STATE_ORDER[b.choice.state];
    if (byState !== 0) return byState;
    const byEnabled = Number(a.choice.disabledReason !== undefined) - Number(b.choice.disabledReason !== undefined);
    if (byEnabled !== 0) return byEnabled;
    if (a.choice.state === "asleep") {
      const [first, second] = [a.choice.sandbox.completedAt, b.choice.sandbox.completedAt];
      if (first !== second) return first > second ? -1 : 1;
    }
    return a.index - b.index;
  });
  return entries.map((entry) => entry.choice);
}

export function chatCountLabel(count: number): string {
  if (count <= 0) return "";
  return count === 1 ? "1 chat" : `${count} chats`;
}
