// Converts transcript messages and attention entries into the chat-thread library's records, with
// caches that make a streaming flush convert only the message that changed.
import type { ToolBlock, TranscriptBlock, TranscriptMessage } from "./transcript-message.ts";
import { attentionRecord, isAttentionEntry, type AttentionEntry } from "./attention-entries.ts";
import { messageParts, type PartCache, type ToolPartKey, type ToolPlacement } from "./message-parts.ts";
import type { PermissionDecision, PermissionItem } from "./session-state.ts";
import { eventText } from "./system-event-text.ts";
import { isAgentOnlyBlock, isUserToolHalf } from "./split-user-messages.ts";
import {
  isAccountMovedNotice,
  isDelegationQuestion,
  isDelegationResult,
  isReclaimNotice,
  workflowStageLabel,
  workflowStageOf,
} from "./system-notice-classifier.ts";
import type { ThreadRecord, ThreadRecordPart, ThreadRecordStatus } from "./thread-record.ts";

type Part = ThreadRecordPart;

export interface ConverterContext {
  readonly permissions: readonly PermissionItem[];
  readonly decisions: Readonly<Record<string, PermissionDecision>>;
  readonly lastAssistantId: string;
  readonly turnActive: boolean;
  readonly lastStopReason: string | null;
}

/** Counts the converter's cache misses, for tests and benchmarks. */
export interface ConverterObserver {
  onMessageConverted?(id: string): void;
  onPartBuilt?(): void;
  /** A record that could not be converted and is drawn as a placeholder. */
  onConversionFailed?(error: unknown): void;
}

export interface ThreadConverterOptions {
  /** Gathers delegated-task calls into one part; the parts stay as they are without it. */
  readonly groupDelegatedTasks?: (parts: readonly Part[], message: TranscriptMessage) => readonly Part[];
  readonly observer?: ConverterObserver;
}

export type ThreadConverter = (input: TranscriptMessage | AttentionEntry, context: ConverterContext) => ThreadRecord;

const STATUS_BY_STOP_REASON: Readonly<Record<string, ThreadRecordStatus>> = {
  end_turn: { type: "complete", reason: "stop" },
  max_tokens: { type: "incomplete", reason: "length" },
  refusal: { type: "incomplete", reason: "content-filter" },
  cancelled: { type: "incomplete", reason: "cancelled" },
  max_turn_requests: { type: "incomplete", reason: "other" },
  error: { type: "incomplete", reason: "error" },
};
const RUNNING: ThreadRecordStatus = { type: "running" };
const UNKNOWN_END: ThreadRecordStatus = { type: "complete", reason: "unknown" };

const DELEGATION_LINE = /^\[mzx-orchestrate task=(dtk_[0-9a-f]{16}) child=(run_[0-9a-f]{16})\b[^\]]*\]$/m;
const DELEGATION_TITLE = /^Title: (.+?)(?: {2}· {2}Agent: .*)?$/m;

function dateOf(value: string | undefined): Date | undefined {
  if (typeof value !== "string") return undefined;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? undefined : new Date(parsed);
}

function time(value: string | undefined): number | undefined {
  return dateOf(value)?.getTime();
}

function textBlocks(message: TranscriptMessage): string[] {
  return message.blocks.flatMap((block) => (block.kind === "text" && typeof block.text === "string" ? [block.text] : []));
}

export function statusFor(context: ConverterContext): ThreadRecordStatus {
  if (context.turnActive) return RUNNING;
  const reason = context.lastStopReason ?? "";
  return Object.hasOwn(STATUS_BY_STOP_REASON, reason) ? STATUS_BY_STOP_REASON[reason]! : UNKNOWN_END;
}

function turnWork(message: TranscriptMessage): { hadTools: boolean; elapsedMs: number | null } {
  const hadTools = message.blocks.some((block) => block.kind === "tool");
  const start = time(message.createdAt);
  let latest = time(message.completedAt);
  for (const block of message.blocks) {
    const updated = "updatedAt" in block ? time(block.updatedAt) : undefined;
    if (updated !== undefined && (latest === undefined || updated > latest)) latest = updated;
  }
  return { hadTools, elapsedMs: start === undefined || latest === undefined ? null : Math.max(0, latest - start) };
}

function delegationOf(message: TranscriptMessage) {
  if (message.author !== "user" || (message.authorUserId ?? "") !== "") return undefined;
  const kind = isDelegationResult(message) ? "result" : isDelegationQuestion(message) ? "question" : undefined;
  if (!kind) return undefined;
  const text = textBlocks(message).join("\n");
  const marker = DELEGATION_LINE.exec(text);
  if (!marker) return undefined;
  const title = DELEGATION_TITLE.exec(text)?.[1];
  return { kind, taskId: marker[1], childRunId: marker[2], ...(title ? { title } : {}) };
}

function forkMessageIdOf(message: TranscriptMessage): string | undefined {
  const lastBlock = message.blocks[message.blocks.length - 1];
  return lastBlock?.kind === "text" && lastBlock.messageId ? lastBlock.messageId : undefined;
}

function customOf(message: TranscriptMessage, context: ConverterContext, isLast: boolean): Record<string, unknown> {
  const custom: Record<string, unknown> = {};
  const author = message.author;
  if (message.replayed) custom["replayed"] = true;
  if (message.messageId) custom["messageId"] = message.messageId;
  if (author === "tool") custom["toolMessage"] = true;
  if (author === "user") {
    if (message.authorUserId) custom["authorUserId"] = message.authorUserId;
    if (message.authorUserId && message.authorEmail) custom["authorEmail"] = message.authorEmail;
    if (isReclaimNotice(message)) custom["reclaimContinue"] = true;
    if (isAccountMovedNotice(message)) custom["accountMoved"] = true;
    const delegation = delegationOf(message);
    if (delegation) custom["delegation"] = delegation;
    const stage = workflowStageOf(message);
    if (stage) custom["workflowStage"] = workflowStageLabel(stage);
  }
  if (author === "system") {
    custom["tone"] = message.tone ?? "warning";
    if (message.event) custom["event"] = message.event;
  }
  if (author === "assistant" || author === "tool") custom["turnWork"] = turnWork(message);
  if (author === "assistant") {
    if (message.agent) custom["agent"] = message.agent;
    const forkMessageId = forkMessageIdOf(message);
    if (forkMessageId) custom["forkMessageId"] = forkMessageId;
  }
  if (message.inherited) custom["inherited"] = true;
  if (isLast && !context.turnActive && context.lastStopReason) custom["stopReason"] = context.lastStopReason;
  return custom;
}

function systemText(message: TranscriptMessage): string {
  const text = textBlocks(message).join("\n");
  if (text.trim() !== "") return text;
  const event = message.event ? eventText(message.event) : "";
  if (event.trim() !== "") return event;
  const label = message.blocks.find((block): block is Extract<TranscriptBlock, { kind: "other" }> => block.kind === "other")
    ?.label;
  return typeof label === "string" && label.trim() !== "" ? label : "Notice";
}

function attachmentsOf(message: TranscriptMessage): ThreadRecord["attachments"] {
  return (message.attachments ?? []).map((attachment) => ({
    id: attachment.id,
    type: attachment.previewKind === "image" ? ("image" as const) : ("file" as const),
    name: attachment.name,
    contentType: attachment.mimeType,
    status: { type: "complete" as const },
    content: [],
  }));
}

function sameContext(a: ConverterContext, b: ConverterContext): boolean {
  return (
    a.permissions === b.permissions &&
    a.decisions === b.decisions &&
    a.lastAssistantId === b.lastAssistantId &&
    a.turnActive === b.turnActive &&
    a.lastStopReason === b.lastStopReason
  );
}

function samePlacement(a: ToolPlacement, b: ToolPlacement): boolean {
  return (
    a.running === b.running &&
    a.subagentOf === b.subagentOf &&
    a.childCount === b.childCount &&
    a.childrenStartedAt === b.childrenStartedAt &&
    a.childrenUpdatedAt === b.childrenUpdatedAt
  );
}

function blockCache(observer: ConverterObserver | undefined): PartCache {
  const textParts = new WeakMap<TranscriptBlock, Part>();
  const toolParts = new WeakMap<ToolBlock, { key: ToolPartKey; part: Extract<Part, { type: "tool-call" }> }>();
  return {
    textPart(block, build) {
      let part = textParts.get(block);
      if (!part) {
        part = build();
        observer?.onPartBuilt?.();
        textParts.set(block, part);
      }
      return part;
    },
    toolPart(block, key, build) {
      const cached = toolParts.get(block);
      if (
        cached &&
        cached.key.permissions === key.permissions &&
        cached.key.decisions === key.decisions &&
        samePlacement(cached.key.placement, key.placement)
      ) {
        return cached.part;
      }
      const part = build();
      observer?.onPartBuilt?.();
      toolParts.set(block, { key, part });
      return part;
    },
  };
}

interface CachedRecord {
  readonly record: ThreadRecord;
  readonly context: ConverterContext;
  readonly hasTools: boolean;
  readonly wasLast: boolean;
}

// A record depends on the context only through being the last agent message (its status) and,
// for tool calls, through the permissions and decisions.
function isFresh(cached: CachedRecord, isLast: boolean, context: ConverterContext): boolean {
  if (isLast || cached.wasLast) return sameContext(cached.context, context);
  if (!cached.hasTools) return true;
  return cached.context.permissions === context.permissions && cached.context.decisions === context.decisions;
}

function isLastAgentMessage(message: TranscriptMessage, context: ConverterContext): boolean {
  return context.lastAssistantId !== "" && message.id === context.lastAssistantId && message.author !== "user" && message.author !== "system";
}

function convertMessage(
  message: TranscriptMessage,
  context: ConverterContext,
  cache: PartCache,
  options: ThreadConverterOptions,
): ThreadRecord {
  const role = message.author === "user" ? "user" : message.author === "system" ? "system" : "assistant";
  const isLast = isLastAgentMessage(message, context);
  const createdAt = dateOf(message.createdAt);
  const custom = customOf(message, context, isLast);
  const metadata = Object.keys(custom).length > 0 ? { metadata: { custom } } : {};
  if (role === "system") {
    return { id: message.id, role, content: [{ type: "text", text: systemText(message) }], ...(createdAt ? { createdAt } : {}), ...metadata };
  }
  const userRules = role === "user" || isUserToolHalf(message);
  // Tool and thought blocks of a user message are drawn by its split-off half.
  const drawn = role === "user" ? { ...message, blocks: message.blocks.filter((block) => !isAgentOnlyBlock(block)) } : message;
  const running = isLast && context.turnActive;
  let parts: readonly Part[] = messageParts(
    drawn,
    { permissions: context.permissions, decisions: context.decisions, running, userRules },
    cache,
  );
  const attachments = role === "user" ? attachmentsOf(message) : undefined;
  // The gallery draws the page's own records: the library's shape has no size, status or preview kind.
  if (attachments && attachments.length > 0) parts = [...parts, { type: "data-attachments", data: { attachments: message.attachments } }];
  if (options.groupDelegatedTasks) parts = options.groupDelegatedTasks(parts, message);
  return {
    id: message.id,
    role,
    content: parts,
    ...(createdAt ? { createdAt } : {}),
    ...(isLast ? { status: statusFor(context) } : {}),
    ...(attachments && attachments.length > 0 ? { attachments } : {}),
    ...metadata,
  };
}

// A record of last resort: conversion must never take the thread view down.
function fallbackRecord(input: TranscriptMessage | AttentionEntry): ThreadRecord {
  const id = isAttentionEntry(input) ? `attention-${String(input.item?.key ?? "")}` : String(input?.id ?? "");
  return { id, role: "assistant", content: [{ type: "data-other", data: { label: "content" } }] };
}

/** A converter with its own caches, for one thread view. */
export function createThreadConverter(options: ThreadConverterOptions = {}): ThreadConverter {
  const observer = options.observer;
  const cache = blockCache(observer);
  const records = new WeakMap<object, CachedRecord>();
  return (input, context) => {
    const cached = records.get(input);
    if (isAttentionEntry(input)) {
      if (cached) return cached.record;
    } else if (cached && isFresh(cached, isLastAgentMessage(input, context), context)) {
      return cached.record;
    }
    let record: ThreadRecord;
    try {
      record = isAttentionEntry(input) ? attentionRecord(input) : convertMessage(input, context, cache, options);
    } catch (error) {
      observer?.onConversionFailed?.(error);
      record = fallbackRecord(input);
    }
    observer?.onMessageConverted?.(record.id ?? "");
    const hasTools = !isAttentionEntry(input) && Array.isArray(input.blocks) && input.blocks.some((block) => block?.kind === "tool");
    const wasLast = !isAttentionEntry(input) && isLastAgentMessage(input, context);
    records.set(input, { record, context, hasTools, wasLast });
    return record;
  };
}

/**
 * The library's message converter for one context: the same function while the context's fields
 * are unchanged, so the library keeps its own cache between flushes.
 */
export function boundConverter(convert: ThreadConverter): (context: ConverterContext) => (input: TranscriptMessage | AttentionEntry) => ThreadRecord {
  let bound: { context: ConverterContext; fn: (input: TranscriptMessage | AttentionEntry) => ThreadRecord } | undefined;
  return (context) => {
    if (bound && sameContext(bound.context, context)) return bound.fn;
    const fn = (input: TranscriptMessage | AttentionEntry) => convert(input, context);
    bound = { context, fn };
    return fn;
  };
}
