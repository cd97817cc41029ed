import { describe, expect, it, vi } from "vitest";

import {
  applyResize,
  BOTH_PANES_MIN_SECTION,
  PaneLayoutWriter,
  readPaneLayout,
  RUN_PANES_KEY,
  runLayoutDefaults,
  toggleContext,
  toggleInspectorView,
  type InspectorView,
  type PaneLayoutState,
} from "./pane-layout.ts";
import type { StorageArea } from "../projects/browser-store.ts";

function memoryStorage(initial: Record<string, string> = {}): StorageArea & { values: Map<string, string>; writes: number } {
  const values = new Map(Object.entries(initial));
  const store = {
    values,
    writes: 0,
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => {
      store.writes += 1;
      values.set(key, value);
    },
    removeItem: (key: string) => void values.delete(key),
  };
  return store;
}

const DEFAULTS = runLayoutDefaults(1_200);
const layout = (inspector: boolean, context: boolean): PaneLayoutState => ({
  inspector: { open: inspector, width: 480 },
  context: { open: context, width: 280 },
});

describe("reading the stored layout", () => {
  it.each<[string, string | null, PaneLayoutState]>([
    ["missing", null, DEFAULTS],
    ["bad JSON", "{", DEFAULTS],
    ["an array", "[1,2]", DEFAULTS],
    ["too wide and a string open", '{"inspector":{"open":"yes","width":2000}}', { ...DEFAULTS, inspector: { open: false, width: 960 } }],
    ["too narrow, fractional", '{"inspector":{"open":true,"width":12.4},"context":{"open":false,"width":300.6}}', { inspector: { open: true, width: 280 }, context: { open: false, width: 301 } }],
    ["widths of the wrong type", '{"inspector":{"width":"600"},"context":{"width":null,"open":false}}', { ...DEFAULTS, context: { open: false, width: 280 } }],
    ["context over its range", '{"context":{"open":true,"width":900}}', { ...DEFAULTS, context: { open: true, width: 400 } }],
  ])("%s", (_name, stored, expected) => {
    const storage = memoryStorage(stored === null ? {} : { [RUN_PANES_KEY]: stored });
    expect(readPaneLayout(RUN_PANES_KEY, DEFAULTS, storage)).toEqual(expected);
  });

  it("tolerates a storage that throws and opens the context only in a wide window", () => {
    const broken: StorageArea = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
      removeItem: () => {},
    };
    expect(readPaneLayout(RUN_PANES_KEY, runLayoutDefaults(1_099), broken).context.open).toBe(false);
    expect(readPaneLayout(RUN_PANES_KEY, runLayoutDefaults(1_100), null).context.open).toBe(true);
  });
});

describe("resizes", () => {
  it.each<[number, { open: boolean; width: number }]>([
    [0, { open: false, width: 480 }],
    [0.6, { open: false, width: 480 }],
    [1, { open: true, width: 280 }],
    [612.7, { open: true, width: 613 }],
    [1_500, { open: true, width: 960 }],
  ])("an inspector of %s px reads as %o", (size, expected) => {
    expect(applyResize(layout(true, false), "inspector", size).inspector).toEqual(expected);
  });

  it("keeps the same object when nothing changed", () => {
    const before = layout(true, true);
    expect(applyResize(before, "context", 280.2)).toBe(before);
  });
});

describe("toggling", () => {
  const wide = BOTH_PANES_MIN_SECTION;
  const narrow = 800;
  it.each<[string, PaneLayoutState, InspectorView, InspectorView, number, { inspector: boolean; context: boolean; view: InspectorView }]>([
    ["open on the same view closes", layout(true, false), "terminal", "terminal", wide, { inspector: false, context: false, view: "terminal" }],
    ["open on the other view switches", layout(true, false), "changes", "terminal", wide, { inspector: true, context: false, view: "terminal" }],
    ["closed opens on the view", layout(false, false), "changes", "terminal", wide, { inspector: true, context: false, view: "terminal" }],
    ["closed, both fit, context kept", layout(false, true), "terminal", "changes", wide, { inspector: true, context: true, view: "changes" }],
    ["closed in a narrow section closes the context", layout(false, true), "terminal", "terminal", narrow, { inspector: true, context: false, view: "terminal" }],
    ["switching views in a narrow section keeps both", layout(true, true), "changes", "terminal", narrow, { inspector: true, context: true, view: "terminal" }],
  ])("inspector: %s", (_name, start, shown, asked, width, expected) => {
    const next = toggleInspectorView({ layout: start, view: shown }, asked, width);
    expect({ inspector: next.layout.inspector.open, context: next.layout.context.open, view: next.view }).toEqual(expected);
  });

  it.each<[string, PaneLayoutState, number, { inspector: boolean; context: boolean }]>([
    ["open closes", layout(false, true), narrow, { inspector: false, context: false }],
    ["closed opens beside the inspector when wide", layout(true, false), wide, { inspector: true, context: true }],
    ["closed closes the inspector just under 842 px", layout(true, false), wide - 1, { inspector: false, context: true }],
  ])("context: %s", (_name, start, width, expected) => {
    const next = toggleContext(start, width);
    expect({ inspector: next.inspector.open, context: next.context.open }).toEqual(expected);
  });

  it("opens at the stored width", () => {
    const start: PaneLayoutState = { inspector: { open: false, width: 700 }, context: { open: false, width: 320 } };
    expect(toggleInspectorView({ layout: start, view: "terminal" }, "terminal", wide).layout.inspector).toEqual({ open: true, width: 700 });
  });
});

describe("writing the layout", () => {
  it("writes 200 ms after the last change, at once on flush, never when unchanged", () => {
    vi.useFakeTimers();
    try {
      const storage = memoryStorage();
      const writer = new PaneLayoutWriter(RUN_PANES_KEY, layout(false, true), storage, { setTimeout, clearTimeout: (h) => clearTimeout(h as never) });
      writer.schedule(layout(true, true));
      vi.advanceTimersByTime(150);
      writer.schedule(applyResize(layout(true, true), "inspector", 500));
      vi.advanceTimersByTime(199);
      expect(storage.writes).toBe(0);
      vi.advanceTimersByTime(1);
      expect(storage.writes).toBe(1);
      expect(JSON.parse(storage.values.get(RUN_PANES_KEY)!)).toEqual({ inspector: { open: true, width: 500 }, context: { open: true, width: 280 } });

      writer.schedule(applyResize(layout(true, true), "inspector", 500));
      vi.advanceTimersByTime(500);
      expect(storage.writes).toBe(1);

      writer.schedule(layout(false, false));
      writer.flush();
      expect(storage.writes).toBe(2);
      vi.advanceTimersByTime(500);
      expect(storage.writes).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
