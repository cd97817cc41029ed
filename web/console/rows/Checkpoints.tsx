// The rail of the user's messages at the list's end edge; the current mark follows the scroll.
import { memo, useEffect, useMemo, useRef, useSyncExternalStore, type RefObject } from "react";

import { checkpointSummary, checkpointsFromSummary, currentCheckpoint, type Checkpoint } from "./checkpoints-model.ts";
import type { RowPlanStore } from "./row-plan-store.ts";
import type { ScrollerBridge } from "./scroller-bridge.ts";

export function Checkpoints({ store, bridge }: { store: RowPlanStore; bridge: ScrollerBridge }) {
  const summarised = useRef<{ records: unknown; summary: string }>({ records: null, summary: "" });
  const summary = useSyncExternalStore(store.subscribe, () => {
    const records = store.snapshot().records;
    if (summarised.current.records !== records) summarised.current = { records, summary: checkpointSummary(records) };
    return summarised.current.summary;
  });
  const view = useSyncExternalStore(bridge.subscribe, bridge.view);
  const checkpoints = useMemo(() => checkpointsFromSummary(summary), [summary]);
  const current = currentCheckpoint(checkpoints, view.selectedCheckpoint, {
    rowStart: (id) => bridge.rowStart(id),
    scrollOffset: view.scrollOffset,
    viewportHeight: view.viewportHeight,
    atEnd: view.atEnd,
  });
  const railRef = useRef<HTMLElement | null>(null);
  useEffect(() => {
    if (current === null) return;
    railRef.current?.querySelector<HTMLElement>(`[data-checkpoint="${CSS.escape(current)}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [current]);
  if (!view.settled || checkpoints.length < 2) return null;
  return <CheckpointRail railRef={railRef} checkpoints={checkpoints} current={current} bridge={bridge} />;
}

// Drawn again only when the marks or the current one change, not on every scroll or streamed row.
const CheckpointRail = memo(function CheckpointRail({
  railRef,
  checkpoints,
  current,
  bridge,
}: {
  railRef: RefObject<HTMLElement | null>;
  checkpoints: readonly Checkpoint[];
  current: string | null;
  bridge: ScrollerBridge;
}) {
  return (
    <nav ref={railRef} aria-label="Checkpoints" data-checkpoints className="absolute top-4 right-1 bottom-24 hidden w-4 flex-col items-center gap-1 overflow-y-auto md:flex">
      {checkpoints.map((checkpoint, index) => (
        <button
          key={checkpoint.id}
          type="button"
          data-checkpoint={checkpoint.id}
          aria-label={`Message ${index + 1}: ${checkpoint.label}`}
          aria-current={checkpoint.id === current ? "location" : undefined}
          title={checkpoint.label}
          className="bg-muted-foreground/40 aria-[current=location]:bg-foreground h-1 w-3 shrink-0 rounded-full"
          onClick={() => bridge.selectCheckpoint(checkpoint.id)}
        />
      ))}
    </nav>
  );
});
