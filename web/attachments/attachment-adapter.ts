// How the run views reach a session's attachments: the control plane hands out short-lived
// storage URLs and the shell transfers the objects, since the page may reach neither storage
// nor the disk.

import type { MessageInitShape } from "@bufbuild/protobuf";
import type { CallOptions } from "@connectrpc/connect";

import {
  AttachmentAccessKind,
  type GetAttachmentAccessRequestSchema,
  type GetAttachmentAccessResponse,
} from "../api/gen/mirtolex/attachment/v1/attachment_pb.ts";
import type { AttachmentRecord } from "../api/models/attachment-record.ts";
import type { CommandInvoker } from "../api/transport/command-invoker.ts";
import { failureReason, showDownloadFailure, type DownloadFailureToasts } from "./download-failures.ts";

export interface AttachmentAdapter {
  uploadAttachment(file: Blob, signal?: AbortSignal): Promise<AttachmentRecord>;
  deleteDraftAttachment(attachmentId: string): Promise<void>;
  getAttachmentPreviewUrl(attachmentId: string, signal?: AbortSignal): Promise<string>;
  getAttachmentOriginalImageUrl(attachmentId: string, signal?: AbortSignal): Promise<string>;
  downloadAttachment(attachment: AttachmentRecord): Promise<void>;
}

export const ATTACHMENTS_UNAVAILABLE = "Attachments are not available in this app.";
export const ACCESS_UNAVAILABLE = "Attachment access is unavailable.";
export const ORIGINAL_IMAGE_UNAVAILABLE = "The original image is unavailable.";

const unavailable = () => Promise.reject(new Error(ATTACHMENTS_UNAVAILABLE));

/** Wherever no adapter is provided. */
export const defaultAttachmentAdapter: AttachmentAdapter = {
  uploadAttachment: unavailable,
  deleteDraftAttachment: unavailable,
  getAttachmentPreviewUrl: unavailable,
  getAttachmentOriginalImageUrl: unavailable,
  downloadAttachment: unavailable,
};

/** The one method of the attachment service the adapter calls. */
export interface AttachmentAccessClient {
  getAttachmentAccess(
    request: MessageInitShape<typeof GetAttachmentAccessRequestSchema>,
    options?: CallOptions,
  ): Promise<Pick<GetAttachmentAccessResponse, "url">>;
}

export interface DesktopAttachmentAdapterOptions {
  /** On the primary origin, whatever the project's region. */
  readonly access: AttachmentAccessClient;
  readonly invoke: CommandInvoker;
  /** Where a failed download is told, with the reason; the caller still sees the rejection. */
  readonly toasts?: DownloadFailureToasts;
}

export function createDesktopAttachmentAdapter({ access, invoke, toasts }: DesktopAttachmentAdapterOptions): AttachmentAdapter {
  // The signal cancels only the access request: a transfer the shell has started runs to its
  // end, and a caller that gave up ignores its answer.
  async function accessUrl(attachmentId: string, kind: AttachmentAccessKind, missing: string, signal?: AbortSignal) {
    const { url } = await access.getAttachmentAccess({ attachmentId, kind }, signal ? { signal } : {});
    if (!url) throw new Error(missing);
    return url;
  }
  async function fetchDataUrl(url: string): Promise<string> {
    return String(await invoke("attachment_fetch", { url }));
  }
  return {
    uploadAttachment: unavailable,
    deleteDraftAttachment: unavailable,
    async getAttachmentPreviewUrl(attachmentId, signal) {
      return fetchDataUrl(await accessUrl(attachmentId, AttachmentAccessKind.PREVIEW, ACCESS_UNAVAILABLE, signal));
    },
    async getAttachmentOriginalImageUrl(attachmentId, signal) {
      return fetchDataUrl(
        await accessUrl(attachmentId, AttachmentAccessKind.ORIGINAL_IMAGE, ORIGINAL_IMAGE_UNAVAILABLE, signal),
      );
    },
    async downloadAttachment(attachment) {
      try {
        const url = await accessUrl(attachment.id, AttachmentAccessKind.DOWNLOAD, ACCESS_UNAVAILABLE);
        await invoke("attachment_save", { url, name: attachment.name });
      } catch (error) {
        if (toasts) showDownloadFailure(toasts, { name: attachment.name || "the file", reason: failureReason(error) });
        throw error;
      }
    },
  };
}
