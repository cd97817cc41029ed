// The rail of the user's own messages: one mark per plain user message, and which one is current.
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { createPrefixMap } from "../transcript/prefix-map.ts";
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

const checkpointCache = new WeakMap<ThreadRecord, Checkpoint | null>();

function checkpointOf(record: ThreadRecord): Checkpoint | null {
  let checkpoint = checkpointCache.get(record);
  if (checkpoint !== undefined) return checkpoint;
  checkpoint = record.role === "user" && !isSpecial(customOf(record)) ? { id: String(record.id ?? ""), label: checkpointLabel(record) } : null;
  checkpointCache.set(record, checkpoint);
  return checkpoint;
}

const addCheckpoint = (record: ThreadRecord, _index: number, out: Checkpoint[]) => {
  const checkpoint = checkpointOf(record);
  if (checkpoint) out.push(checkpoint);
};

/**
 * The marks of a list of records, one list per caller: each call maps again only from the first
 * record that changed, and answers the same array while no mark changed (a streamed reply).
 */
export function createCheckpointList(): (records: readonly ThreadRecord[]) => readonly Checkpoint[] {
  const map = createPrefixMap<ThreadRecord, Checkpoint>();
  return (records) => map(records, addCheckpoint);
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
