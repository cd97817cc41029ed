// Readers of ACP content blocks and frame metadata. Pure; malformed input gives nothing.
import type { ImageContent, MessageAttachment, PreviewKind, RichContent, SubagentInfo, SubagentProvider } from "./acp-events.ts";
import { firstText, isNonNegativeSafeInteger, isObject, isPositiveSafeInteger, nonEmptyTexts, type JsonObject } from "./json-values.ts";

const IMAGE_MIME = /^(?:image\/(?:png|jpeg|gif|webp))$/;
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;
/** The base64 length of 10 MiB. */
export const MAX_IMAGE_BASE64_LENGTH = 13_981_016;
export const MAX_RESOURCE_URI_LENGTH = 2_048;
export const MAX_RESOURCE_TEXT_BYTES = 65_536;
export const MAX_MESSAGE_ATTACHMENTS = 10;
const PREVIEW_KINDS: ReadonlySet<string> = new Set<PreviewKind>(["image", "pdf", "text", "code", "file"]);

export function isImageMimeType(value: unknown): value is string {
  return typeof value === "string" && IMAGE_MIME.test(value);
}

export function isValidImage(mimeType: unknown, data: unknown): boolean {
  return (
    isImageMimeType(mimeType) &&
    typeof data === "string" &&
    data.length > 0 &&
    data.length <= MAX_IMAGE_BASE64_LENGTH &&
    data.length % 4 === 0 &&
    BASE64.test(data)
  );
}

/** The image of an "image" block, when it is one the console can show. */
export function imageOf(block: unknown): ImageContent | undefined {
  if (!isObject(block) || block.type !== "image") return undefined;
  const mimeType = block.mimeType ?? block.mime_type;
  if (!isValidImage(mimeType, block.data)) return undefined;
  return { kind: "image", mimeType: mimeType as string, data: block.data as string };
}

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** Content as plain text: texts, lists of blocks, text blocks and resources. */
export function contentText(content: unknown): string {
  if (typeof content === "string") return content;
  if (Array.isArray(content)) {
    return content
      .map((item) => contentText(item))
      .filter((text) => text !== "")
      .join("\n\n");
  }
  if (!isObject(content)) return "";
  if (typeof content.text === "string") return content.text;
  if (content.type !== "resource_link" && content.type !== "resource") return "";
  const resource = isObject(content.resource) ? content.resource : content;
  if (typeof resource.text === "string" && resource.text !== "") return resource.text;
  const uri = firstText(content, "uri") ?? firstText(resource, "uri");
  if (!uri) return "";
  const title = firstText(content, "title", "name") ?? firstText(resource, "title");
  return title ? `[${title}](${uri})` : uri;
}

function usableUri(source: JsonObject): string | undefined {
  const uri = firstText(source, "uri");
  return uri !== undefined && uri.length <= MAX_RESOURCE_URI_LENGTH ? uri : undefined;
}

/** The non-text block of an assistant chunk: an image, a resource link or an embedded resource. */
export function richContentOf(block: unknown): RichContent | undefined {
  if (!isObject(block)) return undefined;
  if (block.type === "image") return imageOf(block);
  if (block.type === "resource_link") {
    const uri = usableUri(block);
    if (!uri) return undefined;
    const title = firstText(block, "title");
    const description = firstText(block, "description");
    const mimeType = firstText(block, "mimeType");
    return {
      kind: "resource_link",
      uri,
      name: typeof block.name === "string" ? block.name : "",
      ...(title ? { title } : {}),
      ...(description ? { description } : {}),
      ...(mimeType ? { mimeType } : {}),
      ...(isPositiveSafeInteger(block.size) ? { size: block.size } : {}),
    };
  }
  if (block.type === "resource" && isObject(block.resource)) {
    const resource = block.resource;
    const uri = usableUri(resource);
    if (!uri) return undefined;
    const mimeType = firstText(resource, "mimeType");
    if (typeof resource.blob === "string" && mimeType?.startsWith("image/") && isValidImage(mimeType, resource.blob)) {
      return { kind: "image", mimeType, data: resource.blob };
    }
    const text = typeof resource.text === "string" && utf8Length(resource.text) <= MAX_RESOURCE_TEXT_BYTES ? resource.text : undefined;
    return { kind: "resource", uri, ...(mimeType ? { mimeType } : {}), ...(text !== undefined ? { text } : {}) };
  }
  return undefined;
}

/** Attachments of a user message, from its `_meta`. */
export function messageAttachmentsOf(meta: unknown): MessageAttachment[] | undefined {
  const mirtolex = isObject(meta) ? meta.mirtolex : undefined;
  const list = isObject(mirtolex) ? mirtolex.attachments : undefined;
  if (!Array.isArray(list)) return undefined;
  const attachments: MessageAttachment[] = [];
  for (const entry of list.slice(0, MAX_MESSAGE_ATTACHMENTS)) {
    if (!isObject(entry)) continue;
    const id = firstText(entry, "id");
    const name = firstText(entry, "name");
    const mimeType = firstText(entry, "mimeType");
    if (!id?.startsWith("att_") || !name || !mimeType || !isNonNegativeSafeInteger(entry.sizeBytes)) continue;
    const previewKind = typeof entry.previewKind === "string" && PREVIEW_KINDS.has(entry.previewKind) ? (entry.previewKind as PreviewKind) : "file";
    attachments.push({
      id,
      name,
      mimeType,
      sizeBytes: entry.sizeBytes,
      previewKind,
      ...(isPositiveSafeInteger(entry.width) ? { width: entry.width } : {}),
      ...(isPositiveSafeInteger(entry.height) ? { height: entry.height } : {}),
    });
  }
  return attachments.length > 0 ? attachments : undefined;
}

type SubagentFields = Omit<SubagentInfo, "provider">;

function subagent(provider: SubagentProvider, fields: { [K in keyof SubagentFields]?: string | readonly string[] | undefined }): SubagentInfo {
  const record: Record<string, unknown> = { provider };
  for (const [key, value] of Object.entries(fields)) {
    if (typeof value === "string" ? value !== "" : Array.isArray(value) && value.length > 0) record[key] = value;
  }
  return record as unknown as SubagentInfo;
}

const SUBAGENT_PROVIDERS: ReadonlySet<string> = new Set<SubagentProvider>(["codex", "claude", "kiro"]);

/** The subagent a frame belongs to, from its `_meta` (or a bare metadata object). */
export function subagentOf(frame: unknown): SubagentInfo | undefined {
  if (!isObject(frame)) return undefined;
  const meta = isObject(frame._meta) ? frame._meta : frame;

  const own = isObject(meta.mirtolex) ? meta.mirtolex.subagent : undefined;
  if (isObject(own) && typeof own.provider === "string" && SUBAGENT_PROVIDERS.has(own.provider)) {
    return subagent(own.provider as SubagentProvider, {
      parentToolCallId: firstText(own, "parentToolCallId"),
      threadId: firstText(own, "threadId"),
      path: firstText(own, "path"),
      activity: firstText(own, "activity"),
      tool: firstText(own, "tool"),
      senderThreadId: firstText(own, "senderThreadId"),
      receiverThreadIds: nonEmptyTexts(own.receiverThreadIds),
    });
  }

  const codex = isObject(meta.codex) ? meta.codex : undefined;
  if (codex) {
    if (isObject(codex.subAgent)) {
      const entry = codex.subAgent;
      return subagent("codex", {
        parentToolCallId: firstText(entry, "runId"),
        threadId: firstText(entry, "agentThreadId", "threadId", "id"),
        path: firstText(entry, "agentPath", "path"),
        activity: firstText(entry, "activity", "status"),
      });
    }
    if (isObject(codex.subagent)) {
      const entry = codex.subagent;
      return subagent("codex", { threadId: firstText(entry, "threadId"), path: firstText(entry, "path"), activity: firstText(entry, "activity") });
    }
    const listed = Array.isArray(codex.providerSubagents) ? codex.providerSubagents[0] : undefined;
    if (isObject(listed)) {
      return subagent("codex", {
        threadId: firstText(listed, "thread_id", "threadId", "id"),
        path: firstText(listed, "name", "task"),
        activity: firstText(listed, "status", "summary"),
        senderThreadId: firstText(listed, "parent_id", "parentId"),
      });
    }
    if (isObject(codex.collaboration)) {
      const entry = codex.collaboration;
      const tool = firstText(entry, "tool");
      return subagent("codex", {
        tool,
        activity: tool,
        senderThreadId: firstText(entry, "senderThreadId", "sender_thread_id"),
        receiverThreadIds: nonEmptyTexts(entry.receiverThreadIds ?? entry.receiver_thread_ids),
      });
    }
  }

  const claude = isObject(meta.claudeCode) ? meta.claudeCode : undefined;
  if (claude) {
    const parentToolCallId = firstText(claude, "parentToolUseId", "parent_tool_use_id");
    if (claude.subagent === true || parentToolCallId) {
      return subagent("claude", { parentToolCallId, activity: firstText(claude, "subagentType", "subagent_type") });
    }
  }

  const kiro = isObject(meta.kiro) ? meta.kiro : undefined;
  if (kiro && firstText(kiro, "toolName", "tool_name") === "subagent") {
    return subagent("kiro", { activity: firstText(frame, "status") });
  }
  return undefined;
}
