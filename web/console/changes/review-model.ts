// The review's rules without React: fingerprints, viewed marks, navigation, large mode, snippets.
import type { FileDiffMetadata } from "@pierre/diffs";

import { fnv1a } from "./fnv1a.ts";
import { parsePatch } from "./patch-parser.ts";
import type { ReviewFile } from "./review-files.ts";

/** Above this many changed lines a review shows one file at a time. */
export const LARGE_REVIEW_LINES = 2_000;
export const VIEWED_KEY_PREFIX = "mirtolex:changes-viewed:";

export type LineSide = "additions" | "deletions";

export function reviewCacheName(path: string): string {
  return `changes-review:${path}`;
}

export function isLargeReview(totals: { additions: number; deletions: number }): boolean {
  return totals.additions + totals.deletions > LARGE_REVIEW_LINES;
}

/** Changes whenever the file's diff or its metadata changes, so a viewed mark follows the content. */
export function fileFingerprint(file: ReviewFile & { readonly revision?: string }): string {
  const patch = file.patch ?? "";
  const parsed = parsePatch(patch, reviewCacheName(file.path));
  const single = parsed.ok && parsed.files.length === 1 ? parsed.files[0] : undefined;
  const removed = single ? fnv1a(single.deletionLines.join("")) : fnv1a(patch);
  const added = single ? fnv1a(single.additionLines.join("")) : fnv1a(patch);
  const metadata = fnv1a(
    [
      patch,
      file.previousPath ?? "",
      file.changeType,
      String(file.additions),
      String(file.deletions),
      file.isBinary ? "binary" : "text",
      file.diffTruncated ? "file-truncated" : "file-complete",
      file.snapshotDiffTruncated ? "snapshot-truncated" : "snapshot-complete",
      ...(file.revision !== undefined ? [file.revision] : []),
    ].join("\0"),
  );
  return `${file.path}:${fnv1a([file.path, removed, added, metadata].join("\0"))}`;
}

/** The id after a "sessions" segment of the location's path, else "unknown". */
export function viewedStorageKey(locationPath: string): string {
  const segments = locationPath.split("/");
  const at = segments.indexOf("sessions");
  const id = at === -1 ? "" : (segments[at + 1] ?? "");
  return `${VIEWED_KEY_PREFIX}${id === "" ? "unknown" : id}`;
}

export interface MarkStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** Unreadable or malformed marks read as none; a failing storage is ignored both ways. */
export function readViewedMarks(storage: MarkStorage | null, key: string): Set<string> {
  try {
    const value: unknown = JSON.parse(storage?.getItem(key) ?? "[]");
    if (Array.isArray(value) && value.every((item) => typeof item === "string")) return new Set(value);
  } catch {
    // Read as empty.
  }
  return new Set();
}

export function writeViewedMarks(storage: MarkStorage | null, key: string, marks: ReadonlySet<string>): void {
  try {
    storage?.setItem(key, JSON.stringify([...marks]));
  } catch {
    // A full or refused storage only costs the marks of this visit.
  }
}

/** From the file after the current one, wrapping, the first without a mark; -1 when all are marked. */
export function nextUnviewedIndex(fingerprints: readonly string[], currentIndex: number, marks: ReadonlySet<string>): number {
  for (let step = 1; step <= fingerprints.length; step += 1) {
    const index = (currentIndex + step) % fingerprints.length;
    if (!marks.has(fingerprints[index] as string)) return index;
  }
  return -1;
}

export interface CommentRange {
  readonly start: number;
  readonly side: LineSide;
  readonly end: number;
  readonly endSide: LineSide;
}

interface DisplayLine {
  readonly oldNumber?: number;
  readonly newNumber?: number;
  readonly text: string;
}

function withoutLineEnding(line: string): string {
  return line.replace(/\r?\n$/, "");
}

/** The file's lines in display order: per hunk, context, then each change's removed and added lines. */
function displayLines(diff: FileDiffMetadata): DisplayLine[] {
  const lines: DisplayLine[] = [];
  for (const hunk of diff.hunks) {
    let oldNumber = hunk.deletionStart;
    let newNumber = hunk.additionStart;
    for (const block of hunk.hunkContent) {
      if (block.type === "context") {
        for (let offset = 0; offset < block.lines; offset += 1) {
          lines.push({ oldNumber: oldNumber++, newNumber: newNumber++, text: withoutLineEnding(diff.additionLines[block.additionLineIndex + offset] ?? "") });
        }
        continue;
      }
      for (let offset = 0; offset < block.deletions; offset += 1) {
        lines.push({ oldNumber: oldNumber++, text: withoutLineEnding(diff.deletionLines[block.deletionLineIndex + offset] ?? "") });
      }
      for (let offset = 0; offset < block.additions; offset += 1) {
        lines.push({ newNumber: newNumber++, text: withoutLineEnding(diff.additionLines[block.additionLineIndex + offset] ?? "") });
      }
    }
  }
  return lines;
}

function indexOfLine(lines: readonly DisplayLine[], number: number, side: LineSide): number {
  return lines.findIndex((line) => (side === "deletions" ? line.oldNumber : line.newNumber) === number);
}

/** The lines a comment is about, from its start line on its side to its end line on its side. */
export function commentSnippet(diff: FileDiffMetadata, range: CommentRange): string {
  const lines = displayLines(diff);
  const from = indexOfLine(lines, range.start, range.side);
  const to = indexOfLine(lines, range.end, range.endSide);
  if (from === -1 || to === -1) return "";
  return lines
    .slice(Math.min(from, to), Math.max(from, to) + 1)
    .map((line) => line.text)
    .join("\n");
}

/** A selection or hovered line as a range whose start is the smaller line. */
export function normalizedRange(range: { start: number; side?: LineSide; end: number; endSide?: LineSide }): CommentRange {
  const side = range.side ?? "additions";
  const endSide = range.endSide ?? side;
  return range.start <= range.end
    ? { start: range.start, side, end: range.end, endSide }
    : { start: range.end, side: endSide, end: range.start, endSide: side };
}

export function commentTargetLabel(path: string, range: CommentRange): string {
  return range.start === range.end ? `${path}:${range.start}` : `${path}:${range.start}-${range.end}`;
}
