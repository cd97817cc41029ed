import {
  AttachmentPreviewKind,
  AttachmentStatus,
  type AttachmentRef,
} from "../gen/mirtolex/attachment/v1/attachment_pb.ts";

/** The fields of an `AttachmentRef` that the page reads. */
export type AttachmentRefFields = Pick<
  AttachmentRef,
  "id" | "name" | "mimeType" | "sizeBytes" | "width" | "height" | "status" | "previewKind"
>;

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

const STATUS_NAMES: Readonly<Partial<Record<AttachmentStatus, AttachmentStatusName>>> = {
  [AttachmentStatus.PENDING_UPLOAD]: "pending_upload",
  [AttachmentStatus.PROCESSING]: "processing",
  [AttachmentStatus.READY]: "ready",
  [AttachmentStatus.REJECTED]: "rejected",
  [AttachmentStatus.EXPIRED]: "expired",
  [AttachmentStatus.DELETED]: "deleted",
};

const PREVIEW_KIND_NAMES: Readonly<Partial<Record<AttachmentPreviewKind, AttachmentPreviewKindName>>> = {
  [AttachmentPreviewKind.IMAGE]: "image",
  [AttachmentPreviewKind.PDF]: "pdf",
  [AttachmentPreviewKind.TEXT]: "text",
  [AttachmentPreviewKind.CODE]: "code",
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
