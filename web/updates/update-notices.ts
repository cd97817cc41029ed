// Turns the updater's events and staged version into toasts. Every status shares one toast id,
// so each replaces the one before; the ready toast takes the status toast's place.

import type { ToastOptions, ToastService } from "../frame/toasts/toast-service.ts";
import { DEFAULT_TIMEOUT_MS, readingTimeout } from "../frame/toasts/toast-service.ts";

export const UPDATE_READY_TOAST_ID = "update-ready";
export const UPDATE_CHECK_TOAST_ID = "update-check";
export const UPDATE_READY_EVENT = "mzx:update-ready";
export const UPDATE_STATUS_EVENT = "mzx:update-status";

const PRODUCT = "Mirtolex Console";

export type UpdateStatus =
  | { readonly state: "checking" | "failed" | "unavailable" }
  | { readonly state: "downloading" | "current"; readonly version: string };

type ToastKind = "loading" | "success" | "error" | "info";

interface StatusToast {
  readonly kind: ToastKind;
  readonly title: string;
  readonly description?: string;
}

const STATUS_TOASTS: { readonly [S in UpdateStatus["state"]]: (version: string) => StatusToast } = {
  checking: () => ({ kind: "loading", title: "Checking for updates…" }),
  downloading: (v) => ({
    kind: "loading",
    title: `Downloading ${PRODUCT} ${v}…`,
    description: "You can keep working. We'll ask you to restart.",
  }),
  current: (v) => ({ kind: "success", title: "You're up to date", description: `${PRODUCT} ${v} is the latest version.` }),
  failed: () => ({ kind: "error", title: "Couldn't check for updates", description: "Check your connection and try again." }),
  unavailable: () => ({
    kind: "info",
    title: "This build doesn't update itself",
    description: "Development builds are updated from source.",
  }),
};

const WITHOUT_VERSION = new Set<string>(["checking", "failed", "unavailable"]);
const WITH_VERSION = new Set<string>(["downloading", "current"]);

/** The detail of "mzx:update-status" when it is one the page shows; null otherwise. */
export function readUpdateStatus(detail: unknown): UpdateStatus | null {
  if (typeof detail !== "object" || detail === null) return null;
  const { state, version } = detail as { state?: unknown; version?: unknown };
  if (typeof state !== "string") return null;
  if (WITHOUT_VERSION.has(state)) return { state } as UpdateStatus;
  if (WITH_VERSION.has(state) && typeof version === "string") return { state, version } as UpdateStatus;
  return null;
}

/** The staged version named by "mzx:update-ready", or null. */
export function readReadyVersion(detail: unknown): string | null {
  return typeof detail === "string" ? detail : null;
}

export function statusToast(status: UpdateStatus): StatusToast {
  return STATUS_TOASTS[status.state]("version" in status ? status.version : "");
}

export type UpdateToasts = Pick<ToastService, "loading" | "success" | "error" | "info" | "dismiss">;

export function showStatusToast(toasts: UpdateToasts, status: UpdateStatus): void {
  const { kind, title, description } = statusToast(status);
  const options: ToastOptions = { id: UPDATE_CHECK_TOAST_ID, description };
  // The same id updates the toast in place, so a result must bring its own time-out.
  if (kind !== "loading") Object.assign(options, { timeout: readingTimeout(title, description) ?? DEFAULT_TIMEOUT_MS });
  toasts[kind](title, options);
}

export function showReadyToast(toasts: UpdateToasts, version: string, restart: () => void): void {
  toasts.dismiss(UPDATE_CHECK_TOAST_ID);
  toasts.info(`${PRODUCT} ${version} is ready`, {
    id: UPDATE_READY_TOAST_ID,
    description: "Restart to finish updating.",
    timeout: 0,
    action: { label: "Restart", onClick: restart },
  });
}

export interface UpdateNoticeEnvironment {
  readonly window: Pick<Window, "addEventListener" | "removeEventListener">;
  readonly toasts: UpdateToasts;
  /** A shell command through the command trail. */
  readonly invoke: (name: string) => Promise<unknown>;
}

/** Listens for the updater's events and asks for a staged update; returns the unsubscribe. */
export function startUpdateNotices({ window, toasts, invoke }: UpdateNoticeEnvironment): () => void {
  const restart = () => void invoke("restart_to_update").catch(() => undefined);
  const onReady = (event: Event) => {
    const version = readReadyVersion((event as CustomEvent<unknown>).detail);
    if (version !== null) showReadyToast(toasts, version, restart);
  };
  const onStatus = (event: Event) => {
    const status = readUpdateStatus((event as CustomEvent<unknown>).detail);
    if (status) showStatusToast(toasts, status);
  };
  window.addEventListener(UPDATE_READY_EVENT, onReady);
  window.addEventListener(UPDATE_STATUS_EVENT, onStatus);
  let active = true;
  invoke("update_staged").then(
    (version) => {
      if (active && typeof version === "string") showReadyToast(toasts, version, restart);
    },
    () => undefined,
  );
  return () => {
    active = false;
    window.removeEventListener(UPDATE_READY_EVENT, onReady);
    window.removeEventListener(UPDATE_STATUS_EVENT, onStatus);
  };
}
