// What the session models read of the page around them, injected so tests can stand in for it.
import type { StorageArea } from "../projects/browser-store.ts";

export interface PageEventTarget {
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

/** The page's window for its events, or null outside a browser. */
export function pageWindowEvents(): PageEventTarget | null {
  return typeof window === "undefined" ? null : window;
}

/** Whether the page is visible; true where the document is unknown. */
export function pageIsVisible(): boolean {
  const state = (globalThis as { document?: { visibilityState?: unknown } }).document?.visibilityState;
  return state === undefined || state === "visible";
}

/** The page's session storage, or null when it is missing or refused. */
export function pageSessionStorage(): StorageArea | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

/** A clock in milliseconds since 1970. */
export type Clock = () => number;

export const systemClock: Clock = () => Date.now();
