// Scripts AttachmentService over the object-storage stand-in: an upload answers a presigned PUT
// with the headers it was signed with; completion reads the object back and is "ready" only when
// its size and SHA-256 are the declared ones; access answers a presigned GET. One script may be
// installed on several stand-ins (a primary and a regional one) sharing the same attachments.
import { Code, ConnectError } from "@connectrpc/connect";

import {
  AttachmentPreviewKind,
  AttachmentService,
  AttachmentStatus,
} from "../../web/api/gen/mirtolex/attachment/v1/attachment_pb";
import { sha256Hex, type ObjectStorage } from "../object-storage/object-storage";
import type { ControlPlane } from "./control-plane";

export interface StoredAttachment {
  readonly id: string;
  readonly key: string;
  readonly projectId: string;
  readonly name: string;
  readonly mimeType: string;
  readonly sizeBytes: bigint;
  readonly sha256: string;
  status: AttachmentStatus;
  width?: number;
  height?: number;
}

export interface AttachmentScript {
  readonly attachments: Map<string, StoredAttachment>;
  /** An attachment whose object the test put into storage itself (previews, downloads). */
  seed(attachment: Omit<StoredAttachment, "key" | "status"> & { status?: AttachmentStatus }, body: Uint8Array): Promise<void>;
  install(plane: ControlPlane): void;
}

function previewKindOf(mimeType: string): AttachmentPreviewKind {
  if (mimeType.startsWith("image/")) return AttachmentPreviewKind.IMAGE;
  if (mimeType === "application/pdf") return AttachmentPreviewKind.PDF;
  if (mimeType.startsWith("text/")) return AttachmentPreviewKind.TEXT;
  return AttachmentPreviewKind.FILE;
}

function refOf(stored: StoredAttachment) {
  return {
    id: stored.id,
    name: stored.name,
    mimeType: stored.mimeType,
    sizeBytes: stored.sizeBytes,
    status: stored.status,
    previewKind: previewKindOf(stored.mimeType),
    ...(stored.width === undefined ? {} : { width: stored.width }),
    ...(stored.height === undefined ? {} : { height: stored.height }),
  };
}

export function scriptAttachments(storage: ObjectStorage): AttachmentScript {
  const attachments = new Map<string, StoredAttachment>();
  let next = 0;
  const find = (id: string) => {
    const stored = attachments.get(id);
    if (!stored) throw new ConnectError("attachment not found", Code.NotFound);
    return stored;
  };
  return {
    attachments,
    async seed(attachment, body) {
      const key = `${attachment.projectId}/${attachment.id}`;
      await storage.putObject(key, body, attachment.mimeType);
      attachments.set(attachment.id, { status: AttachmentStatus.READY, ...attachment, key });
    },
    install(plane) {
      plane.handle(AttachmentService, {
        async createAttachmentUpload(request) {
          next += 1;
          const id = `att_up_${next}`;
          const key = `${request.projectId}/${id}`;
          const stored: StoredAttachment = {
            id,
            key,
            projectId: request.projectId,
            name: request.name,
            mimeType: request.declaredMimeType,
            sizeBytes: request.sizeBytes,
            sha256: request.sha256,
            status: AttachmentStatus.PENDING_UPLOAD,
          };
          attachments.set(id, stored);
          const target = await storage.presignPut(key, request.declaredMimeType);
          return { attachment: refOf(stored), uploadUrl: target.url, requiredHeaders: target.headers };
        },
        async completeAttachmentUpload(request) {
          const stored = find(request.attachmentId);
          const body = await storage.readObject(stored.key);
          const matches = body !== null && BigInt(body.byteLength) === stored.sizeBytes && sha256Hex(body) === stored.sha256;
          stored.status = matches ? AttachmentStatus.READY : AttachmentStatus.REJECTED;
          return { attachment: refOf(stored) };
        },
        async getAttachmentAccess(request) {
          const stored = attachments.get(request.attachmentId);
          if (!stored || stored.status !== AttachmentStatus.READY) return { url: "" };
          return { url: await storage.presignGet(stored.key), mimeType: stored.mimeType, downloadName: stored.name };
        },
      });
    },
  };
}
