// The run section's panels: transcript and inspector in "run-main", beside the context panel.
// The panels own their pixel sizes; the layout state mirrors them and is written back debounced.
import { useCallback, useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import type { PanelImperativeHandle } from "react-resizable-panels";

import { ResizableHandle, ResizablePanel, ResizablePanelGroup } from "../../ui/index.ts";
import {
  applyResize,
  MAIN_MIN_WIDTH,
  PANE_RANGES,
  PaneLayoutWriter,
  readPaneLayout,
  toggleContext,
  toggleInspectorView,
  type InspectorView,
  type PaneId,
  type PaneLayoutState,
} from "./pane-layout.ts";

export interface PaneControls {
  readonly layout: PaneLayoutState;
  readonly view: InspectorView;
  toggleView(view: InspectorView): void;
  toggleContext(): void;
  closeInspector(): void;
}

export interface PaneLayoutHandles {
  readonly controls: PaneControls;
  readonly inspector: RefObject<PanelImperativeHandle | null>;
  readonly context: RefObject<PanelImperativeHandle | null>;
  onResize(pane: PaneId, size: number): void;
}

/** Reads the stored layout once, mirrors panel sizes into it, writes it 200 ms after changes and at once on hide and unmount. */
export function usePaneLayout(storageKey: string, defaults: () => PaneLayoutState, section: RefObject<HTMLElement | null>): PaneLayoutHandles {
  const [initial] = useState(() => readPaneLayout(storageKey, defaults()));
  const [layout, setLayout] = useState(initial);
  const [view, setView] = useState<InspectorView>("terminal");
  const [writer] = useState(() => new PaneLayoutWriter(storageKey, initial));
  const inspector = useRef<PanelImperativeHandle | null>(null);
  const context = useRef<PanelImperativeHandle | null>(null);
  // Raised by each request, so a frame still pending from an earlier one never reopens a pane
  // that a later key closed; `settling` holds while such frames are pending.
  const request = useRef(0);
  const settling = useRef(false);
  const current = useRef({ layout, view });
  current.current = { layout, view };

  useEffect(() => {
    const flush = () => writer.flush();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pagehide", flush);
      document.removeEventListener("visibilitychange", onVisibility);
      flush();
    };
  }, [writer]);

  const commit = useCallback(
    (next: PaneLayoutState) => {
      if (next === current.current.layout) return;
      current.current = { ...current.current, layout: next };
      setLayout(next);
      writer.schedule(next);
    },
    [writer],
  );

  // The panels follow the requested state; their resize reports then confirm it. Closing comes
  // first, and an opening waits a frame so the group has measured the room the closing freed.
  const apply = useCallback(
    (next: PaneLayoutState) => {
      const panels = [
        ["inspector", inspector],
        ["context", context],
      ] as const;
      let closed = false;
      for (const [pane, ref] of panels) {
        const handle = ref.current;
        if (!handle || next[pane].open || handle.isCollapsed()) continue;
        handle.collapse();
        closed = true;
      }
      const asked = ++request.current;
      const open = () => {
        if (asked !== request.current) return;
        for (const [pane, ref] of panels) {
          const handle = ref.current;
          if (!handle || !next[pane].open) continue;
          if (handle.isCollapsed() || Math.round(handle.getSize().inPixels) !== next[pane].width) handle.resize(next[pane].width);
        }
      };
      if (closed || settling.current) {
        // The inner group may measure its new room a frame late; the second pass corrects it.
        // A request made while an earlier closing settles waits for that room as well.
        settling.current = true;
        requestAnimationFrame(() => {
          open();
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              open();
              if (asked === request.current) settling.current = false;
            }),
          );
        });
      } else open();
      commit(next);
    },
    [commit],
  );

  const width = () => section.current?.clientWidth ?? window.innerWidth;
  const controls: PaneControls = {
    layout,
    view,
    toggleView(asked) {
      const next = toggleInspectorView(current.current, asked, width());
      current.current = { ...current.current, view: next.view };
      setView(next.view);
      apply(next.layout);
    },
    toggleContext() {
      apply(toggleContext(current.current.layout, width()));
    },
    closeInspector() {
      apply({ ...current.current.layout, inspector: { ...current.current.layout.inspector, open: false } });
    },
  };
  const onResize = useCallback((pane: PaneId, size: number) => commit(applyResize(current.current.layout, pane, size)), [commit]);
  return { controls, inspector, context, onResize };
}

export interface PaneLayoutProps {
  readonly handles: PaneLayoutHandles;
  readonly transcript: ReactNode;
  readonly inspector: ReactNode;
  readonly context: ReactNode;
}

/** A side pane's panel settings from the layout read at mount, and the double click that restores its default width. */
function usePaneSizing(handles: PaneLayoutHandles) {
  const [initial] = useState(handles.controls.layout);
  const sized = (pane: PaneId) => ({
    collapsible: true,
    collapsedSize: 0,
    minSize: PANE_RANGES[pane].min,
    maxSize: PANE_RANGES[pane].max,
    defaultSize: initial[pane].open ? initial[pane].width : 0,
    groupResizeBehavior: "preserve-pixel-size" as const,
  });
  const reset = (pane: PaneId) => () => (pane === "inspector" ? handles.inspector : handles.context).current?.resize(PANE_RANGES[pane].fallback);
  return { sized, reset };
}

export function PaneLayout({ handles, transcript, inspector, context }: PaneLayoutProps) {
  const { layout } = handles.controls;
  const { sized, reset } = usePaneSizing(handles);
  return (
    <ResizablePanelGroup id="run-columns" orientation="horizontal" className="min-h-0 flex-1">
      <ResizablePanel id="run-main" minSize={MAIN_MIN_WIDTH}>
        <ResizablePanelGroup id="run-main" orientation="horizontal">
          <ResizablePanel id="run-transcript" minSize={MAIN_MIN_WIDTH} className="flex min-h-0 flex-col">
            {transcript}
          </ResizablePanel>
          <ResizableHandle aria-label="Resize inspector" className={layout.inspector.open ? "" : "hidden"} onDoubleClick={reset("inspector")} />
          <ResizablePanel
            id="run-terminal"
            {...sized("inspector")}
            panelRef={handles.inspector}
            onResize={(size) => handles.onResize("inspector", size.inPixels)}
            className="flex min-h-0 flex-col"
          >
            {inspector}
          </ResizablePanel>
        </ResizablePanelGroup>
      </ResizablePanel>
      <ResizableHandle aria-label="Resize context panel" className={layout.context.open ? "" : "hidden"} onDoubleClick={reset("context")} />
      <ResizablePanel id="run-context" {...sized("context")} panelRef={handles.context} onResize={(size) => handles.onResize("context", size.inPixels)}>
        {context}
      </ResizablePanel>
    </ResizablePanelGroup>
  );
}

export interface LaunchPaneLayoutProps {
  readonly handles: PaneLayoutHandles;
  readonly main: ReactNode;
  readonly context: ReactNode;
}

/** The launch page's pair: the main column beside the collapsible context panel. */
export function LaunchPaneLayout({ handles, main, context }: LaunchPaneLayoutProps) {
  const { layout } = handles.controls;
  const { sized, reset } = usePaneSizing(handles);
  return (
    <ResizablePanelGroup id="launch-columns" orientation="horizontal" className="min-h-0 flex-1">
      <ResizablePanel id="launch-main" minSize={MAIN_MIN_WIDTH} className="flex min-h-0 flex-col">
        {main}
      </ResizablePanel>
      <ResizableHandle aria-label="Resize context panel" className={layout.context.open ? "" : "hidden"} onDoubleClick={reset("context")} />
      <ResizablePanel id="launch-context" {...sized("context")} panelRef={handles.context} onResize={(size) => handles.onResize("context", size.inPixels)}>
        {context}
      </ResizablePanel>
    </ResizablePanelGroup>
  );
}
