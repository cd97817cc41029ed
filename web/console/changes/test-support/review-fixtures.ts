// Review files and a storage for the review's tests.
import { buildUnifiedPatch } from "../patch-builder.ts";
import type { ReviewFile } from "../review-files.ts";
import type { MarkStorage } from "../review-model.ts";

/** A git segment of one file changed from `oldText` to `newText`. */
export const segment = (path: string, oldText: string, newText: string) => `diff --git a/${path} b/${path}\n${buildUnifiedPatch(path, oldText, newText)}`;

export const reviewFile = (path: string, overrides: Partial<ReviewFile> = {}): ReviewFile => ({
  path,
  changeType: "modified",
  additions: 1,
  deletions: 1,
  isBinary: false,
  diffTruncated: false,
  snapshotDiffTruncated: false,
  patch: segment(path, "old\n", `new ${path}\n`),
  ...overrides,
});

export class MemoryStorage implements MarkStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}
