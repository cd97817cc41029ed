// What an attachment tile shows, as pure functions of the attachment.

import type { AttachmentRecord, AttachmentStatusName } from "../api/models/attachment-record.ts";

const GONE_STATUSES: ReadonlySet<AttachmentStatusName> = new Set(["rejected", "expired", "deleted", "unknown"]);

export const PREVIEW_UNAVAILABLE = "Preview unavailable";
export const DOWNLOAD_UNAVAILABLE = "Download unavailable. Try again.";
export const UNNAMED_FILE = "Unnamed file";

/** The alert of an attachment that can no longer be opened, or null for one that can. */
export function unavailableText(attachment: Pick<AttachmentRecord, "name" | "status">): string | null {
  if (!GONE_STATUSES.has(attachment.status)) return null;
  return `${attachment.name} is ${attachment.status.replace("_", " ")}.`;
}

const KB = 1_024;
const MB = 1_048_576;

export function formatAttachmentSize(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

export type FileIconKind = "image" | "document" | "json" | "audio" | "video" | "file";

export function fileIconKind(mimeType: string): FileIconKind {
  const type = mimeType.toLowerCase();
  if (type.startsWith("image/")) return "image";
  if (type === "application/pdf" || type.startsWith("text/")) return "document";
  if (type === "application/json" || type.endsWith("+json")) return "json";
  if (type.startsWith("audio/")) return "audio";
  if (type.startsWith("video/")) return "video";
  return "file";
}

/** Images first as a row, everything else as tiles after them; each keeps the given order. */
export function splitAttachments<T extends Pick<AttachmentRecord, "previewKind">>(attachments: readonly T[]) {
  return {
    images: attachments.filter((attachment) => attachment.previewKind === "image"),
    files: attachments.filter((attachment) => attachment.previewKind !== "image"),
  };
}
