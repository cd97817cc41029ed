// Turns the stored messages of a thread into transcript messages, each followed by the note
// its end calls for.
import { toAttachmentRecord } from "./attachment-record.ts";
import type { AttachmentRef } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import {
  MessageAuthor,
  PlanEntryPriority,
  PlanEntryStatus,
  StopReason,
  ToolCallStatus,
  ToolKind,
  type ContentBlock,
  type Message,
  type ToolCall,
} from "../gen/mirtolex/thread/v1/thread_pb.ts";
import type { AttachmentModel } from "./page-records.ts";
import { storedInterruptionNote, storedStopNote } from "../../console/transcript/stop-notes.ts";
import { parseSystemEvent } from "../../console/transcript/system-event-text.ts";
import type {
  InlineImage,
  ToolDiff,
  ToolImage,
  TranscriptBlock,
  TranscriptMessage,
} from "../../console/transcript/transcript-message.ts";

const AUTHORS: Readonly<Partial<Record<MessageAuthor, TranscriptMessage["author"]>>> = {
  [MessageAuthor.USER]: "user",
  [MessageAuthor.AGENT]: "assistant",
  [MessageAuthor.SYSTEM]: "system",
  [MessageAuthor.TOOL]: "tool",
};

const TOOL_STATUSES: Readonly<Partial<Record<ToolCallStatus, string>>> = {
  [ToolCallStatus.PENDING]: "pending",
  [ToolCallStatus.IN_PROGRESS]: "in_progress",
  [ToolCallStatus.COMPLETED]: "completed",
  [ToolCallStatus.FAILED]: "failed",
};

const TOOL_KINDS: Readonly<Partial<Record<ToolKind, string>>> = {
  [ToolKind.READ]: "read",
  [ToolKind.EDIT]: "edit",
  [ToolKind.DELETE]: "delete",
  [ToolKind.MOVE]: "move",
  [ToolKind.SEARCH]: "search",
  [ToolKind.EXECUTE]: "execute",
  [ToolKind.THINK]: "think",
  [ToolKind.FETCH]: "fetch",
  [ToolKind.SWITCH_MODE]: "switch_mode",
  [ToolKind.OTHER]: "other",
};

const PLAN_PRIORITIES: Readonly<Partial<Record<PlanEntryPriority, string>>> = {
  [PlanEntryPriority.HIGH]: "high",
  [PlanEntryPriority.MEDIUM]: "medium",
  [PlanEntryPriority.LOW]: "low",
};

const PLAN_STATUSES: Readonly<Partial<Record<PlanEntryStatus, string>>> = {
  [PlanEntryStatus.PENDING]: "pending",
  [PlanEntryStatus.IN_PROGRESS]: "in_progress",
  [PlanEntryStatus.COMPLETED]: "completed",
};

const STOP_REASONS: Readonly<Partial<Record<StopReason, string>>> = {
  [StopReason.END_TURN]: "end_turn",
  [StopReason.MAX_TOKENS]: "max_tokens",
  [StopReason.MAX_TURN_REQUESTS]: "max_turn_requests",
  [StopReason.REFUSAL]: "refusal",
  [StopReason.CANCELLED]: "cancelled",
};

export const PREVIEWABLE_IMAGE_TYPES: ReadonlySet<string> = new Set([
  "image/png",
  "image/jpeg",
  "image/gif",
  "image/webp",
]);
export const MAX_INLINE_IMAGE_BASE64 = 13_981_016;

const OUTPUT_KEYS = ["formatted_output", "formattedOutput", "result", "message"] as const;
// A whole text wrapped in one fenced code block: the fence line, the body, the same fence.
const ENCLOSING_FENCE = /^(`{3,})[^\n`]*\n(?:([\s\S]*?)\n)?\1[ \t]*$/;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function parseJson(bytes: Uint8Array): unknown {
  if (bytes.length === 0) return undefined;
  try {
    return JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
  } catch {
    return undefined;
  }
}

function jsonObject(bytes: Uint8Array): Record<string, unknown> | undefined {
  const value = parseJson(bytes);
  return isObject(value) ? value : undefined;
}

function itemText(item: unknown): string {
  if (typeof item === "string") return item;
  if (!isObject(item)) return "";
  for (const key of ["Text", "text"]) {
    const text = item[key];
    if (typeof text === "string") return text;
  }
  const json = item["Json"];
  const content = isObject(json) ? json["content"] : undefined;
  if (!Array.isArray(content)) return "";
  return content
    .map((part) => (isObject(part) && typeof part["text"] === "string" ? part["text"] : ""))
    .filter((text) => text !== "")
    .join(" ");
}

/** The readable output of a tool from its raw output JSON. */
export function toolOutputText(bytes: Uint8Array): string {
  const value = parseJson(bytes);
  if (typeof value === "string") return value;
  if (!isObject(value)) return "";
  for (const key of OUTPUT_KEYS) {
    const candidate = value[key];
    if (typeof candidate === "string" && candidate.trim() !== "") return candidate.trim();
  }
  const items = value["items"];
  if (!Array.isArray(items)) return "";
  return items
    .map(itemText)
    .filter((text) => text !== "")
    .join(" ");
}

export function stripEnclosingFence(text: string): string {
  const match = ENCLOSING_FENCE.exec(text.trim());
  return match ? (match[2] ?? "") : text;
}

function base64Length(byteCount: number): number {
  return Math.ceil(byteCount / 3) * 4;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let start = 0; start < bytes.length; start += chunk) {
    binary += String.fromCharCode(...bytes.subarray(start, start + chunk));
  }
  return btoa(binary);
}

function inlineImage(data: Uint8Array, mimeType: string): InlineImage | undefined {
  const length = base64Length(data.length);
  if (!PREVIEWABLE_IMAGE_TYPES.has(mimeType) || length === 0 || length > MAX_INLINE_IMAGE_BASE64) return undefined;
  return { mimeType, data: toBase64(data) };
}

export function isPreviewableImage(attachment: AttachmentModel): boolean {
  return attachment.previewKind === "image" && PREVIEWABLE_IMAGE_TYPES.has(attachment.mimeType);
}

class MessageAttachments {
  readonly #byId: Map<string, AttachmentModel>;
  readonly shown = new Set<string>();

  constructor(refs: readonly AttachmentRef[]) {
    this.#byId = new Map(refs.map((ref) => [ref.id, toAttachmentRecord(ref)]));
  }

  /** The message's own record of an attachment block, else the block's. */
  resolve(ref: AttachmentRef): AttachmentModel {
    return this.#byId.get(ref.id) ?? toAttachmentRecord(ref);
  }

  remaining(): AttachmentModel[] {
    return [...this.#byId.values()].filter((attachment) => !this.shown.has(attachment.id));
  }
}

function toolDiffs(call: ToolCall): ToolDiff[] {
  const diffs = call.content.flatMap((block) => (block.block.case === "diff" ? [block.block.value] : []));
  const lined = diffs.length === call.locations.length;
  return diffs.map((diff, index) => {
    const line = lined ? (call.locations[index]?.line ?? 0) : 0;
    return { path: diff.path, oldText: diff.oldText, newText: diff.newText, ...(line === 0 ? {} : { line }) };
  });
}

function toolImages(call: ToolCall, attachments: MessageAttachments): ToolImage[] {
  const images: ToolImage[] = [];
  const seen = new Set<string>();
  for (const { block } of call.content) {
    if (block.case === "attachment") {
      const attachment = attachments.resolve(block.value);
      if (!isPreviewableImage(attachment) || seen.has(attachment.id)) continue;
      seen.add(attachment.id);
      attachments.shown.add(attachment.id);
      images.push({ attachment });
    } else if (block.case === "image") {
      const image = inlineImage(block.value.data, block.value.mimeType);
      if (image) images.push(image);
    }
  }
  return images;
}

function toolCallBlock(call: ToolCall, attachments: MessageAttachments): TranscriptBlock {
  const input = jsonObject(call.rawInputJson);
  const meta = jsonObject(call.rawMetaJson);
  const output =
    toolOutputText(call.rawOutputJson) ||
    call.content
      .flatMap(({ block }) => (block.case === "text" ? [stripEnclosingFence(block.value.text)] : []))
      .join("\n");
  const diffs = toolDiffs(call);
  const images = toolImages(call, attachments);
  const toolKind = TOOL_KINDS[call.kind];
  return {
    kind: "tool",
    toolCallId: call.toolCallId,
    title: call.title,
    status: TOOL_STATUSES[call.status] ?? "",
    ...(toolKind ? { toolKind } : {}),
    ...(input ? { input } : {}),
    ...(output === "" ? {} : { output }),
    ...(diffs.length > 0 ? { diffs } : {}),
    ...(images.length > 0 ? { images } : {}),
    ...(call.locations.length > 0 ? { locationCount: call.locations.length } : {}),
    ...(call.error === "" ? {} : { error: call.error }),
    ...(meta ? { meta } : {}),
  };
}

function ifText<K extends string>(key: K, value: string): { [P in K]?: string } {
  return (value === "" ? {} : { [key]: value }) as { [P in K]?: string };
}

function toBlock(content: ContentBlock, attachments: MessageAttachments): TranscriptBlock {
  const { block } = content;
  switch (block.case) {
    case "text":
      return { kind: "text", text: block.value.text };
    case "thought":
      return { kind: "thought", text: block.value.text };
    case "toolCall":
      return toolCallBlock(block.value, attachments);
    case "toolResult": {
      const output = toolOutputText(block.value.outputJson);
      return {
        kind: "tool",
        toolCallId: block.value.toolCallId,
        title: "Tool result",
        status: TOOL_STATUSES[block.value.status] ?? "",
        ...ifText("output", output),
        ...ifText("error", block.value.error),
      };
    }
    case "plan":
      return {
        kind: "plan",
        entries: block.value.entries.map((entry) => ({
          content: entry.content,
          priority: PLAN_PRIORITIES[entry.priority] ?? "",
          status: PLAN_STATUSES[entry.status] ?? "",
        })),
      };
    case "image": {
      const image = inlineImage(block.value.data, block.value.mimeType);
      return image ? { kind: "image", image } : { kind: "other", label: "image" };
    }
    case "attachment": {
      const attachment = attachments.resolve(block.value);
      if (!isPreviewableImage(attachment)) return { kind: "other", label: "attachment" };
      attachments.shown.add(attachment.id);
      return { kind: "image", image: { attachment } };
    }
    case "resourceLink": {
      const link = block.value;
      const size = Number(link.size);
      return {
        kind: "resource_link",
        uri: link.uri,
        name: link.name,
        ...ifText("title", link.title),
        ...ifText("description", link.description),
        ...ifText("mimeType", link.mimeType),
        ...(size > 0 ? { size } : {}),
      };
    }
    case "resource": {
      const resource = block.value;
      return {
        kind: "resource",
        uri: resource.uri,
        name: resource.name,
        ...ifText("title", resource.title),
        ...ifText("mimeType", resource.mimeType),
        ...(resource.body.case === "text" ? { text: resource.body.value } : {}),
      };
    }
    case "audio":
      return { kind: "other", label: "audio" };
    default:
      return { kind: "other", label: "content" };
  }
}

function noteAfter(message: Message): TranscriptMessage | undefined {
  if (message.partial) return storedInterruptionNote(message);
  return storedStopNote(message, STOP_REASONS[message.stopReason] ?? "");
}

export function toTranscriptMessage(message: Message): TranscriptMessage {
  const attachments = new MessageAttachments(message.attachments);
  const blocks = message.blocks.map((block) => toBlock(block, attachments));
  const author = AUTHORS[message.author] ?? "unknown";
  const firstBlock = message.blocks[0];
  const event = author === "system" && firstBlock ? parseSystemEvent(firstBlock.metadataJson) : undefined;
  return {
    id: message.id,
    author,
    blocks,
    createdAt: message.createdAt,
    attachments: attachments.remaining(),
    ...ifText("authorUserId", message.authorUserId),
    ...(event ? { event } : {}),
    ...(message.partial ? { partial: true } : {}),
  };
}

/** Each stored message, then the interrupted-turn or stop note that follows it. */
export function toStoredTranscript(messages: readonly Message[]): TranscriptMessage[] {
  return messages.flatMap((message) => {
    const note = noteAfter(message);
    const converted = toTranscriptMessage(message);
    return note ? [converted, note] : [converted];
  });
}
