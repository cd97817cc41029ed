// Find in conversation: the bar, the hits' track, stepping, and the highlights over rendered rows.
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { findHits, occurrencesIn, counterText, type SearchHit } from "./chat-search-model.ts";
import type { RowPlanStore } from "./row-plan-store.ts";
import type { ScrollerBridge } from "./scroller-bridge.ts";

export const SEARCH_HIGHLIGHT = "chat-search";
export const SEARCH_ACTIVE_HIGHLIGHT = "chat-search-active";
const TOP_MARGIN_PX = 48;
const BOTTOM_MARGIN_PX = 96;
const SETTLE_FRAMES = 6;

interface HighlightRegistry {
  set(name: string, highlight: unknown): void;
  delete(name: string): boolean;
}
type HighlightConstructor = new (...ranges: Range[]) => { priority: number };

function highlightApi(): { registry: HighlightRegistry; Highlight: HighlightConstructor } | null {
  const registry = (globalThis.CSS as unknown as { highlights?: HighlightRegistry } | undefined)?.highlights;
  const Highlight = (globalThis as unknown as { Highlight?: HighlightConstructor }).Highlight;
  return registry && Highlight ? { registry, Highlight } : null;
}

export function clearSearchHighlights(): void {
  const api = highlightApi();
  api?.registry.delete(SEARCH_HIGHLIGHT);
  api?.registry.delete(SEARCH_ACTIVE_HIGHLIGHT);
}

// The text nodes of a rendered row with their offsets in the row's joined text.
function textNodesOf(element: Element): { node: Text; start: number }[] {
  const nodes: { node: Text; start: number }[] = [];
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  let offset = 0;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    if (node.parentElement?.closest("[data-message-meta], [data-byline], button")) continue;
    nodes.push({ node, start: offset });
    offset += node.data.length;
  }
  return nodes;
}

function rangeAt(nodes: { node: Text; start: number }[], start: number, length: number): Range | null {
  const end = start + length;
  const first = nodes.findLast((entry) => entry.start <= start && start < entry.start + entry.node.data.length);
  const last = nodes.findLast((entry) => entry.start < end && end <= entry.start + entry.node.data.length);
  if (!first || !last) return null;
  const range = first.node.ownerDocument.createRange();
  range.setStart(first.node, start - first.start);
  range.setEnd(last.node, end - last.start);
  return range;
}

/** Every match in the rows now rendered, and the active hit's range among them. */
export function renderedMatches(list: HTMLElement, query: string, active: SearchHit | undefined): { all: Range[]; active: Range | null } {
  const all: Range[] = [];
  let activeRange: Range | null = null;
  for (const row of list.querySelectorAll<HTMLElement>('[data-chat-row][data-message-role="user"], [data-chat-row][data-message-role="assistant"]')) {
    const nodes = textNodesOf(row);
    const text = nodes.map((entry) => entry.node.data).join("");
    const starts = occurrencesIn(text, query);
    starts.forEach((start, occurrence) => {
      const range = rangeAt(nodes, start, query.length);
      if (!range) return;
      all.push(range);
      if (active && row.dataset["messageId"] === active.messageId && occurrence === active.occurrence) activeRange = range;
    });
  }
  return { all, active: activeRange };
}

export interface ChatSearchProps {
  readonly store: RowPlanStore;
  readonly bridge: ScrollerBridge;
  readonly onClose: () => void;
}

export function ChatSearch({ store, bridge, onClose }: ChatSearchProps) {
  // A new query and its start at the newest hit change together, in one render.
  const [{ query, activeIndex }, setSearch] = useState({ query: "", activeIndex: -1 });
  const records = useSyncExternalStore(store.subscribe, () => store.snapshot().records);
  const renderedVersion = useSyncExternalStore(bridge.subscribe, () => bridge.view().renderedVersion);
  const searched = useRef<{ records: unknown; query: string; hits: SearchHit[] }>({ records: null, query: "", hits: [] });
  const hitsFor = (forRecords: typeof records, forQuery: string): SearchHit[] => {
    const last = searched.current;
    if (last.records !== forRecords || last.query !== forQuery) searched.current = { records: forRecords, query: forQuery, hits: findHits(forRecords, forQuery) };
    return searched.current.hits;
  };
  const hits = hitsFor(records, query);
  const active = activeIndex >= 0 ? hits[activeIndex] : undefined;
  // The track trails the keystroke: its marks render after the counter has been drawn.
  const trackHits = useDeferredValue(hits);
  // One mark per whole percent of the track: hundreds of hits draw at most 101 marks.
  const marks = useMemo(() => [...new Set(trackHits.map((hit) => Math.round(hit.position)))], [trackHits]);
  const inputRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => inputRef.current?.focus(), []);

  // A keystroke's own task is the scan and the counter; moving the list and building the
  // highlight ranges wait for the next frame, and a newer keystroke replaces what still waits.
  const revealFrame = useRef(0);
  const highlightFrame = useRef(0);
  useEffect(
    () => () => {
      cancelAnimationFrame(revealFrame.current);
      cancelAnimationFrame(highlightFrame.current);
      clearSearchHighlights();
    },
    [],
  );

  const reveal = useCallback(
    (hit: SearchHit) => {
      cancelAnimationFrame(revealFrame.current);
      let frame = 0;
      const settle = () => {
        const list = bridge.listElement();
        if (!list) return;
        const { active: range } = renderedMatches(list, query, hit);
        if (range) {
          const box = range.getBoundingClientRect();
          const frameBox = list.getBoundingClientRect();
          if (box.top < frameBox.top + TOP_MARGIN_PX) bridge.scrollBy(box.top - frameBox.top - TOP_MARGIN_PX);
          else if (box.bottom > frameBox.bottom - BOTTOM_MARGIN_PX) bridge.scrollBy(box.bottom - frameBox.bottom + BOTTOM_MARGIN_PX);
        }
        frame += 1;
        if (frame < SETTLE_FRAMES) revealFrame.current = requestAnimationFrame(settle);
      };
      revealFrame.current = requestAnimationFrame(() => {
        if (bridge.scrollToMessage(hit.messageId, "center")) revealFrame.current = requestAnimationFrame(settle);
      });
    },
    [bridge, query],
  );

  useEffect(() => {
    if (active) reveal(active);
    // Only a change of the active hit moves the list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active?.messageId, active?.occurrence, activeIndex]);

  // Highlights follow the rows that are rendered, at most once a frame.
  useEffect(() => {
    cancelAnimationFrame(highlightFrame.current);
    if (query === "") {
      clearSearchHighlights();
      return;
    }
    highlightFrame.current = requestAnimationFrame(() => {
      const api = highlightApi();
      const list = bridge.listElement();
      if (!api || !list) return;
      const matches = renderedMatches(list, query, active);
      api.registry.set(SEARCH_HIGHLIGHT, new api.Highlight(...matches.all));
      if (matches.active) {
        const activeHighlight = new api.Highlight(matches.active);
        activeHighlight.priority = 1;
        api.registry.set(SEARCH_ACTIVE_HIGHLIGHT, activeHighlight);
      } else {
        api.registry.delete(SEARCH_ACTIVE_HIGHLIGHT);
      }
    });
  }, [bridge, query, active, renderedVersion, records]);

  const step = (delta: number) => {
    if (hits.length === 0) return;
    setSearch((current) => ({ ...current, activeIndex: (current.activeIndex + delta + hits.length) % hits.length }));
    if (hits.length === 1 && active) reveal(active);
  };

  return (
    <div role="search" data-chat-search className="bg-background absolute top-2 right-6 z-10 flex items-center gap-2 rounded-md border px-2 py-1 shadow">
      <input
        ref={inputRef}
        aria-label="Find in conversation"
        placeholder="Find in conversation"
        value={query}
        className="bg-transparent outline-none"
        onChange={(event) => {
          const next = event.target.value;
          setSearch({ query: next, activeIndex: hitsFor(records, next).length - 1 });
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            step(event.shiftKey ? -1 : 1);
          } else if (event.key === "Escape") {
            event.preventDefault();
            clearSearchHighlights();
            onClose();
          }
        }}
      />
      <span data-search-counter aria-live="polite" className="text-muted-foreground tabular-nums">
        {counterText(activeIndex, hits.length)}
      </span>
      <div aria-hidden data-search-track className="relative h-6 w-1">
        {marks.map((position) => (
          <span key={position} className="bg-amber-500 absolute left-0 h-px w-1" style={{ top: `${position}%` }} />
        ))}
      </div>
      <button type="button" aria-label="Previous match" onClick={() => step(-1)}>↑</button>
      <button type="button" aria-label="Next match" onClick={() => step(1)}>↓</button>
      <button
        type="button"
        aria-label="Close search"
        onClick={() => {
          clearSearchHighlights();
          onClose();
        }}
      >
        ×
      </button>
    </div>
  );
}
