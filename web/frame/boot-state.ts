// The `data-boot` and `data-vibrancy` markers on the html element, and the failure text.

export type BootState = "loading" | "ready" | "error";

/** "error" is final for the life of the page. */
export function setBootState(state: BootState, root: HTMLElement = document.documentElement): void {
  if (root.dataset.boot === "error") return;
  root.dataset.boot = state;
}

/** Leaves room for the macOS window buttons under the overlay title bar. */
export function markVibrancy(platform: string, root: HTMLElement = document.documentElement): void {
  if (platform === "macos") root.dataset.vibrancy = "macos";
}

export function bootFailureText(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return `The console failed to start: ${message}`;
}
