// The diagram viewer's zoom ladder: fit, then 100 % to 400 %.

export type Zoom = "fit" | 1 | 1.5 | 2 | 3 | 4;

export const ZOOM_LEVELS: readonly Exclude<Zoom, "fit">[] = [1, 1.5, 2, 3, 4];

export function zoomIn(zoom: Zoom): Zoom {
  if (zoom === "fit") return 1;
  return ZOOM_LEVELS[ZOOM_LEVELS.indexOf(zoom) + 1] ?? zoom;
}

export function zoomOut(zoom: Zoom): Zoom {
  if (zoom === "fit" || zoom === 1) return "fit";
  return ZOOM_LEVELS[ZOOM_LEVELS.indexOf(zoom) - 1] ?? "fit";
}

export const canZoomIn = (zoom: Zoom) => zoom !== 4;
export const canZoomOut = (zoom: Zoom) => zoom !== "fit";
export const zoomLabel = (zoom: Zoom) => (zoom === "fit" ? "Fit" : `${zoom * 100}%`);

/** The viewer's keys, without modifiers. */
export function zoomForKey(zoom: Zoom, key: string): Zoom | null {
  if (key === "+" || key === "=") return zoomIn(zoom);
  if (key === "-") return zoomOut(zoom);
  if (key === "0") return "fit";
  return null;
}
