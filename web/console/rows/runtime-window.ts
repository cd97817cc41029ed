// The records the chat-thread runtime is fed: the rows on screen plus the live turn, never the
// whole history, so the runtime's own pass over its messages stays small in long sessions.
import type { ThreadRecord } from "../transcript/thread-record.ts";

export interface RuntimeWindow {
  (records: readonly ThreadRecord[], renderedIds: readonly string[]): readonly ThreadRecord[];
}

/** The live turn: from the last user record to the end. */
export function liveTurnStart(records: readonly ThreadRecord[]): number {
  for (let index = records.length - 1; index >= 0; index -= 1) if (records[index]!.role === "user") return index;
  return 0;
}

/** A window function that answers the same array while its members are unchanged. */
export function createRuntimeWindow(): RuntimeWindow {
  let last: readonly ThreadRecord[] = [];
  return (records, renderedIds) => {
    const wanted = new Set(renderedIds);
    const start = liveTurnStart(records);
    const next: ThreadRecord[] = [];
    for (let index = 0; index < start; index += 1) {
      const record = records[index]!;
      if (wanted.has(String(record.id ?? ""))) next.push(record);
    }
    for (let index = start; index < records.length; index += 1) next.push(records[index]!);
    if (next.length === last.length && next.every((record, index) => record === last[index])) return last;
    last = next;
    return next;
  };
}
