// Whether a run's changes can be retained yet, its query key, and how long it keeps asking.
import type { RunStatusWord } from "../../api/models/page-records.ts";
import type { ChangesSnapshot } from "./changes-snapshot-loader.ts";

export const SNAPSHOT_POLL_MS = 10_000;
/** A run that never gets a snapshot stops being asked after this many empty answers in a row. */
export const MAX_EMPTY_SNAPSHOT_ANSWERS = 30;

const FINISHED: ReadonlySet<string> = new Set(["cancelled", "succeeded", "failed"]);

export function isRunFinished(status: RunStatusWord | string): boolean {
  return FINISHED.has(status);
}

export function workspaceSnapshotsKey(runId: string, status: string) {
  return ["workspace-snapshots", runId, status] as const;
}

export interface SnapshotQueryState {
  readonly data: readonly ChangesSnapshot[] | undefined;
  readonly failed: boolean;
  /** Successful answers under the current key. */
  readonly answers: number;
}

export function emptyAnswersExhausted(state: SnapshotQueryState): boolean {
  return !state.failed && state.data !== undefined && state.data.length === 0 && state.answers >= MAX_EMPTY_SNAPSHOT_ANSWERS;
}

/** Poll while the list is empty, never after a failure, a snapshot, or the bound of empty answers. */
export function snapshotRefetchInterval(state: SnapshotQueryState): number | false {
  if (state.failed || state.data === undefined || state.data.length > 0) return false;
  return emptyAnswersExhausted(state) ? false : SNAPSHOT_POLL_MS;
}

/** The run layout's Changes card once polling has given up. */
export const NO_CHANGES_RETAINED_TEXT = "No changes retained yet.";
