// The turn a runtime snapshot reports as still running, for rebuilding it in the transcript.
import type { PlanEntry, ToolCallEvent } from "./acp-events.ts";
import { firstText, isObject, type JsonObject } from "./json-values.ts";

export type ActiveTurnItem =
  | { readonly kind: "message"; readonly role: "assistant" | "thought"; readonly text: string; readonly messageId?: string }
  | { readonly kind: "tool_call"; readonly call: ToolCallEvent }
  | { readonly kind: "plan"; readonly entries: readonly PlanEntry[] };

export interface ActiveTurn {
  readonly turnId: string;
  readonly status: string;
  readonly transcript: readonly ActiveTurnItem[];
  readonly truncated: boolean;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Plan entries as the agents send them: {content, priority, status}. */
export function planEntriesOf(value: unknown): PlanEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((entry) => ({ content: text(entry.content), priority: text(entry.priority), status: text(entry.status) }));
}

/** A tool call carried by a snapshot, as a replayed tool-call event. */
export function snapshotToolCallOf(raw: JsonObject): ToolCallEvent | undefined {
  const toolCallId = firstText(raw, "toolCallId", "tool_call_id");
  if (!toolCallId) return undefined;
  const kind = firstText(raw, "kind");
  return {
    toolCallId,
    title: firstText(raw, "title") ?? "Tool call",
    ...(kind ? { kind } : {}),
    status: firstText(raw, "status") ?? "pending",
    raw,
    replayed: true,
  };
}

function toolCallsOf(value: unknown): Map<string, ToolCallEvent> {
  const calls = new Map<string, ToolCallEvent>();
  const entries = Array.isArray(value) ? value : isObject(value) ? Object.values(value) : [];
  for (const entry of entries) {
    const call = isObject(entry) ? snapshotToolCallOf(entry) : undefined;
    if (call) calls.set(call.toolCallId, call);
  }
  return calls;
}

function itemOf(item: unknown, calls: ReadonlyMap<string, ToolCallEvent>): ActiveTurnItem | undefined {
  if (!isObject(item)) return undefined;
  const kind = item.kind ?? item.type;
  if (kind === "message") {
    const role = item.role;
    const body = text(item.text);
    if ((role !== "assistant" && role !== "thought") || body === "") return undefined;
    const messageId = firstText(item, "messageId", "message_id");
    return { kind: "message", role, text: body, ...(messageId ? { messageId } : {}) };
  }
  if (kind === "tool_call") {
    const id = firstText(item, "toolCallId", "tool_call_id");
    const call = id ? calls.get(id) : undefined;
    return call ? { kind: "tool_call", call } : undefined;
  }
  if (kind === "plan") return { kind: "plan", entries: planEntriesOf(item.entries) };
  return undefined;
}

/** The active turn of a snapshot (`runtime.activeTurn`, else `activeTurn`), or none. */
export function activeTurnOf(snapshot: unknown): ActiveTurn | undefined {
  if (!isObject(snapshot)) return undefined;
  const runtime = isObject(snapshot.runtime) ? snapshot.runtime : {};
  const turn = isObject(runtime.activeTurn) ? runtime.activeTurn : isObject(snapshot.activeTurn) ? snapshot.activeTurn : undefined;
  const turnId = firstText(turn, "turnId", "turn_id");
  if (!turn || !turnId) return undefined;
  const calls = toolCallsOf(turn.toolCalls ?? snapshot.toolCalls);
  const transcript: ActiveTurnItem[] = [];
  for (const item of Array.isArray(turn.transcript) ? turn.transcript : []) {
    const read = itemOf(item, calls);
    if (read) transcript.push(read);
  }
  return { turnId, status: firstText(turn, "status") ?? "running", transcript, truncated: turn.truncated === true };
}
