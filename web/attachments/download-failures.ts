// A file that could not be saved is told as an error toast naming it, with the reason the shell
// gave (a full or unwritable Downloads folder, say): from the attachment downloads, and from the
// page's own downloads (code snippets, diagrams), which the shell reports as a window event.

import type { ToastService } from "../frame/toasts/toast-service.ts";

export const DOWNLOAD_FAILED_EVENT = "mzx:download-failed";

export interface DownloadFailure {
  readonly name: string;
  readonly reason: string;
}

export type DownloadFailureToasts = Pick<ToastService, "error">;

/** The reason a rejection carries: the shell's sentence, or an error's message. */
export function failureReason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The detail of "mzx:download-failed" when it is one; null otherwise. */
export function readDownloadFailure(detail: unknown): DownloadFailure | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { name, reason } = detail as { name?: unknown; reason?: unknown };
  if (typeof name !== "string" || typeof reason !== "string" || name === "" || reason === "") return null;
  return { name, reason };
}

/** One toast per file name, so a second failure of the same file replaces the first. */
export function showDownloadFailure(toasts: DownloadFailureToasts, { name, reason }: DownloadFailure): void {
  toasts.error(`Couldn't download ${name}`, { id: `download-failed:${name}`, description: reason });
}

export interface DownloadFailureEnvironment {
  readonly window: Pick<Window, "addEventListener" | "removeEventListener">;
  readonly toasts: DownloadFailureToasts;
}

/** Listens for the shell's reports of page downloads that failed; returns the unsubscribe. */
export function startDownloadFailureNotices({ window, toasts }: DownloadFailureEnvironment): () => void {
  const onFailed = (event: Event) => {
    const failure = readDownloadFailure((event as CustomEvent<unknown>).detail);
    if (failure) showDownloadFailure(toasts, failure);
  };
  window.addEventListener(DOWNLOAD_FAILED_EVENT, onFailed);
  return () => window.removeEventListener(DOWNLOAD_FAILED_EVENT, onFailed);
}
