// Uploads bytes to a presigned object-storage URL through the shell: the page itself may not
// reach object storage, so the bytes travel as the raw body of `attachment_put`.

import { pageCommandTrail } from "../diagnostics/page-command-trail.ts";
import type { CommandCallOptions } from "../diagnostics/command-trail.ts";

export const ATTACHMENT_TARGET_HEADER = "x-mzx-attachment-target";
export const UPLOAD_CANCELLED = "Attachment upload cancelled.";

export interface ShellUploadRequest {
  readonly url: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: Uint8Array | Blob;
  readonly signal?: AbortSignal | undefined;
}

export interface ShellPutFileRequest extends ShellUploadRequest {
  readonly onProgress?: ((fraction: number) => void) | undefined;
}

/** The shell call that carries a byte body; the page's command trail by default. */
export type RawCommandCall = (name: string, body: Uint8Array, options: CommandCallOptions) => Promise<unknown>;

const trailCall: RawCommandCall = (name, body, options) => pageCommandTrail.invokeCommand(name, body, options);

function throwIfCancelled(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new DOMException(UPLOAD_CANCELLED, "AbortError");
}

/** The JSON of the upload target, `url` first. */
export function putTargetText(url: string, headers: Readonly<Record<string, string>>): string {
  return JSON.stringify({ url, headers });
}

/** Resolves once the shell answered that the upload succeeded; rejects with the shell's text. */
export async function ShellUpload(request: ShellUploadRequest, call: RawCommandCall = trailCall): Promise<void> {
  const { url, headers, body, signal } = request;
  throwIfCancelled(signal);
  const bytes = body instanceof Uint8Array ? body : new Uint8Array(await body.arrayBuffer());
  throwIfCancelled(signal);
  await call("attachment_put", bytes, { headers: { [ATTACHMENT_TARGET_HEADER]: putTargetText(url, headers) } });
}

/** The diagnostics client's file upload: the same, with progress 1 once it succeeded. */
export async function shellPutFile(request: ShellPutFileRequest, call: RawCommandCall = trailCall): Promise<void> {
  await ShellUpload(request, call);
  request.onProgress?.(1);
}
