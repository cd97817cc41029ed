/** The fields of a protobuf `AttachmentRef` (mirtolex.attachment.v1) that the page reads. */
export interface AttachmentRefFields {
  readonly id: string;
  readonly name: string;
  readonly mimeType: string;
  readonly sizeBytes: bigint | number;
  readonly width?: number;
  readonly height?: number;
  readonly status: number;
  readonly previewKind: number;
}

export type AttachmentStatusName =
  | "pending_upload"
  | "processing"
  | "ready"
  | "rejected"
  | "expired"
  | "deleted"
  | "unknown";

export type AttachmentPreviewKindName = "image" | "pdf" | "text" | "code" | "file";

export interface AttachmentRecord {
  readonly id: string;
  readonly name: string;
  readonly mimeType: string;
  readonly sizeBytes: number;
  readonly width?: number;
  readonly height?: number;
  readonly status: AttachmentStatusName;
  readonly previewKind: AttachmentPreviewKindName;
}

// Keyed by the wire numbers of AttachmentStatus and AttachmentPreviewKind.
const STATUS_NAMES: Readonly<Record<number, AttachmentStatusName>> = {
  1: "pending_upload",
  2: "processing",
  3: "ready",
  4: "rejected",
  5: "expired",
  6: "deleted",
};

const PREVIEW_KIND_NAMES: Readonly<Record<number, AttachmentPreviewKindName>> = {
  1: "image",
  2: "pdf",
  3: "text",
  4: "code",
};

export function toAttachmentRecord(ref: AttachmentRefFields): AttachmentRecord {
  return {
    id: ref.id,
    name: ref.name,
    mimeType: ref.mimeType,
    sizeBytes: Number(ref.sizeBytes),
    ...(ref.width === undefined ? {} : { width: ref.width }),
    ...(ref.height === undefined ? {} : { height: ref.height }),
    status: STATUS_NAMES[ref.status] ?? "unknown",
    previewKind: PREVIEW_KIND_NAMES[ref.previewKind] ?? "file",
  };
}
