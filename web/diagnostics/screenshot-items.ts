// The dialog's screenshot list as plain functions: which picked files are accepted, what the
// section's error line says, and how a prepared size reads.

import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { IMAGE_TYPES } from "./report-files.ts";

export const PASTED_SCREENSHOT_NAME = "Pasted screenshot.png";
export const TOO_MANY_SCREENSHOTS = "A report takes up to 5 screenshots.";

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KiB`;
  return `${(bytes / 1_048_576).toFixed(1)} MiB`;
}

export interface PickedFiles<F> {
  accepted: F[];
  /** The section's new error line, empty when nothing was turned away. */
  error: string;
}

/** Splits picked files into those that fit the room left and the messages for the rest. */
export function pickScreenshots<F extends { name: string; type: string }>(files: readonly F[], attached: number): PickedFiles<F> {
  const room = Math.max(0, DiagnosticsLimits.images - attached);
  const accepted: F[] = [];
  const messages: string[] = [];
  let overflow = false;
  for (const file of files) {
    if (!IMAGE_TYPES.includes(file.type)) messages.push(`${file.name || "That file"} isn't a PNG, JPEG or WebP image.`);
    else if (accepted.length >= room) overflow = true;
    else accepted.push(file);
  }
  if (overflow) messages.push(TOO_MANY_SCREENSHOTS);
  return { accepted, error: messages.join(" ") };
}

export function addedAnnouncement(count: number): string {
  return count === 1 ? "Screenshot added" : `${count} screenshots added`;
}
