// What the rows draw from: the thread records in order with the few session facts the list reads.
// The session view feeds it from the reconciled transcript; tests and pages feed fixtures.
import type { ThreadRecord } from "../transcript/thread-record.ts";

export interface RecordSnapshot {
  readonly records: readonly ThreadRecord[];
  /** The session's first pending attention key, "" when nothing waits on the user. */
  readonly attentionKey: string;
  readonly turnActive: boolean;
}

export interface TranscriptRecordSource {
  subscribe(listener: () => void): () => void;
  getSnapshot(): RecordSnapshot;
}

export interface RecordStore extends TranscriptRecordSource {
  update(next: Partial<RecordSnapshot>): void;
}

const EMPTY: RecordSnapshot = Object.freeze({ records: [], attentionKey: "", turnActive: false });

export function createRecordStore(initial: Partial<RecordSnapshot> = {}): RecordStore {
  let snapshot: RecordSnapshot = { ...EMPTY, ...initial };
  const listeners = new Set<() => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => snapshot,
    update(next) {
      const merged = { ...snapshot, ...next };
      if (merged.records === snapshot.records && merged.attentionKey === snapshot.attentionKey && merged.turnActive === snapshot.turnActive) return;
      snapshot = merged;
      for (const listener of [...listeners]) listener();
    },
  };
}
