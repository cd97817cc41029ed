// The sidebar's row model of a run: its group, title, status line and times.
import type { RunModel } from "../../api/models/page-records.ts";

export type SessionGroup = "needs_you" | "working" | "in_review" | "recent";

export const GROUP_RANK: Readonly<Record<SessionGroup, number>> = { needs_you: 0, working: 1, in_review: 2, recent: 3 };

export const GROUP_LABELS: Readonly<Record<SessionGroup, string>> = {
  needs_you: "Needs you",
  working: "Working",
  in_review: "In review",
  recent: "Recent",
};

export type StatusTone = "warn" | "active" | "open" | "merged" | "danger" | "muted";

/** The colour class of each tone. */
export const TONE_CLASSES: Readonly<Record<StatusTone, string>> = {
  warn: "text-warning",
  active: "text-info",
  open: "text-success",
  merged: "text-info",
  danger: "text-destructive",
  muted: "text-muted-foreground",
};

export interface PullRequestRef {
  readonly number: string;
  readonly state: "open" | "merged" | "closed";
}

export interface SessionRow {
  readonly runId: string;
  readonly projectId: string;
  readonly title: string;
  readonly primaryThreadId: string;
  readonly agentDefinitionId: string;
  readonly createdByUserId: string;
  readonly status: string;
  readonly group: SessionGroup;
  /** Milliseconds since 1970; 0 when unreadable. */
  readonly updatedAt: number;
  readonly waiting: { readonly kind: string; readonly since: number } | null;
  readonly pullRequest: PullRequestRef | null;
  readonly folderId: string;
  readonly forkSourceRunId: string;
  readonly archived: boolean;
  readonly working: boolean;
  readonly lastHeartbeatStatus: string;
  readonly failureReason: string;
  readonly desiredState: string;
}

export type SessionRunFields = Pick<
  RunModel,
  | "id"
  | "status"
  | "attentionKind"
  | "sessionTitle"
  | "objective"
  | "createdByUserId"
  | "agentDefinitionId"
  | "primaryThreadId"
  | "updatedAt"
  | "createdAt"
  | "folderId"
  | "forkSourceRunId"
  | "archivedAt"
  | "lastHeartbeatStatus"
  | "failureReason"
  | "desiredState"
>;

const WORKING_STATUSES = new Set(["queued", "provisioning", "running", "pausing", "cancelling"]);

export const UNTITLED_SESSION = "Untitled session";

export function sessionGroupOf(run: Pick<RunModel, "status" | "attentionKind">): SessionGroup {
  if (run.status === "running" && run.attentionKind.trim() !== "") return "needs_you";
  if (WORKING_STATUSES.has(run.status)) return "working";
  return "recent";
}

export function sessionTitleOf(run: Pick<RunModel, "sessionTitle" | "objective">): string {
  const title = (run.sessionTitle.trim() || run.objective.trim()).trim();
  return title === "" ? UNTITLED_SESSION : title;
}

/** An unreadable or missing time counts as 0. */
export function timeOf(text: string): number {
  if (text.trim() === "") return 0;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : 0;
}

export function updatedTimeOf(run: Pick<RunModel, "updatedAt" | "createdAt">): number {
  return timeOf(run.updatedAt.trim() !== "" ? run.updatedAt : run.createdAt);
}

function isWorking(run: Pick<RunModel, "status" | "lastHeartbeatStatus">): boolean {
  if (run.status === "queued" || run.status === "provisioning" || run.status === "pausing") return true;
  return run.status === "running" && run.lastHeartbeatStatus !== "ready";
}

export function toSessionRow(run: SessionRunFields, projectId: string): SessionRow {
  const group = sessionGroupOf(run);
  const updatedAt = updatedTimeOf(run);
  return {
    runId: run.id,
    projectId,
    title: sessionTitleOf(run),
    primaryThreadId: run.primaryThreadId,
    agentDefinitionId: run.agentDefinitionId,
    createdByUserId: run.createdByUserId,
    status: run.status,
    group,
    updatedAt,
    waiting: group === "needs_you" ? { kind: run.attentionKind, since: updatedAt } : null,
    pullRequest: null,
    folderId: run.folderId,
    forkSourceRunId: run.forkSourceRunId,
    archived: run.archivedAt.trim() !== "",
    working: isWorking(run),
    lastHeartbeatStatus: run.lastHeartbeatStatus,
    failureReason: run.failureReason,
    desiredState: run.desiredState,
  };
}

const WAITING_LABELS: Readonly<Record<string, string>> = {
  plan_gate: "Plan ready",
  acp: "Needs permission",
  ask_user: "Has a question",
  workflow_gate: "Waiting for approval",
};

const FAIL_WORDS = new Set(["fail", "failed", "failure", "failures", "failing"]);
const TEST_WORDS = new Set(["test", "tests"]);

/** "Tests failed" when the reason names tests and a failure, as whole words. */
export function failureLabel(reason: string): string {
  const words = reason.toLowerCase().replace(/[_-]+/g, " ").split(/[^\p{L}\p{N}]+/u);
  const tests = words.some((word) => TEST_WORDS.has(word));
  const failed = words.some((word) => FAIL_WORDS.has(word));
  return tests && failed ? "Tests failed" : "Failed";
}

type StatusFields = Pick<SessionRow, "status" | "lastHeartbeatStatus" | "failureReason" | "desiredState">;

export function statusLabel(row: StatusFields): string {
  switch (row.status) {
    case "running":
      return row.lastHeartbeatStatus === "running" || row.lastHeartbeatStatus.trim() === "" ? "Working" : "Ready";
    case "paused":
      return row.failureReason === "sandbox_stopped" && row.desiredState !== "paused" ? "Asleep" : "Paused";
    case "failed":
      return failureLabel(row.failureReason);
    case "succeeded":
      return "Done";
    case "cancelled":
      return "Stopped";
    case "queued":
    case "provisioning":
      return "Starting";
    case "pausing":
      return "Pausing";
    case "cancelling":
      return "Stopping";
    default:
      return "Working";
  }
}

export type StatusIcon = "waiting" | "spinner" | "still" | "pull-request" | "failed" | "stopped" | "paused" | "done";

export interface StatusLine {
  readonly icon: StatusIcon;
  readonly label: string;
  readonly tone: StatusTone;
}

const PULL_REQUEST_STATES: Readonly<Record<PullRequestRef["state"], { readonly word: string; readonly tone: StatusTone }>> = {
  open: { word: " open", tone: "open" },
  merged: { word: " merged", tone: "merged" },
  closed: { word: " closed", tone: "muted" },
};

export function statusLine(row: Pick<SessionRow, "group" | "waiting" | "pullRequest"> & StatusFields): StatusLine {
  if (row.group === "needs_you") {
    const label = WAITING_LABELS[row.waiting?.kind ?? ""] ?? "Waiting on you";
    return { icon: "waiting", label, tone: "warn" };
  }
  if (row.group === "working") {
    const label = statusLabel(row);
    return { icon: label === "Ready" ? "still" : "spinner", label, tone: "active" };
  }
  if (row.pullRequest) {
    const state = PULL_REQUEST_STATES[row.pullRequest.state];
    return { icon: "pull-request", label: `PR #${row.pullRequest.number}${state.word}`, tone: state.tone };
  }
  if (row.status === "failed") return { icon: "failed", label: statusLabel(row), tone: "danger" };
  if (row.status === "cancelling" || row.status === "cancelled") {
    return { icon: "stopped", label: statusLabel(row), tone: "muted" };
  }
  if (row.status === "paused") return { icon: "paused", label: statusLabel(row), tone: "muted" };
  return { icon: "done", label: "Done", tone: "muted" };
}

/** "now" under a minute (and for an unreadable time), then m, h and d. */
export function relativeTime(atMs: number, nowMs: number): string {
  if (atMs <= 0) return "now";
  const seconds = Math.floor((nowMs - atMs) / 1000);
  if (seconds < 60) return "now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(hours / 24)}d`;
}

const TOOLTIP_LIMIT = 200;

export function rowTooltip(title: string): string {
  const collapsed = title.replace(/\s+/g, " ").trim();
  return collapsed.length > TOOLTIP_LIMIT ? `${collapsed.slice(0, TOOLTIP_LIMIT - 1)}…` : collapsed;
}

export function sessionPath(projectId: string, runId: string): string {
  return `/projects/${projectId}/runs/${runId}`;
}
