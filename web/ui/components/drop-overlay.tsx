import { useEffect, useRef, useState, type ComponentProps, type RefObject } from "react";

import { cn } from "../lib/cn";
import { FileDragCounter } from "../lib/file-drag";

export interface DropOverlayProps extends Omit<ComponentProps<"div">, "children"> {
  /** The area whose file drags show the overlay; its positioned parent when absent. */
  target?: RefObject<HTMLElement | null>;
  onFiles?: (files: File[]) => void;
  label?: string;
}

/** Covers its area while files are dragged over it. */
export function DropOverlay({ className, target, onFiles, label = "Drop files to attach", ...props }: DropOverlayProps) {
  const self = useRef<HTMLDivElement>(null);
  const [over, setOver] = useState(false);
  const onFilesRef = useRef(onFiles);
  onFilesRef.current = onFiles;

  useEffect(() => {
    const area = target?.current ?? self.current?.parentElement;
    if (!area) return;
    const counter = new FileDragCounter();
    const onEnter = (event: DragEvent) => setOver(counter.enter(event.dataTransfer?.types));
    const onLeave = (event: DragEvent) => setOver(counter.leave(event.dataTransfer?.types));
    const onOver = (event: DragEvent) => {
      if (FileDragCounter.carriesFiles(event.dataTransfer?.types)) event.preventDefault();
    };
    const onDrop = (event: DragEvent) => {
      if (!FileDragCounter.carriesFiles(event.dataTransfer?.types)) return;
      event.preventDefault();
      setOver(counter.reset());
      onFilesRef.current?.(Array.from(event.dataTransfer?.files ?? []));
    };
    const onEnd = () => setOver(counter.reset());
    area.addEventListener("dragenter", onEnter);
    area.addEventListener("dragleave", onLeave);
    area.addEventListener("dragover", onOver);
    area.addEventListener("drop", onDrop);
    window.addEventListener("dragend", onEnd);
    return () => {
      area.removeEventListener("dragenter", onEnter);
      area.removeEventListener("dragleave", onLeave);
      area.removeEventListener("dragover", onOver);
      area.removeEventListener("drop", onDrop);
      window.removeEventListener("dragend", onEnd);
    };
  }, [target]);

  return (
    <div
      ref={self}
      data-slot="drop-overlay"
      data-state={over ? "open" : "closed"}
      className={cn(
        "pointer-events-none absolute inset-0 z-40 flex items-center justify-center rounded-[inherit] border-2 border-dashed border-ring bg-background/80 text-sm font-medium transition-opacity duration-150 data-[state=closed]:opacity-0",
        className,
      )}
      {...props}
    >
      <span aria-hidden={!over}>{over ? label : ""}</span>
      <span role="status" aria-live="polite" className="sr-only">
        {over ? label : ""}
      </span>
    </div>
  );
}
