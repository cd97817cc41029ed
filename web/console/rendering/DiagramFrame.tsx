// The figure every renderer draws into: the SVG, a toolbar on hover or focus (the renderer's own
// actions, expand, download) and the viewer dialog with its zoom ladder.
import { IconArrowsMaximize, IconDownload, IconZoomIn, IconZoomOut, IconZoomReset } from "@tabler/icons-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";

import { Dialog, DialogContent, DialogHeader, DialogTitle } from "../../ui/index.ts";
import { canZoomIn, canZoomOut, zoomForKey, zoomIn, zoomLabel, zoomOut, type Zoom } from "./diagram-zoom.ts";
import { headerButton } from "./CodeBlock.tsx";

// At either end of the ladder the button only looks disabled: a really disabled
// button would drop the focus out of the dialog and with it the zoom keys.
const ladderButton = `${headerButton} aria-disabled:cursor-default aria-disabled:opacity-40`;
import { diagramFileName, downloadSvg } from "./saved-files.ts";
import { SvgHost } from "./SvgHost.tsx";

export interface DiagramFrameProps {
  readonly noun: string;
  readonly svg: string;
  /** The element id the SVG's own styles use; the viewer's copy gets its own. */
  readonly elementId?: string;
  readonly actions?: ReactNode;
}

const capitalised = (noun: string) => noun.charAt(0).toUpperCase() + noun.slice(1);

export function viewerCopy(svg: string, elementId: string | undefined): string {
  return elementId ? svg.split(elementId).join(`${elementId}-viewer`) : svg;
}

export function DiagramFrame({ noun, svg, elementId, actions }: DiagramFrameProps) {
  const [open, setOpen] = useState(false);
  const download = () => downloadSvg(diagramFileName(noun), svg);
  return (
    <div data-slot="diagram-frame" className="group relative my-3 rounded-lg border border-border p-3">
      <figure role="img" aria-label={capitalised(noun)} className="m-0 overflow-x-auto">
        <SvgHost svg={svg} />
      </figure>
      <div className="absolute top-2 right-2 flex gap-1 rounded-md border border-border bg-popover/90 p-0.5 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
        {actions}
        <button type="button" className={headerButton} aria-label={`Expand ${noun}`} title={`Expand ${noun}`} onClick={() => setOpen(true)}>
          <IconArrowsMaximize aria-hidden className="size-3.5" />
        </button>
        <button type="button" className={headerButton} aria-label={`Download ${noun} as SVG`} title={`Download ${noun} as SVG`} onClick={download}>
          <IconDownload aria-hidden className="size-3.5" />
        </button>
      </div>
      <Dialog open={open} onOpenChange={setOpen}>
        {open && <DiagramViewer noun={noun} svg={viewerCopy(svg, elementId)} onDownload={download} />}
      </Dialog>
    </div>
  );
}

function viewBoxSize(svg: SVGSVGElement | null): { width: number; height: number } | null {
  const box = svg?.viewBox?.baseVal;
  if (box && box.width > 0 && box.height > 0) return { width: box.width, height: box.height };
  const width = Number.parseFloat(svg?.getAttribute("width") ?? "");
  const height = Number.parseFloat(svg?.getAttribute("height") ?? "");
  return width > 0 && height > 0 ? { width, height } : null;
}

function DiagramViewer({ noun, svg, onDownload }: { noun: string; svg: string; onDownload: () => void }) {
  const [zoom, setZoom] = useState<Zoom>("fit");
  const [element, setElement] = useState<SVGSVGElement | null>(null);
  const stage = useRef<HTMLDivElement>(null);
  const onSvg = useCallback((svgElement: SVGSVGElement | null) => setElement(svgElement), []);

  useEffect(() => {
    if (!element) return;
    const size = viewBoxSize(element);
    if (zoom === "fit" || !size) {
      element.style.width = "";
      element.style.height = "";
      element.style.maxWidth = "100%";
      element.style.maxHeight = "100%";
      return;
    }
    element.style.maxWidth = "none";
    element.style.maxHeight = "none";
    element.style.width = `${size.width * zoom}px`;
    element.style.height = `${size.height * zoom}px`;
  }, [element, zoom]);

  useEffect(() => {
    const region = stage.current;
    if (!region) return;
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      setZoom((current) => (event.deltaY < 0 ? zoomIn(current) : zoomOut(current)));
    };
    region.addEventListener("wheel", onWheel, { passive: false });
    return () => region.removeEventListener("wheel", onWheel);
  }, []);

  const drag = useRef<{ x: number; y: number } | null>(null);
  return (
    <DialogContent
      className="h-[85vh] max-w-[90vw] sm:max-w-[90vw]"
      onKeyDown={(event) => {
        if (event.ctrlKey || event.metaKey || event.altKey) return;
        const next = zoomForKey(zoom, event.key);
        if (next === null) return;
        event.preventDefault();
        setZoom(next);
      }}
    >
      <DialogHeader>
        <DialogTitle>{capitalised(noun)}</DialogTitle>
      </DialogHeader>
      <div className="flex items-center gap-1">
        <button type="button" className={ladderButton} aria-label="Zoom out" title="Zoom out (-)" aria-disabled={!canZoomOut(zoom)} onClick={() => canZoomOut(zoom) && setZoom(zoomOut(zoom))}>
          <IconZoomOut aria-hidden className="size-4" />
        </button>
        <span data-slot="zoom-state" className="min-w-12 text-center text-xs tabular-nums">{zoomLabel(zoom)}</span>
        <button type="button" className={ladderButton} aria-label="Zoom in" title="Zoom in (+)" aria-disabled={!canZoomIn(zoom)} onClick={() => canZoomIn(zoom) && setZoom(zoomIn(zoom))}>
          <IconZoomIn aria-hidden className="size-4" />
        </button>
        <button type="button" className={headerButton} aria-label="Fit" title="Fit to window (0)" onClick={() => setZoom("fit")}>
          <IconZoomReset aria-hidden className="size-4" />
        </button>
        <button type="button" className="ml-auto rounded-md px-2 py-1 text-xs hover:bg-accent" onClick={onDownload}>
          SVG
        </button>
      </div>
      <div
        ref={stage}
        data-slot="diagram-stage"
        className={zoom === "fit" ? "min-h-0 flex-1 overflow-hidden" : "min-h-0 flex-1 cursor-grab overflow-auto"}
        onPointerDown={(event) => {
          const region = event.currentTarget;
          if (zoom === "fit" || (region.scrollWidth <= region.clientWidth && region.scrollHeight <= region.clientHeight)) return;
          region.setPointerCapture(event.pointerId);
          drag.current = { x: event.clientX, y: event.clientY };
        }}
        onPointerMove={(event) => {
          if (!drag.current) return;
          const region = event.currentTarget;
          region.scrollLeft -= event.clientX - drag.current.x;
          region.scrollTop -= event.clientY - drag.current.y;
          drag.current = { x: event.clientX, y: event.clientY };
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        <SvgHost svg={svg} className="h-full" onSvg={onSvg} />
      </div>
    </DialogContent>
  );
}
