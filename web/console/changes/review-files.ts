// Snapshots flattened into the files of one review, and their totals.
import type { ChangesSnapshot, SnapshotChangeType } from "./changes-snapshot-loader.ts";
import { splitUnifiedDiff } from "./unified-diff-splitter.ts";

export type ReviewChangeKind = "added" | "modified" | "deleted" | "renamed" | "binary";

export interface ReviewFile {
  readonly path: string;
  readonly previousPath?: string;
  readonly changeType: ReviewChangeKind;
  readonly additions: number;
  readonly deletions: number;
  readonly isBinary: boolean;
  readonly diffTruncated: boolean;
  readonly snapshotDiffTruncated: boolean;
  readonly snapshotDiffMessage?: string;
  readonly patch?: string;
}

export interface ReviewSummary {
  readonly files: number;
  readonly additions: number;
  readonly deletions: number;
}

const DISPLAY_KINDS: Readonly<Record<SnapshotChangeType, ReviewChangeKind>> = {
  added: "added",
  copied: "added",
  untracked: "added",
  deleted: "deleted",
  renamed: "renamed",
  modified: "modified",
  unmerged: "modified",
  unspecified: "modified",
};

export function flattenSnapshots(snapshots: readonly ChangesSnapshot[]): ReviewFile[] {
  const prefixed = snapshots.length > 1;
  return snapshots.flatMap((snapshot) => {
    const segments = snapshot.diffTruncated ? new Map<string, string>() : splitUnifiedDiff(snapshot.unifiedDiff);
    const name = (path: string) => (prefixed ? `${snapshot.repositoryFullName}:${path}` : path);
    const message = snapshot.diffTruncated ? snapshot.unifiedDiff.trim() : "";
    return snapshot.changedFiles.map((file): ReviewFile => {
      const patch = segments.get(file.path) ?? (file.previousPath !== undefined ? segments.get(file.previousPath) : undefined);
      return {
        path: name(file.path),
        ...(file.previousPath !== undefined ? { previousPath: name(file.previousPath) } : {}),
        changeType: file.isBinary ? "binary" : DISPLAY_KINDS[file.changeType],
        additions: file.additions,
        deletions: file.deletions,
        isBinary: file.isBinary,
        diffTruncated: file.diffTruncated,
        snapshotDiffTruncated: snapshot.diffTruncated,
        ...(message !== "" ? { snapshotDiffMessage: message } : {}),
        ...(patch !== undefined ? { patch } : {}),
      };
    });
  });
}

export function summarizeReviewFiles(files: readonly ReviewFile[]): ReviewSummary {
  let additions = 0;
  let deletions = 0;
  for (const file of files) {
    additions += file.additions;
    deletions += file.deletions;
  }
  return { files: files.length, additions, deletions };
}
