import type { StorageArea } from "../projects/browser-store.ts";
import { pageSessionStorage } from "./page-environment.ts";

const STALE_MESSAGES = [/server action .* was not found on the server/i, /failed to find server action/i];
const ATTEMPTED = "attempted";

/** Whether an error says the page is older than the server it talks to. */
export function isStaleBuildError(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  if (name === "UnrecognizedActionError") return true;
  return typeof message === "string" && STALE_MESSAGES.some((pattern) => pattern.test(message));
}

export interface ReloadOnceOptions {
  /** The build's release name; the desktop console has none. */
  readonly release?: string;
  readonly path?: string;
  readonly storage?: StorageArea | null;
  readonly reload?: () => void;
}

export function staleReloadKey(release: string | undefined, path: string | undefined): string {
  return `mirtolex:server-action-reload:${release?.trim() || "unknown"}:${path || "/"}`;
}

/** Reloads the page once per release and path; answers whether a reload was started. */
export function reloadOnce(options: ReloadOnceOptions = {}): boolean {
  const storage = options.storage === undefined ? pageSessionStorage() : options.storage;
  const path = options.path ?? globalThis.location?.pathname;
  const key = staleReloadKey(options.release, path);
  try {
    if (!storage || storage.getItem(key) === ATTEMPTED) return false;
    storage.setItem(key, ATTEMPTED);
  } catch {
    // Without a place to note the attempt a reload could loop.
    return false;
  }
  (options.reload ?? (() => globalThis.location.reload()))();
  return true;
}

export const StaleBuildGuard = { isStaleBuildError, reloadOnce } as const;

