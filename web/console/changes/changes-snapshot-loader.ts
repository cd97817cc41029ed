// Loads a run's workspace snapshots for review: every page, the newest version per repository,
// primary repositories first, each diff inflated (capped) and decoded.
import type { Client } from "@connectrpc/connect";

import {
  WorkspaceDiffCompression,
  WorkspaceFileChangeType,
  type WorkspaceChangedFileStat,
  type WorkspaceSnapshot,
  type WorkspaceSnapshotService,
} from "../../api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { gunzipCapped } from "./capped-gunzip.ts";

/** The inflated diff of one snapshot, at most 64 MiB. */
export const MAX_INFLATED_DIFF_BYTES = 67_108_864;
const PAGE_SIZE = 100;

export type SnapshotChangeType = "added" | "modified" | "deleted" | "renamed" | "copied" | "unmerged" | "untracked" | "unspecified";

export interface SnapshotChangedFile {
  readonly path: string;
  readonly previousPath?: string;
  readonly changeType: SnapshotChangeType;
  readonly additions: number;
  readonly deletions: number;
  readonly isBinary: boolean;
  readonly diffTruncated: boolean;
}

export interface ChangesSnapshot {
  readonly id: string;
  readonly runId: string;
  readonly repositoryId: string;
  readonly projectRepositoryLinkId: string;
  readonly repositoryFullName: string;
  readonly workspaceRelativePath: string;
  readonly isPrimary: boolean;
  readonly baseBranch: string;
  readonly finalBranch: string;
  readonly baseCommitSha: string;
  readonly finalCommitSha: string;
  readonly changedFiles: readonly SnapshotChangedFile[];
  readonly unifiedDiff: string;
  readonly diffTruncated: boolean;
  readonly containsBinaryChanges: boolean;
  readonly capturedAt: string;
  readonly version: string;
}

const CHANGE_TYPES: Readonly<Record<number, SnapshotChangeType>> = {
  [WorkspaceFileChangeType.ADDED]: "added",
  [WorkspaceFileChangeType.MODIFIED]: "modified",
  [WorkspaceFileChangeType.DELETED]: "deleted",
  [WorkspaceFileChangeType.RENAMED]: "renamed",
  [WorkspaceFileChangeType.COPIED]: "copied",
  [WorkspaceFileChangeType.UNMERGED]: "unmerged",
  [WorkspaceFileChangeType.UNTRACKED]: "untracked",
};

const MAX_COUNT = BigInt(Number.MAX_SAFE_INTEGER);
const utf8 = new TextDecoder("utf-8");

/** A 64-bit count as a number, clamped to the largest exact one. */
export function clampedCount(count: bigint): number {
  return Number(count > MAX_COUNT ? MAX_COUNT : count);
}

/** The snapshot's diff text; anything unreadable (ZSTD, corrupt, over the cap) is empty text. */
export function decodeSnapshotDiff(compressed: Uint8Array, compression: WorkspaceDiffCompression): string {
  if (compressed.length === 0 || compression !== WorkspaceDiffCompression.GZIP) return "";
  const inflated = gunzipCapped(compressed, MAX_INFLATED_DIFF_BYTES);
  return inflated.ok ? utf8.decode(inflated.bytes) : "";
}

function toChangedFile(stat: WorkspaceChangedFileStat): SnapshotChangedFile {
  return {
    path: stat.path,
    ...(stat.previousPath !== "" ? { previousPath: stat.previousPath } : {}),
    changeType: CHANGE_TYPES[stat.changeType] ?? "unspecified",
    additions: clampedCount(stat.additions),
    deletions: clampedCount(stat.deletions),
    isBinary: stat.isBinary,
    diffTruncated: stat.diffTruncated,
  };
}

export function toChangesSnapshot(snapshot: WorkspaceSnapshot): ChangesSnapshot {
  const repository = snapshot.repository;
  return {
    id: snapshot.id,
    runId: snapshot.runId,
    repositoryId: repository?.repositoryId ?? "",
    projectRepositoryLinkId: repository?.projectRepositoryLinkId ?? "",
    repositoryFullName: repository?.repositoryFullName ?? "",
    workspaceRelativePath: repository?.workspaceRelativePath ?? "",
    isPrimary: repository?.isPrimary ?? false,
    baseBranch: snapshot.baseBranch,
    finalBranch: snapshot.finalBranch,
    baseCommitSha: snapshot.baseCommitSha,
    finalCommitSha: snapshot.finalCommitSha,
    changedFiles: snapshot.changedFiles.map(toChangedFile),
    unifiedDiff: decodeSnapshotDiff(snapshot.compressedUnifiedDiff, snapshot.diffCompression),
    diffTruncated: snapshot.diffTruncated,
    containsBinaryChanges: snapshot.containsBinaryChanges,
    capturedAt: snapshot.capturedAt,
    version: snapshot.version.toString(),
  };
}

/** Newest version per repository (first seen wins a tie), then primary ones first. */
export function newestPerRepository(snapshots: readonly WorkspaceSnapshot[]): WorkspaceSnapshot[] {
  const kept = new Map<string, WorkspaceSnapshot>();
  for (const snapshot of snapshots) {
    const key = snapshot.repository?.repositoryId ?? "";
    const held = kept.get(key);
    if (!held || snapshot.version > held.version) kept.set(key, snapshot);
  }
  const newest = [...kept.values()];
  return [...newest.filter((s) => s.repository?.isPrimary === true), ...newest.filter((s) => s.repository?.isPrimary !== true)];
}

export type WorkspaceSnapshotsClient = Pick<Client<typeof WorkspaceSnapshotService>, "listWorkspaceSnapshots">;

export class ChangesSnapshotLoader {
  constructor(private readonly client: WorkspaceSnapshotsClient) {}

  async load(runId: string): Promise<ChangesSnapshot[]> {
    const listed: WorkspaceSnapshot[] = [];
    const seenTokens = new Set<string>();
    let pageToken = "";
    for (;;) {
      const page = await this.client.listWorkspaceSnapshots({ runId, repositoryId: "", pageSize: PAGE_SIZE, pageToken });
      listed.push(...page.snapshots);
      if (page.nextPageToken === "") break;
      if (seenTokens.has(page.nextPageToken)) throw new Error("Snapshot pagination returned a repeated page token");
      seenTokens.add(page.nextPageToken);
      pageToken = page.nextPageToken;
    }
    // Only the kept snapshots are inflated.
    return newestPerRepository(listed).map(toChangesSnapshot);
  }
}
