// The virtualised, end-anchored transcript with its follow rules. The follow flag and the rest of the
// list's state live in the bridge, so the rail, the search bar and the composer see the same list.
import { useVirtualizer, type Range } from "@tanstack/react-virtual";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";

import "./rows.css";

import { cn } from "../../ui/index.ts";
import type { RowPlanStore } from "./row-plan-store.ts";
import { newMessagesText } from "./row-texts.ts";
import { CardBridgeProvider } from "./card-bridge.tsx";
import type { ScrollerBridge } from "./scroller-bridge.ts";
import { TranscriptRow } from "./TranscriptRow.tsx";

export const ScrollerFigures = {
  estimatedRowPx: 96,
  overscanRows: 8,
  paddingStartPx: 20,
  paddingEndPx: 84,
  firstLayout: { width: 800, height: 720 },
  jumpFrames: 6,
  bottomPx: 2,
  atEndPx: 160,
  inputWindowMs: 800,
  skeletonFadeMs: 150,
} as const;

/**
 * Visible rows plus eight in all, shared between both sides. `keepLast` (while following) mounts
 * the last row whatever the range: a row appended at the end is then drawn in the flush that brings
 * it, not in a second pass after the list has scrolled to it.
 */
export function limitedRange(range: Range, keepLast = false): number[] {
  if (range.count === 0 || range.endIndex < range.startIndex) return [];
  const extra = ScrollerFigures.overscanRows;
  let before = Math.min(extra / 2, range.startIndex);
  const after = Math.min(extra - before, range.count - 1 - range.endIndex);
  before = Math.min(extra - after, range.startIndex);
  const indexes: number[] = [];
  for (let index = range.startIndex - before; index <= range.endIndex + after; index += 1) indexes.push(index);
  if (keepLast && indexes[indexes.length - 1] !== range.count - 1) indexes.push(range.count - 1);
  return indexes;
}

export interface TranscriptScrollerProps {
  readonly store: RowPlanStore;
  readonly bridge: ScrollerBridge;
  /** The ids of the mounted rows, whenever they change. */
  readonly onRenderedRowsChange?: (ids: readonly string[]) => void;
  readonly className?: string;
  /** Overlays placed over the list: the rail, the search bar. */
  readonly children?: ReactNode;
}

function isExpander(target: EventTarget | null): boolean {
  const element = target instanceof Element ? target.closest("[aria-expanded]") : null;
  return element !== null && !element.hasAttribute("aria-haspopup");
}

export function TranscriptScroller({ store, bridge, onRenderedRowsChange, className, children }: TranscriptScrollerProps) {
  const plan = useSyncExternalStore(store.subscribe, store.plan);
  const attentionKey = useSyncExternalStore(store.subscribe, () => store.snapshot().attentionKey);
  const view = useSyncExternalStore(bridge.subscribe, bridge.view);
  const ids = plan.ids;
  const listRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const [hadRowsAtFirst] = useState(() => ids.length > 0);
  const [skeleton, setSkeleton] = useState(hadRowsAtFirst);
  const live = useRef({
    lastInputAt: 0,
    dragging: false,
    previousTop: 0,
    firstFrameDone: false,
    started: false,
    sequence: 0,
    // The end of the first sequence settles the list; a newer sequence takes it over.
    pendingDone: undefined as (() => void) | undefined,
    countAtEnd: ids.length,
    count: ids.length,
  });
  live.current.count = ids.length;

  // A new key function makes the virtualiser measure every row again: keep it while the ids hold.
  const getItemKey = useCallback((index: number) => ids[index] ?? index, [ids]);
  const rangeExtractor = useCallback((range: Range) => limitedRange(range, bridge.view().following), [bridge]);
  const virtualizer = useVirtualizer<HTMLDivElement, HTMLDivElement>({
    count: ids.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => ScrollerFigures.estimatedRowPx,
    overscan: ScrollerFigures.overscanRows,
    paddingStart: ScrollerFigures.paddingStartPx,
    paddingEnd: ScrollerFigures.paddingEndPx,
    initialRect: ScrollerFigures.firstLayout,
    getItemKey,
    rangeExtractor,
  });

  // Reads the element once and tells the bridge what changed.
  const refresh = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const state = live.current;
    const top = list.scrollTop;
    const distance = list.scrollHeight - top - list.clientHeight;
    const edges = [top > ScrollerFigures.bottomPx ? "start" : "", distance > ScrollerFigures.bottomPx ? "end" : ""].filter(Boolean).join(" ");
    if (edges) list.setAttribute("data-scrollable", edges);
    else list.removeAttribute("data-scrollable");
    const following = bridge.view().following;
    const atEnd = !state.firstFrameDone || following || distance <= ScrollerFigures.atEndPx;
    if (atEnd) state.countAtEnd = state.count;
    bridge.update({
      atEnd,
      unseen: Math.max(0, state.count - state.countAtEnd),
      scrollOffset: virtualizer.scrollOffset ?? top,
      viewportHeight: list.clientHeight,
    });
  }, [bridge, virtualizer]);

  const toEnd = useCallback(
    (setFollowing: boolean, done?: () => void) => {
      const state = live.current;
      state.lastInputAt = 0;
      bridge.update({ selectedCheckpoint: null, ...(setFollowing ? { following: true } : {}) });
      const sequence = ++state.sequence;
      if (done) state.pendingDone = done;
      let frame = 0;
      const step = () => {
        if (sequence !== state.sequence) return;
        const list = listRef.current;
        if (list) list.scrollTop = list.scrollHeight;
        frame += 1;
        if (frame === 1) state.firstFrameDone = true;
        refresh();
        if (frame < ScrollerFigures.jumpFrames) requestAnimationFrame(step);
        else {
          const finish = state.pendingDone;
          state.pendingDone = undefined;
          finish?.();
        }
      };
      requestAnimationFrame(step);
    },
    [bridge, refresh],
  );

  const scrollToMessage = useCallback(
    (id: string, align: "start" | "center") => {
      const index = store.plan().indexOf.get(id);
      if (index === undefined) return false;
      live.current.sequence += 1;
      const finish = live.current.pendingDone;
      live.current.pendingDone = undefined;
      finish?.();
      bridge.update({ following: false });
      virtualizer.scrollToIndex(index, { align });
      return true;
    },
    [bridge, store, virtualizer],
  );

  useEffect(() => {
    bridge.attach({
      jumpToLatest: () => toEnd(true),
      scrollToMessage,
      scrollBy: (delta) => {
        const list = listRef.current;
        if (list) list.scrollTop += delta;
      },
      rowStart: (id) => {
        const index = store.plan().indexOf.get(id);
        return index === undefined ? undefined : virtualizer.measurementsCache[index]?.start;
      },
      listElement: () => listRef.current,
    });
    return () => bridge.attach(null);
  }, [bridge, scrollToMessage, store, toEnd, virtualizer]);

  // The first frame with rows counts as the first layout; the end of its sequence settles the list.
  useEffect(() => {
    const state = live.current;
    if (state.started || ids.length === 0) return;
    state.started = true;
    toEnd(true, () => bridge.update({ settled: true }));
  }, [bridge, ids.length, toEnd]);

  const previousAttention = useRef(attentionKey);
  useEffect(() => {
    if (attentionKey === previousAttention.current) return;
    previousAttention.current = attentionKey;
    if (attentionKey !== "" && live.current.started) toEnd(false);
  }, [attentionKey, toEnd]);

  useEffect(() => {
    if (!view.settled || !skeleton) return;
    const timer = setTimeout(() => setSkeleton(false), ScrollerFigures.skeletonFadeMs);
    return () => clearTimeout(timer);
  }, [view.settled, skeleton]);

  // While following, any growth or shrink that leaves the list off its bottom brings it back.
  useEffect(() => {
    const list = listRef.current;
    const content = contentRef.current;
    if (!list || !content || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const distance = list.scrollHeight - list.scrollTop - list.clientHeight;
      if (bridge.view().following && distance > ScrollerFigures.bottomPx) list.scrollTop = list.scrollHeight;
      refresh();
    });
    observer.observe(list);
    observer.observe(content);
    return () => observer.disconnect();
  }, [bridge, refresh]);

  useEffect(() => {
    const up = () => {
      live.current.dragging = false;
    };
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    return () => {
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  }, []);

  const onScroll = () => {
    const list = listRef.current;
    if (!list) return;
    const state = live.current;
    const top = list.scrollTop;
    const distance = list.scrollHeight - top - list.clientHeight;
    const userInitiated = state.dragging || (state.lastInputAt !== 0 && performance.now() - state.lastInputAt <= ScrollerFigures.inputWindowMs);
    if (distance <= ScrollerFigures.bottomPx) bridge.update({ following: true });
    else if (userInitiated && state.previousTop - top > ScrollerFigures.bottomPx) bridge.update({ following: false });
    if (userInitiated) bridge.update({ selectedCheckpoint: null });
    state.previousTop = top;
    refresh();
  };
  const stamp = () => {
    live.current.lastInputAt = performance.now();
  };

  const items = virtualizer.getVirtualItems();
  const firstKey = items[0]?.key;
  const lastKey = items[items.length - 1]?.key;
  useEffect(() => {
    bridge.update({ renderedVersion: bridge.view().renderedVersion + 1 });
    onRenderedRowsChange?.(items.map((item) => String(item.key)));
    // Only the span of mounted rows matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [firstKey, lastKey, items.length, ids]);
  // A row appended, before paint: keep to the end. A row growing or measured again changes the
  // content's height, which is the resize observer's (after layout, still before paint): reading the
  // list's height here on every measure forced a layout of the whole list in each streaming commit.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (list && bridge.view().following && list.scrollHeight - list.scrollTop - list.clientHeight > ScrollerFigures.bottomPx) {
      list.scrollTop = list.scrollHeight;
    }
    refresh();
  }, [bridge, refresh, ids]);

  const busy = ids.length > 0 && !view.settled;
  const jump = (event: React.MouseEvent<HTMLButtonElement>) => {
    if (event.detail === 0) listRef.current?.focus();
    toEnd(true);
  };
  return (
    <CardBridgeProvider value={bridge}>
    <div className={cn("relative flex min-h-0 flex-1 flex-col", className)}>
      <div
        ref={listRef}
        role="log"
        aria-label="Session transcript"
        aria-live="off"
        aria-busy={busy || undefined}
        tabIndex={0}
        data-transcript-list
        data-following={view.following ? "true" : "false"}
        className="transcript-list min-h-0 flex-1 overflow-y-auto outline-none [overflow-anchor:none]"
        onScroll={onScroll}
        onWheel={stamp}
        onTouchMove={stamp}
        onKeyDown={stamp}
        onPointerDown={() => {
          live.current.dragging = true;
        }}
        onClickCapture={(event) => {
          if (isExpander(event.target)) bridge.update({ following: false });
        }}
      >
        <div ref={contentRef} className={cn("relative w-full", !view.settled && "invisible")} style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => (
            <div
              key={item.key}
              data-index={item.index}
              ref={virtualizer.measureElement}
              className="absolute top-0 left-0 w-full px-4"
              style={{ transform: `translateY(${item.start}px)` }}
            >
              <TranscriptRow id={String(item.key)} store={store} />
            </div>
          ))}
        </div>
      </div>
      {skeleton ? (
        <div aria-hidden data-transcript-skeleton className={cn("pointer-events-none absolute inset-0 flex flex-col gap-3 p-6 transition-opacity duration-150", view.settled ? "opacity-0" : "opacity-100")}>
          <div className="bg-muted h-4 w-2/3 rounded" />
          <div className="bg-muted h-4 w-1/2 rounded" />
          <div className="bg-muted h-4 w-3/5 rounded" />
        </div>
      ) : null}
      {!view.atEnd ? (
        <button
          type="button"
          data-jump-to-latest
          className="bg-background absolute bottom-3 left-1/2 -translate-x-1/2 rounded-full border px-3 py-1 text-[length:var(--chat-ui-size)] shadow"
          onClick={jump}
        >
          {view.unseen > 0 ? (
            newMessagesText(view.unseen)
          ) : (
            <>
              <span aria-hidden>↓</span>
              <span className="sr-only">Scroll to latest</span>
            </>
          )}
        </button>
      ) : null}
      {children}
    </div>
    </CardBridgeProvider>
  );
}
