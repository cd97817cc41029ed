// The rail of the user's messages at the list's end edge; the current mark follows the scroll.
import { memo, useEffect, useRef, useState, useSyncExternalStore, type RefObject } from "react";

import { createCheckpointList, currentCheckpoint, type Checkpoint } from "./checkpoints-model.ts";
import type { RowPlanStore } from "./row-plan-store.ts";
import type { ScrollerBridge } from "./scroller-bridge.ts";

export function Checkpoints({ store, bridge }: { store: RowPlanStore; bridge: ScrollerBridge }) {
  const [checkpointList] = useState(createCheckpointList);
  const checkpoints = useSyncExternalStore(store.subscribe, () => checkpointList(store.snapshot().records));
  const view = useSyncExternalStore(bridge.subscribe, bridge.view);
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

// A long session has thousands of marks: they are drawn in groups, so a new message or a move of
// the current mark draws one or two groups again rather than every mark.
const GROUP_MARKS = 64;

interface MarkGroupProps {
  readonly marks: readonly Checkpoint[];
  /** The place of the group's first mark in the rail. */
  readonly start: number;
  /** The current mark's id when it is in this group. */
  readonly current: string | null;
  readonly bridge: ScrollerBridge;
}

function sameGroup(a: MarkGroupProps, b: MarkGroupProps): boolean {
  if (a.start !== b.start || a.current !== b.current || a.bridge !== b.bridge || a.marks.length !== b.marks.length) return false;
  return a.marks.every((mark, index) => mark.id === b.marks[index]!.id && mark.label === b.marks[index]!.label);
}

const MarkGroup = memo(function MarkGroup({ marks, start, current, bridge }: MarkGroupProps) {
  return marks.map((checkpoint, offset) => (
    <button
      key={checkpoint.id}
      type="button"
      data-checkpoint={checkpoint.id}
      aria-label={`Message ${start + offset + 1}: ${checkpoint.label}`}
      aria-current={checkpoint.id === current ? "location" : undefined}
      title={checkpoint.label}
      className="bg-muted-foreground/40 aria-[current=location]:bg-foreground h-1 w-3 shrink-0 rounded-full"
      onClick={() => bridge.selectCheckpoint(checkpoint.id)}
    />
  ));
}, sameGroup);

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
  const currentAt = current === null ? -1 : checkpoints.findIndex((checkpoint) => checkpoint.id === current);
  const groups = [];
  for (let start = 0; start < checkpoints.length; start += GROUP_MARKS) {
    const holdsCurrent = currentAt >= start && currentAt < start + GROUP_MARKS;
    groups.push(<MarkGroup key={start} marks={checkpoints.slice(start, start + GROUP_MARKS)} start={start} current={holdsCurrent ? current : null} bridge={bridge} />);
  }
  return (
    <nav ref={railRef} aria-label="Checkpoints" data-checkpoints className="absolute top-4 right-1 bottom-24 hidden w-4 flex-col items-center gap-1 overflow-y-auto md:flex">
      {groups}
    </nav>
  );
});
