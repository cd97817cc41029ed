import { useSyncExternalStore } from "react";

import type { RunSignals, RunSignalsState } from "./run-signals.ts";

/** One field of the signals: the caller draws again only when that field changes. */
export function useRunSignal<K extends keyof RunSignalsState>(signals: RunSignals, key: K): RunSignalsState[K] {
  const read = () => signals.get()[key];
  return useSyncExternalStore(signals.subscribe, read, read);
}
