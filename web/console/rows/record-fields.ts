// Typed reads of a thread record's content and custom metadata; anything malformed reads as absent.
import type { ThreadRecord, ThreadRecordPart } from "../transcript/thread-record.ts";

export type RecordPart = ThreadRecordPart;

export function partsOf(record: ThreadRecord): readonly RecordPart[] {
  if (typeof record.content === "string") return [{ type: "text", text: record.content }];
  return Array.isArray(record.content) ? record.content : [];
}

export function customOf(record: ThreadRecord): Record<string, unknown> {
  const custom = (record.metadata as { custom?: unknown } | undefined)?.custom;
  return typeof custom === "object" && custom !== null ? (custom as Record<string, unknown>) : {};
}

export function textOfPart(part: RecordPart): string | undefined {
  return part.type === "text" && typeof (part as { text?: unknown }).text === "string" ? (part as { text: string }).text : undefined;
}

/** The text parts, in order. */
export function textsOf(record: ThreadRecord): string[] {
  const texts: string[] = [];
  for (const part of partsOf(record)) {
    const text = textOfPart(part);
    if (text !== undefined) texts.push(text);
  }
  return texts;
}

export function isRunning(record: ThreadRecord): boolean {
  return record.status?.type === "running";
}

export function createdAtOf(record: ThreadRecord): Date | undefined {
  const value = record.createdAt as unknown;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? undefined : value;
  return undefined;
}

export function stringField(custom: Record<string, unknown>, key: string): string | undefined {
  const value = custom[key];
  return typeof value === "string" && value !== "" ? value : undefined;
}

export interface AgentField {
  readonly harness: string;
  readonly model: string;
}

export function agentOf(custom: Record<string, unknown>): AgentField | undefined {
  const agent = custom["agent"] as { harness?: unknown; model?: unknown } | undefined;
  if (typeof agent !== "object" || agent === null) return undefined;
  return { harness: typeof agent.harness === "string" ? agent.harness : "", model: typeof agent.model === "string" ? agent.model : "" };
}

export interface EventField {
  readonly kind: string;
  readonly [key: string]: unknown;
}

export function eventOf(custom: Record<string, unknown>): EventField | undefined {
  const event = custom["event"] as { kind?: unknown } | undefined;
  return typeof event === "object" && event !== null && typeof event.kind === "string" ? (event as EventField) : undefined;
}
