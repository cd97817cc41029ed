// The run view's two side panes: how they are read from and written to storage, and how toggling
// them behaves. Widths are pixels.
import { isRecord, pageStorage, parseJson, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";

export const RUN_PANES_KEY = "mirtolex.console.run-panes.v1";
export const LAUNCH_PANES_KEY = "mirtolex.console.launch-panes.v1";

export type PaneId = "inspector" | "context";
export type InspectorView = "terminal" | "changes";

export interface PaneState {
  readonly open: boolean;
  readonly width: number;
}

export interface PaneLayoutState {
  readonly inspector: PaneState;
  readonly context: PaneState;
}

export const PANE_RANGES: Readonly<Record<PaneId, { min: number; max: number; fallback: number }>> = {
  inspector: { min: 280, max: 960, fallback: 480 },
  context: { min: 240, max: 400, fallback: 280 },
};

export const MAIN_MIN_WIDTH = 320;
/** Below this section width the two panes do not fit beside the transcript: 320 + 280 + 240 + 2 handles. */
export const BOTH_PANES_MIN_SECTION = MAIN_MIN_WIDTH + PANE_RANGES.context.fallback + PANE_RANGES.context.min + 2;
export const WIDE_WINDOW_FOR_CONTEXT = 1_100;
export const LAYOUT_WRITE_DELAY_MS = 200;

export function clampWidth(pane: PaneId, width: number): number {
  const { min, max } = PANE_RANGES[pane];
  return Math.min(max, Math.max(min, Math.round(width)));
}

export function runLayoutDefaults(windowWidth: number): PaneLayoutState {
  return {
    inspector: { open: false, width: PANE_RANGES.inspector.fallback },
    context: { open: windowWidth >= WIDE_WINDOW_FOR_CONTEXT, width: PANE_RANGES.context.fallback },
  };
}

export const LAUNCH_LAYOUT_DEFAULTS: PaneLayoutState = {
  inspector: { open: false, width: PANE_RANGES.inspector.fallback },
  context: { open: false, width: PANE_RANGES.context.fallback },
};

function readPane(pane: PaneId, raw: unknown, fallback: PaneState): PaneState {
  const record = isRecord(raw) ? raw : {};
  const open = typeof record.open === "boolean" ? record.open : fallback.open;
  const width = typeof record.width === "number" && Number.isFinite(record.width) ? clampWidth(pane, record.width) : fallback.width;
  return { open, width };
}

/** Each field of the wrong shape reads as its default. */
export function readPaneLayout(key: string, defaults: PaneLayoutState, storage: StorageArea | null = pageStorage()): PaneLayoutState {
  const raw = parseJson(readStored(storage, key));
  const record = isRecord(raw) ? raw : {};
  return { inspector: readPane("inspector", record.inspector, defaults.inspector), context: readPane("context", record.context, defaults.context) };
}

/** What a resize of `pane` to `size` pixels means: under a pixel is closed with the width kept. */
export function applyResize(layout: PaneLayoutState, pane: PaneId, size: number): PaneLayoutState {
  const current = layout[pane];
  const next: PaneState = size < 1 ? { open: false, width: current.width } : { open: true, width: clampWidth(pane, size) };
  if (next.open === current.open && next.width === current.width) return layout;
  return { ...layout, [pane]: next };
}

export function setPaneOpen(layout: PaneLayoutState, pane: PaneId, open: boolean): PaneLayoutState {
  return layout[pane].open === open ? layout : { ...layout, [pane]: { ...layout[pane], open } };
}

const otherPane = (pane: PaneId): PaneId => (pane === "inspector" ? "context" : "inspector");

/** Opens a pane, closing the other first when both would not fit in the section. */
export function openPane(layout: PaneLayoutState, pane: PaneId, sectionWidth: number): PaneLayoutState {
  const other = otherPane(pane);
  const cramped = layout[other].open && sectionWidth < BOTH_PANES_MIN_SECTION;
  return setPaneOpen(cramped ? setPaneOpen(layout, other, false) : layout, pane, true);
}

export interface PaneToggleState {
  readonly layout: PaneLayoutState;
  readonly view: InspectorView;
}

/** A view asked for while the inspector is open on it closes the inspector; otherwise it is shown. */
export function toggleInspectorView(state: PaneToggleState, view: InspectorView, sectionWidth: number): PaneToggleState {
  if (state.layout.inspector.open && state.view === view) return { ...state, layout: setPaneOpen(state.layout, "inspector", false) };
  return { view, layout: state.layout.inspector.open ? state.layout : openPane(state.layout, "inspector", sectionWidth) };
}

export function toggleContext(layout: PaneLayoutState, sectionWidth: number): PaneLayoutState {
  return layout.context.open ? setPaneOpen(layout, "context", false) : openPane(layout, "context", sectionWidth);
}

const same = (a: PaneLayoutState, b: PaneLayoutState) =>
  a.inspector.open === b.inspector.open && a.inspector.width === b.inspector.width && a.context.open === b.context.open && a.context.width === b.context.width;

export interface LayoutTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: LayoutTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Writes the layout 200 ms after its last change, or at once on flush; an unchanged layout is never written. */
export class PaneLayoutWriter {
  private written: PaneLayoutState;
  private pending: PaneLayoutState | null = null;
  private timer: unknown = null;

  constructor(
    private readonly key: string,
    initial: PaneLayoutState,
    private readonly storage: StorageArea | null = pageStorage(),
    private readonly timers: LayoutTimers = realTimers,
  ) {
    this.written = initial;
  }

  schedule(layout: PaneLayoutState): void {
    this.pending = layout;
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = this.timers.setTimeout(() => this.flush(), LAYOUT_WRITE_DELAY_MS);
  }

  flush(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
    const layout = this.pending;
    this.pending = null;
    if (!layout || same(layout, this.written)) return;
    this.written = layout;
    writeStored(this.storage, this.key, JSON.stringify(layout));
  }
}
