import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

import { safeAreaPolygon, type Point } from "../lib/safe-area";

/** Draws the pointer's safe path into the submenu that holds it; for tuning and demonstration. */
export function SafeAreaOverlay() {
  const anchor = useRef<HTMLSpanElement>(null);
  const [points, setPoints] = useState<Point[] | undefined>(undefined);
  useEffect(() => {
    const submenu = anchor.current?.parentElement;
    if (!submenu) return;
    const onMove = (event: PointerEvent) => {
      setPoints(safeAreaPolygon({ x: event.clientX, y: event.clientY }, submenu.getBoundingClientRect()));
    };
    document.addEventListener("pointermove", onMove);
    return () => document.removeEventListener("pointermove", onMove);
  }, []);
  // The drawing lives on the body: a glass popup's backdrop filter would clip and shift it.
  return (
    <>
      <span ref={anchor} hidden />
      {createPortal(
        <svg data-slot="safe-area-overlay" aria-hidden="true" className="pointer-events-none fixed inset-0 z-50 size-full">
          {points && <polygon points={points.map((point) => `${point.x},${point.y}`).join(" ")} className="fill-info/15 stroke-info/50" strokeWidth={1} />}
        </svg>,
        document.body,
      )}
    </>
  );
}
