// The plain record of one tool call, read from the raw ACP tool call and merged across updates.
import type { PlanEntry } from "./acp-events.ts";
import { imageOf, isImageMimeType } from "./content-readers.ts";
import { firstText, isObject, isPositiveSafeInteger, type JsonObject } from "./json-values.ts";

export type ToolAttachmentStatus = "pending_upload" | "processing" | "ready" | "rejected" | "expired" | "deleted" | "unknown";

/** An image a tool produced and stored as an attachment. */
export interface ToolAttachment {
  readonly id: string;
  readonly name: string;
  readonly mimeType: string;
  readonly previewKind: "image";
  readonly sizeBytes: number;
  readonly status: ToolAttachmentStatus;
  readonly width?: number;
  readonly height?: number;
}

export interface ToolDiff {
  readonly kind: "diff";
  readonly path: string;
  /** Set only for a rename, when it differs from `path`. */
  readonly previousPath?: string;
  readonly oldText: string;
  readonly newText: string;
  readonly line?: number;
}

export type ToolContentItem =
  | ToolDiff
  | { readonly kind: "attachment"; readonly attachment: ToolAttachment }
  | { readonly kind: "image"; readonly mimeType: string; readonly data: string }
  | { readonly kind: "text"; readonly text: string };

export interface ToolCallPayload {
  readonly input: JsonObject | null;
  readonly rawOutput: unknown;
  readonly meta: JsonObject | null;
  readonly content: readonly ToolContentItem[];
  readonly output: string;
  /** The output is a delta to append to what came before (streamed terminal output). */
  readonly appendOutput: boolean;
  readonly locationCount: number | null;
  readonly toolKind: string;
  readonly error: string;
}

export const EMPTY_TOOL_CALL_PAYLOAD: ToolCallPayload = {
  input: null,
  rawOutput: null,
  meta: null,
  content: [],
  output: "",
  appendOutput: false,
  locationCount: null,
  toolKind: "",
  error: "",
};

const MAX_ATTACHMENT_BYTES = 10_485_760;
const ATTACHMENT_STATUSES: ReadonlySet<string> = new Set<ToolAttachmentStatus>([
  "pending_upload",
  "processing",
  "ready",
  "rejected",
  "expired",
  "deleted",
  "unknown",
]);
const OLD_HEADER = /^-- (?:a\/.*|\/dev\/null)(?:\n|$)/;
const NEW_HEADER = /^\+\+ (?:b\/.*|\/dev\/null)(?:\n|$)/;
const FENCED = /^(`{3,})[^`\n]*\n([\s\S]*?)\n?\1$/;

function toolAttachmentOf(block: JsonObject): ToolAttachment | undefined {
  const entry = block.attachment;
  if (block.type !== "attachment" || !isObject(entry)) return undefined;
  const id = firstText(entry, "id");
  const name = firstText(entry, "name");
  const { sizeBytes, status } = entry;
  if (!id || !name || !isImageMimeType(entry.mimeType) || entry.previewKind !== "image") return undefined;
  if (!isPositiveSafeInteger(sizeBytes) || sizeBytes > MAX_ATTACHMENT_BYTES) return undefined;
  if (typeof status !== "string" || !ATTACHMENT_STATUSES.has(status)) return undefined;
  return {
    id,
    name,
    mimeType: entry.mimeType,
    previewKind: "image",
    sizeBytes,
    status: status as ToolAttachmentStatus,
    ...(isPositiveSafeInteger(entry.width) ? { width: entry.width } : {}),
    ...(isPositiveSafeInteger(entry.height) ? { height: entry.height } : {}),
  };
}

function textOrEmpty(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function diffOf(item: JsonObject): ToolDiff {
  let oldText = textOrEmpty(item.oldText ?? item.old_text);
  let newText = textOrEmpty(item.newText ?? item.new_text);
  // Some agents send both sides with their patch header line still on.
  if (OLD_HEADER.test(oldText) && NEW_HEADER.test(newText)) {
    oldText = oldText.replace(OLD_HEADER, "");
    newText = newText.replace(NEW_HEADER, "");
  }
  const path = textOrEmpty(item.path);
  // The protocol's diff has no source path; agents that rename put it beside the path.
  const previousPath = textOrEmpty(item.oldPath ?? item.old_path ?? item.previousPath).trim();
  return { kind: "diff", path, ...(previousPath !== "" && previousPath !== path.trim() ? { previousPath } : {}), oldText, newText };
}

function itemsOutput(items: unknown): string {
  if (!Array.isArray(items)) return "";
  const parts: string[] = [];
  for (const item of items) {
    if (typeof item === "string") parts.push(item);
    else if (isObject(item)) {
      if (typeof item.Text === "string") parts.push(item.Text);
      else if (typeof item.text === "string") parts.push(item.text);
      else if (isObject(item.Json) && Array.isArray(item.Json.content)) {
        for (const block of item.Json.content) {
          if (isObject(block) && block.type === "text" && typeof block.text === "string") parts.push(block.text);
        }
      }
    }
  }
  return parts.join("\n");
}

function outputOf(rawOutput: unknown, meta: JsonObject): { output: string; appendOutput: boolean } {
  if (typeof rawOutput === "string") return { output: rawOutput, appendOutput: false };
  if (isObject(rawOutput)) {
    const direct = firstText(rawOutput, "formatted_output", "formattedOutput", "result", "message");
    if (direct) return { output: direct, appendOutput: false };
    const items = itemsOutput(rawOutput.items);
    if (items) return { output: items, appendOutput: false };
  }
  const delta = meta.terminal_output_delta ?? meta.terminalOutputDelta;
  if (isObject(delta) && typeof delta.data === "string") return { output: delta.data, appendOutput: true };
  const claude = isObject(meta.claudeCode) ? meta.claudeCode : undefined;
  const response = claude && isObject(claude.toolResponse) ? claude.toolResponse : undefined;
  if (response) {
    const file = isObject(response.file) ? response.file : {};
    const parts = [response.stdout, response.stderr, response.text, file.content].filter((part): part is string => typeof part === "string" && part !== "");
    return { output: parts.join("\n"), appendOutput: false };
  }
  return { output: "", appendOutput: false };
}

/** The payload of a raw ACP tool call or tool-call update. */
export function toolCallPayloadOf(raw: unknown): ToolCallPayload {
  if (!isObject(raw)) return EMPTY_TOOL_CALL_PAYLOAD;
  const meta = isObject(raw._meta) ? raw._meta : {};
  const rawInput = raw.rawInput ?? raw.raw_input;
  const rawOutput = "rawOutput" in raw ? raw.rawOutput : "raw_output" in raw ? raw.raw_output : null;
  const locations = Array.isArray(raw.locations) ? raw.locations : null;
  const items = Array.isArray(raw.content) ? raw.content : [];
  const diffCount = items.filter((item) => isObject(item) && item.type === "diff").length;

  const content: ToolContentItem[] = [];
  const attachmentIds = new Set<string>();
  let terminal = false;
  let visual = false;
  let diffIndex = 0;
  for (const item of items) {
    if (!isObject(item)) continue;
    if (item.type === "terminal") {
      terminal = true;
    } else if (item.type === "diff") {
      const location = locations && locations.length === diffCount ? locations[diffIndex] : undefined;
      const line = isObject(location) && isPositiveSafeInteger(location.line) ? location.line : undefined;
      content.push({ ...diffOf(item), ...(line !== undefined ? { line } : {}) });
      diffIndex += 1;
    } else if (item.type === "content" && isObject(item.content)) {
      const block = item.content;
      const attachment = toolAttachmentOf(block);
      const image = imageOf(block);
      if (attachment) {
        if (attachmentIds.has(attachment.id)) continue;
        attachmentIds.add(attachment.id);
        content.push({ kind: "attachment", attachment });
        visual = true;
      } else if (image) {
        content.push({ kind: "image", mimeType: image.mimeType, data: image.data });
        visual = true;
      } else if (typeof block.text === "string" && block.text !== "") {
        content.push({ kind: "text", text: block.text });
      }
    }
  }
  if (!visual && isObject(rawOutput) && isObject(rawOutput.result) && Array.isArray(rawOutput.result.content)) {
    for (const block of rawOutput.result.content) {
      const image = imageOf(block);
      if (image) content.push({ kind: "image", mimeType: image.mimeType, data: image.data });
    }
  }

  const { output, appendOutput } = outputOf(rawOutput, meta);
  const terminalExit = meta.terminal_exit ?? meta.terminalExit;
  const kind = firstText(raw, "kind");
  const toolKind = kind ?? (terminal || appendOutput || (terminalExit !== undefined && terminalExit !== null) ? "execute" : "");
  const error = typeof raw.error === "string" ? raw.error : (firstText(raw.error, "message") ?? "");
  return {
    input: isObject(rawInput) ? rawInput : null,
    rawOutput: rawOutput ?? null,
    meta: Object.keys(meta).length > 0 ? meta : null,
    content,
    output,
    appendOutput,
    locationCount: locations ? locations.length : null,
    toolKind,
    error,
  };
}

function mergeMeta(previous: JsonObject | null, next: JsonObject | null): JsonObject | null {
  if (!next) return previous;
  if (!previous) return next;
  const merged: JsonObject = { ...previous };
  for (const [key, value] of Object.entries(next)) {
    const before = previous[key];
    merged[key] = isObject(value) && isObject(before) ? { ...before, ...value } : value;
  }
  return merged;
}

/** Folds the next payload of a tool call into the previous one; nothing new keeps the previous object. */
export function mergeToolCallPayload(previous: ToolCallPayload | null | undefined, next: ToolCallPayload): ToolCallPayload {
  if (!previous) return next;
  const merged: ToolCallPayload = {
    input: next.input ?? previous.input,
    rawOutput: next.rawOutput ?? previous.rawOutput,
    meta: mergeMeta(previous.meta, next.meta),
    content: next.content.length > 0 ? next.content : previous.content,
    output: next.appendOutput ? previous.output + next.output : next.output !== "" ? next.output : previous.output,
    appendOutput: next.appendOutput,
    locationCount: next.locationCount ?? previous.locationCount,
    toolKind: next.toolKind !== "" ? next.toolKind : previous.toolKind,
    error: next.error !== "" ? next.error : previous.error,
  };
  const keys = Object.keys(merged) as (keyof ToolCallPayload)[];
  return keys.every((key) => merged[key] === previous[key]) ? previous : merged;
}

function unfenced(text: string): string {
  const match = FENCED.exec(text.trimEnd());
  return match ? (match[2] ?? "") : text;
}

function joinTexts(textsOf: readonly string[], input: JsonObject | null): string {
  const description = input && typeof input.description === "string" ? input.description.trim() : "";
  return textsOf
    .filter((text) => description === "" || text.trim() !== description)
    .map(unfenced)
    .join("\n");
}

/** The text items of a payload, without an echo of the call's description and without a wrapping code fence. */
export function toolCallPayloadText(payload: ToolCallPayload): string {
  const itemsText = payload.content.flatMap((item) => (item.kind === "text" ? [item.text] : []));
  return joinTexts(itemsText, payload.input);
}

/** The same reduction for a raw ACP `content` list. */
export function rawToolContentText(content: unknown, input: JsonObject | null = null): string {
  if (!Array.isArray(content)) return "";
  const itemsText: string[] = [];
  for (const item of content) {
    if (isObject(item) && item.type === "content" && isObject(item.content) && item.content.type === "text" && typeof item.content.text === "string") {
      itemsText.push(item.content.text);
    }
  }
  return joinTexts(itemsText, input);
}

/** The todo list a tool reported in its raw output, as plan entries. */
export function todoListOf(rawOutput: unknown): PlanEntry[] | undefined {
  const candidates: unknown[] = [];
  if (Array.isArray(rawOutput)) candidates.push(...rawOutput);
  else if (isObject(rawOutput)) {
    if (Array.isArray(rawOutput.items)) {
      for (const entry of rawOutput.items) {
        if (!isObject(entry)) continue;
        candidates.push(...Object.values(entry).filter(isObject), entry);
      }
    }
    candidates.push(rawOutput);
  }
  const list = candidates.find((candidate) => isObject(candidate) && Array.isArray(candidate.tasks));
  if (!isObject(list) || !Array.isArray(list.tasks)) return undefined;
  return list.tasks.filter(isObject).map((task) => ({
    content: firstText(task, "task_description", "description", "text") ?? "",
    priority: "",
    status: task.completed === true ? "completed" : "pending",
  }));
}
