// The sidebar's sizes and what of them the browser remembers.
import { parseJson, readStored, writeStored, type StorageArea } from "./browser-store.ts";

export const SidebarGeometry = Object.freeze({
  minWidth: 232,
  maxWidth: 408,
  defaultWidth: 264,
  gap: 8,
  trafficLightsInset: 24,
  trafficLightsWidth: 52,
  contentMinWidth: 320,
  keyboardStep: 16,
});

export const SIDEBAR_WIDTH_KEY = "mirtolex:sidebar-width";
export const SIDEBAR_COLLAPSED_KEY = "mirtolex:sidebar-collapsed";

/** The collapsed rail: room for the window buttons under the macOS mark, else one icon column. */
export function railWidth(vibrancy: boolean): number {
  const { trafficLightsInset, gap, trafficLightsWidth } = SidebarGeometry;
  return vibrancy ? 2 * (trafficLightsInset - gap) + trafficLightsWidth + gap : 48 + gap;
}

export function clampWidth(width: number): number {
  return Math.min(SidebarGeometry.maxWidth, Math.max(SidebarGeometry.minWidth, Math.round(width)));
}

/** The store keeps the width without the gap. */
export function readSidebarWidth(storage: StorageArea | null): number {
  const stored = parseJson(readStored(storage, SIDEBAR_WIDTH_KEY));
  if (typeof stored !== "number" || !Number.isFinite(stored)) return SidebarGeometry.defaultWidth;
  return clampWidth(stored + SidebarGeometry.gap);
}

export function storeSidebarWidth(storage: StorageArea | null, width: number | null): void {
  writeStored(storage, SIDEBAR_WIDTH_KEY, width === null ? null : JSON.stringify(clampWidth(width) - SidebarGeometry.gap));
}

export function readSidebarCollapsed(storage: StorageArea | null): boolean {
  return parseJson(readStored(storage, SIDEBAR_COLLAPSED_KEY)) === true;
}

export function storeSidebarCollapsed(storage: StorageArea | null, collapsed: boolean): void {
  writeStored(storage, SIDEBAR_COLLAPSED_KEY, collapsed ? "true" : null);
}

export type HandleKey = "Home" | "End" | "ArrowLeft" | "ArrowRight";

/** The width a key on the resize handle asks for, from the last width. */
export function keyboardWidth(key: string, lastWidth: number): number | null {
  switch (key) {
    case "Home":
      return SidebarGeometry.minWidth;
    case "End":
      return SidebarGeometry.maxWidth;
    case "ArrowRight":
      return clampWidth(lastWidth + SidebarGeometry.keyboardStep);
    case "ArrowLeft":
      return clampWidth(lastWidth - SidebarGeometry.keyboardStep);
    default:
      return null;
  }
}
