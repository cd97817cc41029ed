// Keeps the row plan of a record source current, recomputed once per change of its records.
import { EMPTY_PLAN, planRows, rowOf, type RowModel, type RowPlan, type RowPlanOptions } from "./row-plan.ts";
import type { RecordSnapshot, TranscriptRecordSource } from "./record-source.ts";

export interface RowPlanStore {
  subscribe(listener: () => void): () => void;
  plan(): RowPlan;
  row(id: string): RowModel | undefined;
  snapshot(): RecordSnapshot;
  setOptions(options: RowPlanOptions): void;
}

export function createRowPlanStore(source: TranscriptRecordSource, initialOptions: RowPlanOptions = {}): RowPlanStore {
  let options = initialOptions;
  let planned: { snapshot: RecordSnapshot | null; options: RowPlanOptions; plan: RowPlan } = { snapshot: null, options, plan: EMPTY_PLAN };
  const listeners = new Set<() => void>();
  const current = (): RowPlan => {
    const snapshot = source.getSnapshot();
    const earlier = planned.snapshot;
    if (earlier && earlier.records === snapshot.records && earlier.turnActive === snapshot.turnActive && planned.options === options) {
      return planned.plan;
    }
    planned = { snapshot, options, plan: planRows(snapshot.records, snapshot.turnActive, options, planned.plan) };
    return planned.plan;
  };
  return {
    subscribe(listener) {
      listeners.add(listener);
      const unsubscribe = source.subscribe(listener);
      return () => {
        listeners.delete(listener);
        unsubscribe();
      };
    },
    plan: current,
    row: (id) => rowOf(current(), id),
    snapshot: () => source.getSnapshot(),
    setOptions(next) {
      if (next === options) return;
      options = next;
      for (const listener of [...listeners]) listener();
    },
  };
}
