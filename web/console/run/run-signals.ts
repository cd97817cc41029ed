// The session view's live figures, carried to the run layout's panes. Subscribers hear only real changes.
import type { BackgroundTask } from "../chat/acp-state.ts";
import type { RunSignalsSinks } from "../session/SessionView.tsx";
import type { SubagentTrace } from "../transcript/subagent-traces.ts";

export interface RunUsage {
  readonly used?: number;
  readonly size?: number;
  readonly percent?: number;
  readonly modelId?: string;
}

export type RunTasks = Parameters<NonNullable<RunSignalsSinks["onTasksChange"]>>[0];
export type ControllerRole = "controller" | "observer";

export interface RunSignalsState {
  readonly usage: RunUsage | null;
  readonly tasks: RunTasks | null;
  readonly subagents: readonly SubagentTrace[];
  readonly turnActive: boolean;
  readonly stopTurn: (() => boolean) | null;
  readonly controllerRole: ControllerRole | null;
  readonly title: string | null;
}

const INITIAL: RunSignalsState = { usage: null, tasks: null, subagents: [], turnActive: false, stopTurn: null, controllerRole: null, title: null };

function sameUsage(a: RunUsage | null, b: RunUsage | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.used === b.used && a.size === b.size && a.percent === b.percent && a.modelId === b.modelId;
}

const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((item, index) => Object.is(item, b[index]));

const sameRecord = (a: Readonly<Record<string, unknown>>, b: Readonly<Record<string, unknown>>) => {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
};

// The clock reading alone is no change.
function sameTasks(a: RunTasks | null, b: RunTasks | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.failed === b.failed && a.stale === b.stale && a.stop === b.stop && sameList(a.todos, b.todos) && sameList(a.background, b.background) && sameRecord(a.timing, b.timing);
}

export interface RunSignals {
  readonly runId: string;
  get(): RunSignalsState;
  subscribe(listener: () => void): () => void;
  readonly sinks: Required<RunSignalsSinks>;
}

export function createRunSignals(runId: string): RunSignals {
  let state = INITIAL;
  const listeners = new Set<() => void>();
  const set = <K extends keyof RunSignalsState>(key: K, value: RunSignalsState[K], equal: (a: RunSignalsState[K], b: RunSignalsState[K]) => boolean = Object.is) => {
    if (equal(state[key], value)) return;
    state = { ...state, [key]: value };
    for (const listener of [...listeners]) listener();
  };
  return {
    runId,
    get: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    sinks: {
      onUsageChange: (usage) => set("usage", usage, sameUsage),
      onTasksChange: (tasks) => set("tasks", tasks, sameTasks),
      onSubagentsChange: (subagents) => set("subagents", subagents, sameList),
      onTurnActiveChange: (active) => set("turnActive", active),
      onStopTurnChange: (stop) => set("stopTurn", stop),
      onControllerRoleChange: (role) => set("controllerRole", role),
      onTitleChange: (title) => set("title", title),
    },
  };
}
