// Binds the rows to an open session: our records from the session's thread, the list's bridge,
// and the feed that hands the chat-thread runtime only the mounted rows and the live turn.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

import { isAttentionEntry, type ThreadEntry } from "../transcript/attention-entries.ts";
import type { AttentionView, ThreadPipelineOutput } from "../transcript/thread-pipeline.ts";
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { createRecordStore, type RecordStore } from "./record-source.ts";
import { createRowPlanStore, type RowPlanStore } from "./row-plan-store.ts";
import { NO_OPTIONS, type RowPlanOptions } from "./row-plan.ts";
import { createRuntimeWindow } from "./runtime-window.ts";
import { ScrollerBridge } from "./scroller-bridge.ts";

/** The session's first pending attention key, "" when nothing waits on the user. */
export function firstAttentionKey(state: AttentionView): string {
  for (const queue of [state.permissions, state.planReviews, state.askUsers, state.urlElicitations]) {
    const pending = queue.find((item) => item.state === "pending");
    if (pending) return pending.key;
  }
  return "";
}

/** The thread's records in order; the same array while every record is the same object. */
export function recordsOf(thread: ThreadPipelineOutput, previous: readonly ThreadRecord[]): readonly ThreadRecord[] {
  const records = thread.records;
  // A streaming flush changes the last record: no walk over the unchanged history.
  if (records === previous || records.length !== previous.length || records.at(-1) !== previous.at(-1)) return records;
  return records.every((record, index) => record === previous[index]) ? previous : records;
}

export interface SessionRows {
  readonly store: RowPlanStore;
  readonly bridge: ScrollerBridge;
  /** Hand to the scroller: the mounted rows decide what the runtime sees. */
  readonly onRenderedRowsChange: (ids: readonly string[]) => void;
  /** Hand to the session hook; a new function whenever the mounted rows change. */
  readonly feed: (entries: readonly ThreadEntry[], thread: ThreadPipelineOutput) => readonly ThreadEntry[];
  readonly source: RecordStore;
}

// One default object: a new one per render would replan every row and wake every subscriber.
export function useSessionRows(options: RowPlanOptions = NO_OPTIONS): SessionRows {
  const [parts] = useState(() => {
    const source: RecordStore = createRecordStore();
    return { source, store: createRowPlanStore(source, options), bridge: new ScrollerBridge() };
  });
  parts.store.setOptions(options);
  const [rendered, setRendered] = useState<ReadonlySet<string>>(() => new Set());
  const onRenderedRowsChange = useCallback((ids: readonly string[]) => {
    setRendered((current) => (ids.length === current.size && ids.every((id) => current.has(id)) ? current : new Set(ids)));
  }, []);
  const window = useRef(
    createRuntimeWindow<ThreadEntry>({
      // Attention entries come after the last user message, so the live turn always holds them.
      idOf: (entry) => (isAttentionEntry(entry) ? "" : entry.id),
      isUser: (entry) => !isAttentionEntry(entry) && entry.author === "user",
    }),
  );
  const feed = useMemo(() => (entries: readonly ThreadEntry[]) => window.current(entries, rendered), [rendered]);
  return { store: parts.store, bridge: parts.bridge, source: parts.source, onRenderedRowsChange, feed };
}

/** Hands the session's thread to the rows after each render that changed it. */
export function useRowRecords(rows: SessionRows, thread: ThreadPipelineOutput, attentionKey: string, turnActive: boolean): void {
  useLayoutEffect(() => {
    rows.source.update({ records: recordsOf(thread, rows.source.getSnapshot().records), attentionKey, turnActive });
  }, [rows, thread, attentionKey, turnActive]);
}
