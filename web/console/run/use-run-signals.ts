import { useSyncExternalStore } from "react";

import type { RunSignals, RunSignalsState } from "./run-signals.ts";

export function useRunSignals(signals: RunSignals): RunSignalsState {
  return useSyncExternalStore(signals.subscribe, signals.get, signals.get);
}
