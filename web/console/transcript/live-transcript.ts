// The live transcript of one run thread and the operations that fold the chat channel's
// updates into it. Every operation returns the very transcript it was given when it changes
// nothing; changed messages are copied, unchanged ones keep their identity.
import type { MessageAttachment, MessageDeltaEvent, PlanEntry, SubagentInfo } from "../chat/acp-events.ts";
import type { ActiveTurn } from "../chat/active-turn.ts";
import { subagentOf } from "../chat/content-readers.ts";
import { isObject, type JsonObject } from "../chat/json-values.ts";
import {
  mergeToolCallPayload,
  toolCallPayloadOf,
  toolCallPayloadText,
  type ToolCallPayload,
} from "../chat/tool-call-payload.ts";
import { LayeredMap } from "./layered-map.ts";
import { TranscriptDraft, planIndexKey, type DraftMessage } from "./transcript-draft.ts";
import type {
  PlanBlock,
  SystemEvent,
  TextBlock,
  ToolBlock,
  ToolDiff,
  ToolImage,
  TranscriptBlock,
  TranscriptMessage,
  TranscriptTone,
} from "./transcript-message.ts";
import type { AttachmentModel } from "../../api/models/page-records.ts";

export interface ToolLocation {
  readonly messageIndex: number;
  readonly blockIndex: number;
}

/** Where each tool call's (and plan's) last block stands in `messages`. */
export interface ToolIndex {
  readonly messages: readonly TranscriptMessage[];
  readonly locations: ReadonlyMap<string, ToolLocation>;
}

export interface LiveTranscript {
  readonly messages: readonly TranscriptMessage[];
  /** Numbers the "live-<n>" and "note-<n>" ids. */
  readonly nextKey: number;
  /** The merged tool-call payload by tool call id. */
  readonly payloads: ReadonlyMap<string, ToolCallPayload>;
  /** A lookup kept beside the messages; rebuilt whenever it does not belong to them. */
  readonly toolIndex?: ToolIndex;
}

export const EMPTY_TRANSCRIPT: LiveTranscript = { messages: [], nextKey: 0, payloads: LayeredMap.empty() };

/** A tool call or update as the chat client reports it. */
export interface ToolCallInput {
  readonly toolCallId: string;
  readonly title?: string;
  readonly kind?: string;
  readonly status?: string;
  readonly raw: JsonObject;
  readonly replayed?: boolean;
  readonly subagent?: SubagentInfo;
}

export interface PlanInput {
  readonly entries: readonly PlanEntry[];
  readonly proposalId?: string;
  readonly source?: string;
  readonly replayed?: boolean;
}

const RICH_KINDS: ReadonlySet<string> = new Set(["image", "resource_link", "resource"]);
const TERMINAL_STATUSES: ReadonlySet<string> = new Set(["completed", "failed"]);
const RUNNING_STATUSES: ReadonlySet<string> = new Set(["pending", "in_progress"]);

export function isTerminalToolStatus(status: string): boolean {
  return TERMINAL_STATUSES.has(status);
}

function hasAttachments(message: TranscriptMessage): boolean {
  return (message.attachments?.length ?? 0) > 0;
}

function isOpenAgentMessage(message: TranscriptMessage | undefined): message is TranscriptMessage {
  return (
    message !== undefined &&
    (message.author === "assistant" || message.author === "tool") &&
    message.closed !== true &&
    !hasAttachments(message)
  );
}

/** The last message, when it is an agent message still being written. */
export function openAgentMessage(transcript: LiveTranscript): TranscriptMessage | undefined {
  const last = transcript.messages[transcript.messages.length - 1];
  return isOpenAgentMessage(last) ? last : undefined;
}

function setReplayed(message: DraftMessage, replayed: boolean): void {
  if (replayed) message.replayed = true;
  else delete message.replayed;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** Appends a block to the open agent message, or starts one. */
function appendAgentBlock(draft: TranscriptDraft, block: TranscriptBlock, replayed: boolean, now: string): void {
  if (isOpenAgentMessage(draft.lastMessage)) {
    const message = draft.appendBlock(draft.lastIndex, block);
    setReplayed(message, message.replayed === true && replayed);
    return;
  }
  const message: DraftMessage = {
    id: `live-${draft.takeKey()}`,
    author: "assistant",
    blocks: [block],
    createdAt: now,
  };
  setReplayed(message, replayed);
  draft.push(message);
}

function liveAttachment(attachment: MessageAttachment): AttachmentModel {
  return {
    id: attachment.id,
    name: attachment.name,
    mimeType: attachment.mimeType,
    sizeBytes: attachment.sizeBytes,
    ...(attachment.width !== undefined ? { width: attachment.width } : {}),
    ...(attachment.height !== undefined ? { height: attachment.height } : {}),
    status: "ready",
    previewKind: attachment.previewKind ?? "file",
  };
}

function mirtolexMeta(meta: JsonObject | null | undefined): JsonObject {
  return meta && isObject(meta.mirtolex) ? meta.mirtolex : {};
}

interface SubagentEntry {
  readonly role: string;
  readonly text: string;
  readonly messageId?: string;
  readonly at: string;
}

function withSubagentText(meta: JsonObject | null | undefined, delta: MessageDeltaEvent, now: string): JsonObject {
  const own = mirtolexMeta(meta);
  const entries = Array.isArray(own.messages) ? (own.messages as SubagentEntry[]) : [];
  const role = delta.role === "thought" || delta.role === "user" ? delta.role : "assistant";
  const last = entries[entries.length - 1];
  const continues =
    isObject(last) &&
    last.role === role &&
    (last.messageId === undefined || delta.messageId === undefined || last.messageId === delta.messageId);
  const next: SubagentEntry[] = continues
    ? [
        ...entries.slice(0, -1),
        {
          ...last,
          text: text(last.text) + delta.text,
          ...(delta.messageId !== undefined ? { messageId: delta.messageId } : {}),
        },
      ]
    : [...entries, { role, text: delta.text, ...(delta.messageId !== undefined ? { messageId: delta.messageId } : {}), at: now }];
  return { ...(meta ?? {}), mirtolex: { ...own, messages: next } };
}

/** A subagent's words go into its parent tool call's metadata; false when there is no such call yet. */
function appendSubagentDelta(draft: TranscriptDraft, delta: MessageDeltaEvent, now: string): boolean {
  const toolCallId = delta.parentToolCallId;
  if (toolCallId === undefined || toolCallId === "") return false;
  const location = draft.locate(toolCallId);
  const payload = draft.payload(toolCallId);
  if (!location || !payload) return false;
  const block = draft.messages[location.messageIndex]?.blocks[location.blockIndex] as ToolBlock;
  draft.setBlock(location.messageIndex, location.blockIndex, { ...block, meta: withSubagentText(block.meta, delta, now) });
  draft.setPayload(toolCallId, { ...payload, meta: withSubagentText(payload.meta, delta, now) });
  return true;
}

function onlyTextBlock(message: TranscriptMessage): TextBlock | undefined {
  const [block, ...rest] = message.blocks;
  return rest.length === 0 && block?.kind === "text" ? block : undefined;
}

function appendUserDelta(draft: TranscriptDraft, delta: MessageDeltaEvent, now: string, awaitingEcho: boolean): void {
  const lastIndex = draft.lastIndex;
  const last = draft.lastMessage;
  const lastText = last?.author === "user" ? onlyTextBlock(last) : undefined;
  const replayed = delta.replayed === true;

  // The server's echo of a prompt this console sent optimistically.
  if (
    !awaitingEcho &&
    last &&
    lastText &&
    last.clientMessageId !== undefined &&
    delta.messageId !== undefined &&
    delta.clientMessageId === undefined &&
    (delta.messageId === last.clientMessageId || delta.messageId === last.messageId)
  ) {
    const merged = last.messageId === undefined ? delta.text : lastText.text + delta.text;
    const message = draft.edit(lastIndex);
    message.blocks[0] = { ...lastText, text: merged, updatedAt: now };
    message.messageId = delta.messageId;
    if (delta.authorUserId !== undefined) message.authorUserId = delta.authorUserId;
    if (delta.authorEmail !== undefined) message.authorEmail = delta.authorEmail;
    return;
  }

  if (
    !awaitingEcho &&
    last &&
    lastText &&
    (last.authorUserId ?? "") === (delta.authorUserId ?? "") &&
    (last.clientMessageId ?? "") === (delta.clientMessageId ?? "") &&
    !hasAttachments(last) &&
    (delta.attachments?.length ?? 0) === 0 &&
    (delta.messageId === undefined || delta.messageId === last.messageId)
  ) {
    if (delta.text === "") return;
    const message = draft.edit(lastIndex);
    message.blocks[0] = { ...lastText, text: lastText.text + delta.text, updatedAt: now };
    setReplayed(message, last.replayed === true && replayed);
    return;
  }

  const attachments = (delta.attachments ?? []).map(liveAttachment);
  const message: DraftMessage = {
    id: `live-${draft.takeKey()}`,
    author: "user",
    blocks: [{ kind: "text", text: delta.text, startedAt: now, updatedAt: now }],
    createdAt: now,
    ...(delta.messageId !== undefined ? { messageId: delta.messageId } : {}),
    ...(delta.clientMessageId !== undefined ? { clientMessageId: delta.clientMessageId } : {}),
    ...(delta.authorUserId !== undefined ? { authorUserId: delta.authorUserId } : {}),
    ...(delta.authorEmail !== undefined ? { authorEmail: delta.authorEmail } : {}),
    ...(attachments.length > 0 ? { attachments } : {}),
    ...(awaitingEcho ? { awaitingEcho } : {}),
  };
  setReplayed(message, replayed);
  draft.push(message);
}

/** Adds a message delta; `awaitingEcho` marks the console's own copy of a prompt sent while the channel was down. */
export function appendDeltaTo(draft: TranscriptDraft, delta: MessageDeltaEvent, now: string, awaitingEcho = false): void {
  const replayed = delta.replayed === true;
  if (delta.role === "assistant" && delta.content) {
    const content = delta.content;
    if (!RICH_KINDS.has(content.kind)) return;
    const block: TranscriptBlock =
      content.kind === "image" ? { kind: "image", image: { mimeType: content.mimeType, data: content.data } } : content;
    appendAgentBlock(draft, block, replayed, now);
    return;
  }
  if (typeof delta.text !== "string") return;
  if (delta.text === "" && (delta.attachments?.length ?? 0) === 0) return;
  if (appendSubagentDelta(draft, delta, now)) return;
  if (delta.role === "user") {
    appendUserDelta(draft, delta, now, awaitingEcho && delta.replayed !== true);
    return;
  }
  if (delta.role !== "assistant" && delta.role !== "thought") return;
  if (delta.text === "") return;

  const kind = delta.role === "assistant" ? "text" : "thought";
  const open = draft.lastMessage;
  const lastBlock = isOpenAgentMessage(open) ? open.blocks[open.blocks.length - 1] : undefined;
  if (lastBlock && lastBlock.kind === kind) {
    const separator =
      lastBlock.messageId !== undefined && delta.messageId !== undefined && lastBlock.messageId !== delta.messageId ? "\n\n" : "";
    const message = draft.setBlock(draft.lastIndex, open!.blocks.length - 1, {
      ...lastBlock,
      text: lastBlock.text + separator + delta.text,
      ...(delta.messageId !== undefined ? { messageId: delta.messageId } : {}),
      updatedAt: now,
    });
    setReplayed(message, message.replayed === true && replayed);
    return;
  }
  appendAgentBlock(
    draft,
    { kind, text: delta.text, ...(delta.messageId !== undefined ? { messageId: delta.messageId } : {}), startedAt: now, updatedAt: now },
    replayed,
    now,
  );
}

/** A reported time as ISO text, never later than now; unparsable times are ignored. */
function reportedTime(value: unknown, nowMs: number, now: string): string | undefined {
  if (typeof value !== "string" && typeof value !== "number") return undefined;
  const ms = new Date(value).getTime();
  if (!Number.isFinite(ms)) return undefined;
  return ms > nowMs ? now : new Date(ms).toISOString();
}

function timeMs(value: string | undefined): number {
  return value === undefined ? Number.NaN : new Date(value).getTime();
}

function earlier(a: string | undefined, b: string | undefined): string | undefined {
  if (a === undefined || !Number.isFinite(timeMs(a))) return b;
  if (b === undefined || !Number.isFinite(timeMs(b))) return a;
  return timeMs(b) < timeMs(a) ? b : a;
}

function later(a: string | undefined, b: string | undefined): string | undefined {
  if (a === undefined || !Number.isFinite(timeMs(a))) return b;
  if (b === undefined || !Number.isFinite(timeMs(b))) return a;
  return timeMs(b) > timeMs(a) ? b : a;
}

function withSubagent(payload: ToolCallPayload, subagent: SubagentInfo | undefined): ToolCallPayload {
  if (!subagent || (payload.meta && subagentOf(payload.meta))) return payload;
  const meta = payload.meta ?? {};
  return { ...payload, meta: { ...meta, mirtolex: { ...mirtolexMeta(meta), subagent } } };
}

function payloadDiffs(payload: ToolCallPayload): ToolDiff[] {
  return payload.content.flatMap((item) =>
    item.kind === "diff"
      ? [
          {
            path: item.path,
            ...(item.previousPath !== undefined ? { previousPath: item.previousPath } : {}),
            oldText: item.oldText,
            newText: item.newText,
            ...(item.line !== undefined ? { line: item.line } : {}),
          },
        ]
      : [],
  );
}

function payloadImages(payload: ToolCallPayload): ToolImage[] {
  return payload.content.flatMap((item): ToolImage[] => {
    if (item.kind === "image") return [{ mimeType: item.mimeType, data: item.data }];
    if (item.kind === "attachment") return [{ attachment: { ...item.attachment } }];
    return [];
  });
}

export function mergeToolCallInto(draft: TranscriptDraft, call: ToolCallInput, now: string): void {
  if (typeof call.toolCallId !== "string") return;
  const location = call.toolCallId === "" ? undefined : draft.locate(call.toolCallId);
  const previous = location
    ? (draft.messages[location.messageIndex]?.blocks[location.blockIndex] as ToolBlock | undefined)
    : undefined;
  const payload = withSubagent(mergeToolCallPayload(draft.payload(call.toolCallId), toolCallPayloadOf(call.raw)), call.subagent);
  const status = nonEmpty(call.status) ?? nonEmpty(previous?.status) ?? "pending";
  const terminal = isTerminalToolStatus(status);

  const nowMs = new Date(now).getTime();
  const times = mirtolexMeta(isObject(call.raw?._meta) ? call.raw._meta : null);
  const reportedStart = reportedTime(times.startedAt, nowMs, now);
  const reportedRunning = reportedTime(times.runningAt, nowMs, now);
  const reportedFinish = reportedTime(times.finishedAt, nowMs, now);

  const startedAt = earlier(previous?.startedAt, reportedStart) ?? now;
  const runningAt = later(previous?.runningAt, reportedRunning) ?? (status !== "pending" && !terminal ? now : undefined);
  const updatedAt = terminal
    ? (reportedFinish ??
      (call.replayed === true ? (previous && isTerminalToolStatus(previous.status) ? previous.updatedAt : undefined) : now))
    : now;

  const output = payload.output !== "" ? payload.output : toolCallPayloadText(payload);
  const diffs = payloadDiffs(payload);
  const images = payloadImages(payload);
  const toolKind = nonEmpty(call.kind) ?? nonEmpty(previous?.toolKind) ?? nonEmpty(payload.toolKind);
  const block: ToolBlock = {
    kind: "tool",
    toolCallId: call.toolCallId,
    title: nonEmpty(call.title) ?? nonEmpty(previous?.title) ?? "Tool call",
    status,
    ...(toolKind !== undefined ? { toolKind } : {}),
    ...(payload.input ? { input: payload.input } : {}),
    ...(output !== "" ? { output } : {}),
    ...(diffs.length > 0 ? { diffs } : {}),
    ...(images.length > 0 ? { images } : {}),
    ...(payload.locationCount !== null ? { locationCount: payload.locationCount } : {}),
    ...(payload.error !== "" ? { error: payload.error } : {}),
    ...(payload.meta ? { meta: payload.meta } : {}),
    startedAt,
    ...(updatedAt !== undefined ? { updatedAt } : {}),
    ...(runningAt !== undefined ? { runningAt } : {}),
  };

  const replayed = call.replayed === true;
  if (location && previous) {
    if (!sameValue(previous, block)) draft.setBlock(location.messageIndex, location.blockIndex, block);
    const message = draft.messages[location.messageIndex] as TranscriptMessage;
    if (message.replayed === true && !replayed) setReplayed(draft.edit(location.messageIndex), false);
  } else {
    appendAgentBlock(draft, block, replayed, now);
  }
  const storedPayload = draft.payload(call.toolCallId);
  if (call.toolCallId !== "" && !sameValue(storedPayload, payload)) draft.setPayload(call.toolCallId, payload);
}

/** Deep equality of plain JSON-like values, so a repeated update leaves the transcript as it was. */
function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  const bKeys = Object.keys(b);
  if (aKeys.length !== bKeys.length) return false;
  return aKeys.every(
    (key) => Object.hasOwn(b, key) && sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]),
  );
}

function nonEmpty(value: string | undefined): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function markToolRunningIn(draft: TranscriptDraft, toolCallId: string, now: string): void {
  if (toolCallId === "") return;
  const location = draft.locate(toolCallId);
  if (!location) return;
  const block = draft.messages[location.messageIndex]?.blocks[location.blockIndex] as ToolBlock;
  const running = timeMs(block.runningAt);
  if (Number.isFinite(running) && running >= timeMs(now)) return;
  draft.setBlock(location.messageIndex, location.blockIndex, { ...block, runningAt: now });
}

function sameEntries(a: readonly PlanEntry[], b: readonly PlanEntry[]): boolean {
  return (
    a.length === b.length &&
    a.every((entry, index) => {
      const other = b[index] as PlanEntry;
      return entry.content === other.content && entry.priority === other.priority && entry.status === other.status;
    })
  );
}

export function upsertPlanIn(draft: TranscriptDraft, plan: PlanInput, now: string): void {
  if (!Array.isArray(plan.entries)) return;
  const entries = plan.entries.map((entry) => ({
    content: text(entry?.content),
    priority: text(entry?.priority),
    status: text(entry?.status),
  }));
  const proposalId = nonEmpty(plan.proposalId);
  const location = draft.locate(planIndexKey(proposalId));
  if (location) {
    const block = draft.messages[location.messageIndex]?.blocks[location.blockIndex] as PlanBlock;
    if (sameEntries(block.entries, entries)) return;
    draft.setBlock(location.messageIndex, location.blockIndex, { ...block, entries });
    return;
  }
  appendAgentBlock(draft, { kind: "plan", entries, ...(proposalId !== undefined ? { proposalId } : {}) }, plan.replayed === true, now);
}

export function dropRejectedPromptIn(draft: TranscriptDraft, clientMessageId: string): void {
  if (typeof clientMessageId !== "string" || clientMessageId === "") return;
  draft.removeWhere((message) => message.clientMessageId === clientMessageId);
}

export function closeOpenMessageIn(draft: TranscriptDraft): void {
  if (!isOpenAgentMessage(draft.lastMessage)) return;
  draft.edit(draft.lastIndex).closed = true;
}

/** The echo of a waiting prompt came (or, without an id, none will): it stands where it is from now on. */
export function settleEchoIn(draft: TranscriptDraft, messageId: string | undefined): void {
  draft.messages.forEach((message, index) => {
    if (message.awaitingEcho !== true || (messageId !== undefined && message.messageId !== messageId)) return;
    delete draft.edit(index).awaitingEcho;
  });
}

export function appendNoteTo(
  draft: TranscriptDraft,
  noteText: string,
  now: string,
  tone: TranscriptTone = "info",
  event?: SystemEvent,
): void {
  draft.push({
    id: `note-${draft.takeKey()}`,
    author: "system",
    blocks: [{ kind: "text", text: noteText }],
    createdAt: now,
    tone,
    ...(event ? { event } : {}),
  });
}

export function applySnapshotTo(draft: TranscriptDraft, snapshot: ActiveTurn, now: string): void {
  if (snapshot.transcript.length === 0) return;
  const messages = draft.messages;
  if (messages.length > 0) {
    const open = draft.lastMessage;
    if (snapshot.truncated || !isOpenAgentMessage(open)) return;
    if (messages.some((message) => message.author === "user")) return;
    draft.removeWhere((message) => message === open);
  }
  for (const item of snapshot.transcript) {
    if (item.kind === "message") {
      appendDeltaTo(
        draft,
        { role: item.role, text: item.text, replayed: true, ...(item.messageId !== undefined ? { messageId: item.messageId } : {}) },
        now,
      );
    } else if (item.kind === "tool_call") {
      mergeToolCallInto(draft, { ...item.call, replayed: true }, now);
    } else {
      upsertPlanIn(draft, { entries: item.entries, source: "native", replayed: true }, now);
    }
  }
}

function onDraft(transcript: LiveTranscript, change: (draft: TranscriptDraft) => void): LiveTranscript {
  const draft = new TranscriptDraft(transcript);
  change(draft);
  return draft.finish();
}

export function appendDelta(transcript: LiveTranscript, delta: MessageDeltaEvent, now: string): LiveTranscript {
  return onDraft(transcript, (draft) => appendDeltaTo(draft, delta, now));
}

export function mergeToolCall(transcript: LiveTranscript, call: ToolCallInput, now: string): LiveTranscript {
  return onDraft(transcript, (draft) => mergeToolCallInto(draft, call, now));
}

export function markToolRunning(transcript: LiveTranscript, toolCallId: string, now: string): LiveTranscript {
  return onDraft(transcript, (draft) => markToolRunningIn(draft, toolCallId, now));
}

export function upsertPlan(transcript: LiveTranscript, plan: PlanInput, now: string): LiveTranscript {
  return onDraft(transcript, (draft) => upsertPlanIn(draft, plan, now));
}

export function dropRejectedPrompt(transcript: LiveTranscript, clientMessageId: string): LiveTranscript {
  return onDraft(transcript, (draft) => dropRejectedPromptIn(draft, clientMessageId));
}

export function closeOpenMessage(transcript: LiveTranscript): LiveTranscript {
  return onDraft(transcript, closeOpenMessageIn);
}

export function hasRunningTool(transcript: LiveTranscript): boolean {
  const open = openAgentMessage(transcript);
  return open?.blocks.some((block) => block.kind === "tool" && RUNNING_STATUSES.has(block.status)) ?? false;
}

export function appendNote(
  transcript: LiveTranscript,
  noteText: string,
  now: string,
  tone: TranscriptTone = "info",
  event?: SystemEvent,
): LiveTranscript {
  return onDraft(transcript, (draft) => appendNoteTo(draft, noteText, now, tone, event));
}

export function applySnapshot(transcript: LiveTranscript, snapshot: ActiveTurn, now: string): LiveTranscript {
  return onDraft(transcript, (draft) => applySnapshotTo(draft, snapshot, now));
}
