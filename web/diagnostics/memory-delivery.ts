import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import type { DiagnosticsDelivery, QueuedErrorEntry } from "./diagnostics-types.ts";

export interface MemoryDelivery extends DiagnosticsDelivery {
  /** The entries handed over so far, oldest first. */
  readonly entries: readonly QueuedErrorEntry[];
  readonly account: string | null;
}

/** Keeps captured entries in memory until the persisted queue takes over; sends nothing. */
export function createMemoryDelivery(): MemoryDelivery {
  const entries: QueuedErrorEntry[] = [];
  let account: string | null = null;
  let closed = false;
  return {
    entries,
    get account() {
      return account;
    },
    enqueue(entry) {
      if (closed) return;
      entries.push(entry);
      if (entries.length > DiagnosticsLimits.queuedErrors) entries.splice(0, entries.length - DiagnosticsLimits.queuedErrors);
    },
    schedule() {},
    setAccount(next) {
      account = next;
    },
    flush: async () => {},
    close() {
      closed = true;
    },
  };
}
