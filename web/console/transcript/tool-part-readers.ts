// What the tool rows read back from a converted tool-call part.
import { ASYNC_LAUNCH_TEXT, type ToolRow } from "./tool-row.ts";
import type { ThreadRecordPart, ToolApproval } from "./thread-record.ts";

type ToolCallPart = Extract<ThreadRecordPart, { type: "tool-call" }>;

/** The part's row metadata, as the converter writes it under `providerMetadata.mirtolex`. */
export interface ToolRowMetadata {
  readonly title: string;
  readonly status: string;
  readonly toolKind: string;
  readonly output?: string;
  readonly diffs?: ToolRow["diffs"];
  readonly images?: ToolRow["images"];
  readonly error?: string;
  readonly locationCount?: number;
  readonly startedAt?: string;
  readonly runningAt?: string;
  readonly updatedAt?: string;
  readonly meta?: Record<string, unknown>;
  readonly subagentOf?: string;
  readonly subagentCalls?: number;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function rowMetadata(part: ToolCallPart): Partial<ToolRowMetadata> {
  const own = part.providerMetadata?.["mirtolex"];
  return isObject(own) ? (own as Partial<ToolRowMetadata>) : {};
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function timeOrNull(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export function toolRowFromPart(part: ToolCallPart): ToolRow {
  const row = rowMetadata(part);
  const output = text(row.output);
  const args = isObject(part.args) ? (part.args as Record<string, unknown>) : {};
  const toolKind = text(row.toolKind) || (part.toolName === "tool" ? "" : text(part.toolName));
  return {
    toolCallId: text(part.toolCallId),
    title: text(row.title),
    toolKind,
    status: text(row.status),
    input: Object.keys(args).length > 0 ? args : null,
    output: output.startsWith(ASYNC_LAUNCH_TEXT) ? "" : output,
    diffs: Array.isArray(row.diffs) ? row.diffs : [],
    images: Array.isArray(row.images) ? row.images : [],
    error: text(row.error),
    locationCount: typeof row.locationCount === "number" ? row.locationCount : null,
    startedAt: timeOrNull(row.startedAt),
    runningAt: timeOrNull(row.runningAt),
    updatedAt: timeOrNull(row.updatedAt),
    parentId: typeof part.parentId === "string" ? part.parentId : null,
    meta: isObject(row.meta) ? row.meta : null,
    subagentOf: text(row.subagentOf),
  };
}

export function subagentCallCount(part: ToolCallPart): number {
  const count = rowMetadata(part).subagentCalls;
  return typeof count === "number" && Number.isFinite(count) ? count : 0;
}

export type ToolPartState =
  | "approval-requested"
  | "output-denied"
  | "output-error"
  | "output-available"
  | "approval-responded"
  | "input-available"
  | "input-streaming";

export function toolPartState(row: ToolRow, approval: ToolApproval | undefined): ToolPartState {
  if (approval && approval.approved === undefined && approval.resolution === undefined && approval.optionId === undefined) {
    return "approval-requested";
  }
  if (approval?.resolution === "cancelled" || approval?.resolution === "expired") return "output-denied";
  if (row.status === "failed") return "output-error";
  if (row.status === "completed") return "output-available";
  if (approval && (approval.optionId !== undefined || approval.approved !== undefined)) {
    return row.status === "" || row.status === "pending" ? "approval-responded" : "input-available";
  }
  if (row.status === "in_progress" || row.status === "running" || row.input !== null) return "input-available";
  return "input-streaming";
}
