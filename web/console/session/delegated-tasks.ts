// Tasks a session hands to child sessions: the transcript's markers gathered into one part, the
// status words and tones, when the list is polled, and the texts of the rows and details card.
import type { DelegatedTaskChange, DelegatedTaskRecord } from "../../api/models/page-records.ts";
import { toolTitle } from "../transcript/tool-titles.ts";
import { toolRowFromPart } from "../transcript/tool-part-readers.ts";
import type { ThreadRecordPart } from "../transcript/thread-record.ts";

export const DELEGATED_TASKS_PART = "data-delegated-tasks";
export const CANCEL_REASON = "cancelled_from_console";
export const POLL_INTERVAL_MS = 5_000;
/** How long a task id the list never shows keeps the polling going. */
export const MISSING_TASK_POLL_LIMIT_MS = 120_000;

export const delegatedTasksKey = (runId: string) => ["delegated-tasks", runId] as const;

export interface DelegatedCall {
  readonly toolCallId: string;
  readonly label: string;
  readonly output: string;
}

export interface DelegatedTaskRef {
  readonly taskId: string;
  readonly childRunId: string;
  readonly calls: readonly DelegatedCall[];
}

export interface DelegatedTasksData {
  readonly id: string;
  readonly tasks: readonly DelegatedTaskRef[];
}

// The ids end where the hex ends: a longer or shorter id is not a marker.
const MARKER = /mirtolex-delegated-task:(dtk_[0-9a-f]{16}):(run_[0-9a-f]{16})(?![0-9A-Za-z_])/g;

/** The tasks an output names, each once, in the order they first appear. */
export function markersIn(output: string): { taskId: string; childRunId: string }[] {
  const found = new Map<string, string>();
  for (const match of output.matchAll(MARKER)) {
    if (!found.has(match[1]!)) found.set(match[1]!, match[2]!);
  }
  return [...found].map(([taskId, childRunId]) => ({ taskId, childRunId }));
}

type Part = ThreadRecordPart;

function callOf(part: Part): { call: DelegatedCall; markers: ReturnType<typeof markersIn> } | undefined {
  if (part.type !== "tool-call") return undefined;
  const row = toolRowFromPart(part as Parameters<typeof toolRowFromPart>[0]);
  const output = typeof row.output === "string" ? row.output : "";
  const markers = markersIn(output);
  if (markers.length === 0) return undefined;
  return { call: { toolCallId: row.toolCallId, label: toolTitle(row) || row.title, output }, markers };
}

/** Replaces every tool call that delegated a task by one part standing where the first of them stood. */
export function groupDelegatedTasks(parts: readonly Part[]): readonly Part[] {
  const tasks = new Map<string, { childRunId: string; calls: DelegatedCall[] }>();
  let at = -1;
  let firstCallId = "";
  const kept: Part[] = [];
  for (const part of parts) {
    const found = callOf(part);
    if (!found) {
      kept.push(part);
      continue;
    }
    if (at < 0) {
      at = kept.length;
      firstCallId = found.call.toolCallId;
    }
    for (const marker of found.markers) {
      const task = tasks.get(marker.taskId) ?? { childRunId: marker.childRunId, calls: [] };
      task.calls.push(found.call);
      tasks.set(marker.taskId, task);
    }
  }
  if (at < 0) return parts;
  const data: DelegatedTasksData = {
    id: `delegated-${firstCallId}`,
    tasks: [...tasks].map(([taskId, task]) => ({ taskId, childRunId: task.childRunId, calls: task.calls })),
  };
  kept.splice(at, 0, { type: DELEGATED_TASKS_PART, data } as unknown as Part);
  return kept;
}

export type StatusTone = "info" | "warning" | "success" | "destructive" | "muted";
export type StatusLabel = "Done" | "Failed" | "Stopped" | "Question for the parent agent" | "Needs you" | "Working";

const TONES: Readonly<Record<StatusLabel, StatusTone>> = {
  Working: "info",
  "Needs you": "warning",
  "Question for the parent agent": "warning",
  Done: "success",
  Failed: "destructive",
  Stopped: "muted",
};

type StatusFields = Pick<DelegatedTaskRecord, "status" | "pendingRequests">;

export function statusLabel(task: StatusFields): StatusLabel {
  if (task.status === "completed") return "Done";
  if (task.status === "failed") return "Failed";
  if (task.status === "cancelled") return "Stopped";
  if (task.pendingRequests.length > 0) {
    return task.pendingRequests.every((request) => request.parentMayAnswer) ? "Question for the parent agent" : "Needs you";
  }
  if (task.status === "waiting") return "Needs you";
  return "Working";
}

export const toneOf = (label: StatusLabel): StatusTone => TONES[label];

/** A session's own display state in the same words. */
export function displayStateLabel(state: string): StatusLabel {
  switch (state) {
    case "ready":
    case "completed":
    case "winding-down":
      return "Done";
    case "failed":
    case "interrupted":
      return "Failed";
    case "cancelled":
    case "stopping":
      return "Stopped";
    case "waiting":
    case "limited":
      return "Needs you";
    default:
      return "Working";
  }
}

export const isFinished = (task: Pick<DelegatedTaskRecord, "status">): boolean =>
  task.status === "completed" || task.status === "failed" || task.status === "cancelled";

export interface PollInput {
  readonly tasks: readonly DelegatedTaskRecord[] | undefined;
  /** Shown task ids not in the list, with when each was first seen missing. */
  readonly missingSince: ReadonlyMap<string, number>;
  readonly now: number;
}

export function missingStillAwaited(since: number | undefined, now: number): boolean {
  return since !== undefined && now - since < MISSING_TASK_POLL_LIMIT_MS;
}

export function shouldPoll({ tasks, missingSince, now }: PollInput): boolean {
  if (tasks === undefined) return true;
  if ([...missingSince.values()].some((since) => missingStillAwaited(since, now))) return true;
  return tasks.some((task) => !isFinished(task));
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export const groupHeading = (count: number) => plural(count, "delegated task", "delegated tasks");

export interface SummaryPart {
  readonly text: string;
  readonly tone: StatusTone;
}

/** The counts of a group, in a fixed order, leaving out what is zero. */
export function summaryParts(tasks: readonly StatusFields[]): SummaryPart[] {
  const count = (label: StatusLabel) => tasks.filter((task) => statusLabel(task) === label).length;
  const rows: [number, string, StatusTone][] = [
    [count("Working"), "working", "info"],
    [count("Needs you"), "needs you", "warning"],
    [count("Question for the parent agent"), "", "warning"],
    [count("Failed"), "failed", "destructive"],
    [count("Done"), "done", "muted"],
    [count("Stopped"), "stopped", "muted"],
  ];
  return rows
    .filter(([n]) => n > 0)
    .map(([n, words, tone]) => ({ text: words === "" ? plural(n, "question", "questions") : `${n} ${words}`, tone }));
}

export const summaryText = (parts: readonly SummaryPart[]) => parts.map((part) => part.text).join(" · ");

const time = (value: string): number | undefined => {
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? undefined : parsed;
};

/** A finished task's completion minus its creation; an unfinished one's time since creation. */
export function taskElapsedMs(task: Pick<DelegatedTaskRecord, "status" | "createdAt" | "completedAt">, now: number): number | undefined {
  const start = time(task.createdAt);
  if (start === undefined) return undefined;
  const end = isFinished(task) ? time(task.completedAt) : now;
  return end === undefined ? undefined : Math.max(0, end - start);
}

/** From the earliest creation to the latest completion, or to now while any task runs. */
export function groupElapsedMs(tasks: readonly Pick<DelegatedTaskRecord, "status" | "createdAt" | "completedAt">[], now: number): number | undefined {
  const starts = tasks.map((task) => time(task.createdAt)).filter((value): value is number => value !== undefined);
  if (starts.length === 0) return undefined;
  const running = tasks.some((task) => !isFinished(task));
  const ends = tasks.map((task) => time(task.completedAt)).filter((value): value is number => value !== undefined);
  const end = running ? now : ends.length > 0 ? Math.max(...ends) : undefined;
  return end === undefined ? undefined : Math.max(0, end - Math.min(...starts));
}

export const taskTitle = (title: string | undefined) => (title?.trim() ? title.trim() : "Untitled task");

function changeLine(change: DelegatedTaskChange): string {
  const text = `${plural(change.commits, "commit", "commits")}, +${change.insertions} −${change.deletions} in ${plural(change.filesChanged, "file", "files")}`;
  return change.repository === "workspace" ? text : `${text} in ${change.repository}`;
}

/** What the details card says of a finished task's changes; nothing when there is nothing to say. */
export function changesLines(task: Pick<DelegatedTaskRecord, "changes" | "changesCapture" | "changesCaptureDetail">): string[] {
  if (task.changesCapture === "not_captured") {
    return [task.changesCaptureDetail.trim() ? `Changes not captured: ${task.changesCaptureDetail.trim()}` : "Changes not captured"];
  }
  if (task.changes.length === 0) return task.changesCapture === "captured" ? ["No changes"] : [];
  return task.changes.map(changeLine);
}

/** A pull request link only for https without credentials; anything else stays plain text. */
export function publicationHref(url: string): string | undefined {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "https:" || parsed.username !== "" || parsed.password !== "") return undefined;
  return parsed.href;
}

export const toolCallsToggle = (open: boolean, count: number) => (open ? "Hide the tool calls" : `Show ${plural(count, "tool call", "tool calls")}`);

export const announcement = (title: string | undefined, label: StatusLabel) => `Delegated task ${taskTitle(title)}: ${label}.`;

/** Announcements for known tasks whose status label changed since the last list. */
export function statusChanges(
  before: ReadonlyMap<string, StatusLabel>,
  tasks: readonly DelegatedTaskRecord[],
): { labels: Map<string, StatusLabel>; said: string[] } {
  const labels = new Map(before);
  const said: string[] = [];
  for (const task of tasks) {
    const label = statusLabel(task);
    const previous = before.get(task.taskId);
    if (previous !== undefined && previous !== label) said.push(announcement(task.title, label));
    labels.set(task.taskId, label);
  }
  return { labels, said };
}

export const promptGroupLabel = (kind: "result" | "question", title: string | undefined) =>
  `${kind === "result" ? "Result from" : "Question from"} ${title?.trim() ? title.trim() : "a delegated task"}`;
