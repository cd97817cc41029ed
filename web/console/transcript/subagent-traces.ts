// A subagent's work, gathered from the tool calls it ran and the words it wrote into its parent
// call's metadata, for the subagent panel.
import type { SubagentInfo } from "../chat/acp-events.ts";
import type { BackgroundTask } from "../chat/acp-state.ts";
import { subagentOf } from "../chat/content-readers.ts";
import { isObject, type JsonObject } from "../chat/json-values.ts";
import { rawToolContentText } from "../chat/tool-call-payload.ts";
import { createPrefixMap } from "./prefix-map.ts";
import { shellCommand } from "./tool-captions.ts";
import { ASYNC_LAUNCH_TEXT, toolRow, type ToolRow } from "./tool-row.ts";
import type { PlanEntryRecord, TranscriptBlock, TranscriptMessage } from "./transcript-message.ts";

export type SubagentRole = "assistant" | "user" | "thought" | "tool";

export interface SubagentShell {
  readonly command: string;
  readonly description: string;
  readonly output: string;
  readonly failed: boolean;
}

export interface SubagentMessage {
  readonly role: SubagentRole;
  readonly text: string;
  readonly messageId?: string;
  readonly at?: string;
  readonly toolPayload?: JsonObject;
  readonly shell?: SubagentShell;
}

const ROLES: ReadonlySet<string> = new Set<SubagentRole>(["assistant", "user", "thought", "tool"]);
const STATUS_WORDS: ReadonlySet<string> = new Set(["pending", "in_progress", "running", "completed", "failed"]);

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function shellOf(payload: JsonObject): SubagentShell | undefined {
  const input = isObject(payload.rawInput) ? payload.rawInput : isObject(payload.input) ? payload.input : null;
  const command = shellCommand({ toolKind: text(payload.kind), input, title: text(payload.title) });
  if (command === undefined) return undefined;
  const rawOutput = payload.rawOutput ?? payload.output;
  return {
    command,
    description: text(input?.description).trim(),
    output: typeof rawOutput === "string" && rawOutput !== "" ? rawOutput : rawToolContentText(payload.content, input),
    failed: payload.status === "failed",
  };
}

export function subagentMessages(row: Pick<ToolRow, "meta">): SubagentMessage[] {
  const own = isObject(row.meta?.mirtolex) ? row.meta.mirtolex : undefined;
  if (!own || !Array.isArray(own.messages)) return [];
  return own.messages.flatMap((entry): SubagentMessage[] => {
    if (!isObject(entry) || !ROLES.has(text(entry.role)) || text(entry.text).trim() === "") return [];
    const toolPayload = isObject(entry.toolPayload) ? entry.toolPayload : undefined;
    const shell = entry.role === "tool" && toolPayload ? shellOf(toolPayload) : undefined;
    return [
      {
        role: entry.role as SubagentRole,
        text: entry.text as string,
        ...(typeof entry.messageId === "string" ? { messageId: entry.messageId } : {}),
        ...(typeof entry.at === "string" ? { at: entry.at } : {}),
        ...(toolPayload ? { toolPayload } : {}),
        ...(shell ? { shell } : {}),
      },
    ];
  });
}

function subagentInfo(row: Pick<ToolRow, "meta">): SubagentInfo | undefined {
  return row.meta ? subagentOf(row.meta) : undefined;
}

/** What a subagent is doing, only on the call that started it. */
export function subagentActivity(row: Pick<ToolRow, "meta" | "toolCallId">): string {
  const info = subagentInfo(row);
  if (!info || info.parentToolCallId !== row.toolCallId) return "";
  const activity = info.activity && !STATUS_WORDS.has(info.activity.toLowerCase()) ? info.activity : undefined;
  return (info.path ?? activity ?? info.tool ?? "").replace(/\s+/g, " ").trim();
}

export interface SubagentTrace {
  readonly id: string;
  readonly provider: string;
  readonly title: string;
  readonly activity: string;
  readonly status: string;
  readonly toolCallId: string;
  readonly startedAt: string | null;
  readonly updatedAt: string | null;
  readonly transcript: readonly TranscriptBlock[];
}

export interface SubagentTraceContext {
  readonly tasks?: Readonly<Record<string, BackgroundTask>> | ReadonlyMap<string, BackgroundTask>;
  readonly turnActive: boolean;
  readonly lastAssistantId?: string;
}

interface PlacedRow {
  readonly row: ToolRow;
  readonly messageId: string;
  readonly info?: SubagentInfo;
  /** The output as the agent sent it; the row hides an asynchronous launch text. */
  readonly rawOutput: string;
}

function timeOf(value: string | null | undefined): number {
  const ms = value ? new Date(value).getTime() : Number.NaN;
  return Number.isFinite(ms) ? ms : Number.NaN;
}

function latest(values: readonly (string | null)[]): string | null {
  let best: string | null = null;
  for (const value of values) if (value && (best === null || timeOf(value) > timeOf(best))) best = value;
  return best;
}

function tasksOf(context: SubagentTraceContext): BackgroundTask[] {
  const tasks = context.tasks;
  if (!tasks) return [];
  return tasks instanceof Map ? [...tasks.values()] : Object.values(tasks as Record<string, BackgroundTask>);
}

function leadStatus(lead: PlacedRow, context: SubagentTraceContext): string {
  if (lead.row.status !== "completed" || !lead.rawOutput.startsWith(ASYNC_LAUNCH_TEXT)) return lead.row.status;
  const task = tasksOf(context).find((candidate) => candidate.toolCallId === lead.row.toolCallId);
  if (task) return task.state === "running" || task.state === "paused" ? "in_progress" : task.state;
  return context.turnActive && lead.messageId === context.lastAssistantId ? "in_progress" : lead.row.status;
}

function traceBlocks(lead: PlacedRow, others: readonly PlacedRow[]): TranscriptBlock[] {
  const timed: { at: number; block: TranscriptBlock }[] = [];
  let previous = Number.NEGATIVE_INFINITY;
  subagentMessages(lead.row).forEach((entry, index) => {
    const at = timeOf(entry.at);
    previous = Number.isFinite(at) ? at : previous;
    let block: TranscriptBlock;
    if (entry.role === "tool") {
      const payload = entry.toolPayload;
      const fromText = /^(\w+):\s*(.*)$/.exec(entry.text.trim());
      block = {
        kind: "tool",
        toolCallId: text(payload?.toolCallId) || `${lead.row.toolCallId}:${index}`,
        title: text(payload?.title) || (fromText ? (fromText[2] as string) : entry.text.trim()),
        status: text(payload?.status) || (payload ? "completed" : (fromText?.[1] ?? "completed")),
        ...(payload && isObject(payload.rawInput) ? { input: payload.rawInput } : {}),
        ...(entry.shell ? { output: entry.shell.output, toolKind: "execute" } : {}),
        ...(entry.at ? { startedAt: entry.at, updatedAt: entry.at } : {}),
      };
    } else {
      block = { kind: entry.role === "thought" ? "thought" : "text", text: entry.text, ...(entry.at ? { startedAt: entry.at } : {}) };
    }
    timed.push({ at: previous, block });
  });
  for (const other of others) {
    if (other.row.toolCallId === lead.row.toolCallId) continue;
    const at = timeOf(other.row.startedAt ?? other.row.updatedAt);
    previous = Number.isFinite(at) ? at : previous;
    const { row } = other;
    timed.push({
      at: previous,
      block: {
        kind: "tool",
        toolCallId: row.toolCallId,
        title: row.title,
        status: row.status,
        ...(row.toolKind !== "" ? { toolKind: row.toolKind } : {}),
        ...(row.input ? { input: row.input } : {}),
        ...(row.output !== "" ? { output: row.output } : {}),
        ...(row.diffs.length > 0 ? { diffs: row.diffs } : {}),
        ...(row.error !== "" ? { error: row.error } : {}),
        ...(row.startedAt ? { startedAt: row.startedAt } : {}),
        ...(row.updatedAt ? { updatedAt: row.updatedAt } : {}),
      },
    });
  }
  // A stable sort keeps the order of entries that share a time.
  return timed.sort((a, b) => (a.at === b.at ? 0 : a.at < b.at ? -1 : 1)).map((entry) => entry.block);
}

function placedRow(block: TranscriptBlock & { kind: "tool" }, messageId: string): PlacedRow {
  const row = toolRow(block);
  const info = subagentInfo(row);
  return { row, messageId, ...(info ? { info } : {}), rawOutput: typeof block.output === "string" ? block.output : "" };
}

function tracesOf(placedRows: readonly PlacedRow[], context: SubagentTraceContext): SubagentTrace[] {
  const rows = new Map<string, PlacedRow>();
  const groups = new Map<string, PlacedRow[]>();
  const parentOf = new Map<string, string>();
  for (const placed of placedRows) {
    const { row, info } = placed;
    rows.set(row.toolCallId, placed);
    if (!info || !(info.threadId || info.path || info.activity || info.parentToolCallId)) continue;
    const key = info.threadId ?? info.parentToolCallId ?? row.toolCallId;
    const group = groups.get(key) ?? [];
    if (group.length === 0) groups.set(key, group);
    group.push(placed);
    if (info.parentToolCallId && !parentOf.has(key)) parentOf.set(key, info.parentToolCallId);
  }
  const namedParents = new Set([...parentOf].filter(([key, parent]) => key !== parent).map(([, parent]) => parent));
  const childrenOf = new Map<string, number>();
  for (const parent of parentOf.values()) childrenOf.set(parent, (childrenOf.get(parent) ?? 0) + 1);

  const traces: SubagentTrace[] = [];
  for (const [key, group] of groups) {
    // The parent's own group is folded into its children's.
    if (namedParents.has(key)) continue;
    const parentId = parentOf.get(key);
    const parentRow = parentId ? rows.get(parentId) : undefined;
    const lead =
      group.find((placed) => placed.row.toolCallId === parentId) ??
      group.find((placed) => subagentMessages(placed.row).length > 0) ??
      (parentRow && (childrenOf.get(parentId as string) === 1 || key === parentId) ? parentRow : undefined) ??
      (group[0] as PlacedRow);
    const info = lead.info ?? group[0]?.info;
    const activity = subagentActivity(lead.row) || (info?.activity ?? "");
    const last = group[group.length - 1] as PlacedRow;
    traces.push({
      id: key,
      provider: info?.provider ?? "",
      title: info?.path || subagentActivity(lead.row) || lead.row.title || "Subagent",
      activity,
      status: lead.row.status !== "" ? leadStatus(lead, context) : last.row.status,
      toolCallId: lead.row.toolCallId,
      startedAt: lead.row.startedAt,
      updatedAt: latest([lead, ...group].map((placed) => placed.row.updatedAt)),
      transcript: traceBlocks(lead, group),
    });
  }
  return traces;
}

export function subagentTraces(messages: readonly TranscriptMessage[], context: SubagentTraceContext): SubagentTrace[] {
  const placed: PlacedRow[] = [];
  for (const message of messages) for (const block of message.blocks) if (block.kind === "tool") placed.push(placedRow(block, message.id));
  return tracesOf(placed, context);
}

/**
 * `subagentTraces` over successive transcripts of one view. A tool block keeps its row while it
 * is the same object, so a flush that only adds text to the reply reads no tool row again and
 * answers the very same list.
 */
export function createSubagentTraces(): (messages: readonly TranscriptMessage[], context: SubagentTraceContext) => SubagentTrace[] {
  const known = new WeakMap<TranscriptBlock, PlacedRow>();
  const placedRows = createPrefixMap<TranscriptMessage, PlacedRow>();
  let last: { rows: readonly PlacedRow[]; context: SubagentTraceContext; traces: SubagentTrace[] } | undefined;
  const sameContext = (a: SubagentTraceContext, b: SubagentTraceContext) =>
    a.turnActive === b.turnActive && a.tasks === b.tasks && a.lastAssistantId === b.lastAssistantId;
  return (messages, context) => {
    const rows = placedRows(messages, (message, _index, out) => {
      for (const block of message.blocks) {
        if (block.kind !== "tool") continue;
        let placed = known.get(block);
        if (placed?.messageId !== message.id) {
          placed = placedRow(block, message.id);
          known.set(block, placed);
        }
        out.push(placed);
      }
    });
    if (last && last.rows === rows && sameContext(last.context, context)) return last.traces;
    last = { rows, context, traces: tracesOf(rows, context) };
    return last.traces;
  };
}

export function latestPlanEntries(messages: readonly TranscriptMessage[]): readonly PlanEntryRecord[] {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const blocks = messages[index]!.blocks;
    for (let blockIndex = blocks.length - 1; blockIndex >= 0; blockIndex -= 1) {
      const block = blocks[blockIndex]!;
      if (block.kind === "plan") return block.entries;
    }
  }
  return [];
}
