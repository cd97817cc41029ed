// The rail of the user's own messages: one mark per plain user message, and which one is current.
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { customOf, stringField, textsOf } from "./record-fields.ts";

export interface Checkpoint {
  readonly id: string;
  readonly label: string;
}

const LABEL_CHARS = 160;
const CURRENT_LINE = 0.35;

function isSpecial(custom: Record<string, unknown>): boolean {
  return custom["reclaimContinue"] === true || custom["accountMoved"] === true || custom["delegation"] !== undefined || stringField(custom, "workflowStage") !== undefined;
}

export function checkpointLabel(record: ThreadRecord): string {
  const text = textsOf(record).join(" ").replace(/\s+/g, " ").trim();
  if (text !== "") return text.slice(0, LABEL_CHARS);
  const names = (record.attachments ?? []).map((attachment) => attachment.name).filter((name) => typeof name === "string" && name !== "");
  if (names.length === 0) return "Attachment";
  return names.length === 1 ? names[0]! : `${names[0]} and ${names.length - 1} more`;
}

const labelCache = new WeakMap<ThreadRecord, string | null>();

function checkpointOf(record: ThreadRecord): string | null {
  let label = labelCache.get(record);
  if (label !== undefined) return label;
  label = record.role === "user" && !isSpecial(customOf(record)) ? checkpointLabel(record) : null;
  labelCache.set(record, label);
  return label;
}

/** The summary the rail recomputes from: it changes only when user messages do. */
export function checkpointSummary(records: readonly ThreadRecord[]): string {
  let summary = "";
  for (const record of records) {
    const label = checkpointOf(record);
    if (label !== null) summary += `${String(record.id ?? "")}\u0000${label}\u0001`;
  }
  return summary;
}

export function checkpointsFromSummary(summary: string): Checkpoint[] {
  if (summary === "") return [];
  return summary
    .slice(0, -1)
    .split("\u0001")
    .map((entry) => {
      const cut = entry.indexOf("\u0000");
      return { id: entry.slice(0, cut), label: entry.slice(cut + 1) };
    });
}

export interface ListGeometry {
  /** The row's top in the list's own coordinates, or undefined when it has none. */
  rowStart(id: string): number | undefined;
  readonly scrollOffset: number;
  readonly viewportHeight: number;
  readonly atEnd: boolean;
}

/** The selected mark if still there; else the last at end; else the last whose row starts above 35 %. */
export function currentCheckpoint(checkpoints: readonly Checkpoint[], selected: string | null, geometry: ListGeometry): string | null {
  if (checkpoints.length === 0) return null;
  if (selected !== null && checkpoints.some((checkpoint) => checkpoint.id === selected)) return selected;
  if (geometry.atEnd) return checkpoints[checkpoints.length - 1]!.id;
  const line = geometry.scrollOffset + geometry.viewportHeight * CURRENT_LINE;
  let current: string | null = null;
  for (const checkpoint of checkpoints) {
    const start = geometry.rowStart(checkpoint.id);
    if (start === undefined) continue;
    if (start <= line) current = checkpoint.id;
    else break;
  }
  return current;
}
