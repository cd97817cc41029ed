import type { AttachSessionErrorCode } from "./attach-session-error.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";

export type OverlayKind = "none" | "loading" | "offline" | "error";

export const RENDERER_UNAVAILABLE: TerminalAttachStatus = { phase: "error", attempt: 0, message: "Terminal renderer unavailable." };
export const RENDERER_DETAIL = "Reload the page to try again.";

const LOADING_PHASES = new Set(["idle", "requesting", "connecting", "authenticating", "opening"]);

/** What covers the viewport for a status, given whether the shell was ever connected. */
export function overlayKind(status: TerminalAttachStatus, everConnected: boolean, rendererFailed: boolean): OverlayKind {
  if (rendererFailed) return "error";
  if (status.phase === "offline") return "offline";
  if (status.phase === "error" || status.phase === "closed") return "error";
  if (!everConnected && status.phase === "reconnecting") return "error";
  if (!everConnected && LOADING_PHASES.has(status.phase)) return "loading";
  return "none";
}

export function loadingText(status: TerminalAttachStatus): string {
  if (status.phase === "connecting" || status.phase === "authenticating") return "Reaching the sandbox…";
  if (status.phase === "opening") return "Opening a shell in the sandbox…";
  return "Getting access to the sandbox…";
}

const TITLES: Partial<Record<AttachSessionErrorCode, string>> = {
  authentication_required: "Sign in again to use the terminal",
  authentication_failed: "Sign in again to use the terminal",
  permission_denied: "You don't have access to this terminal",
  protocol_error: "Reload the page to use the terminal",
  session_invalid: "The terminal connection expired",
  request_rejected: "The terminal isn't available for this session",
  invalid_response: "The terminal isn't available for this session",
  runtime_error: "The terminal isn't available right now",
  transport_unavailable: "Couldn't reach the terminal",
};

export function errorTitle(code: AttachSessionErrorCode | undefined): string {
  return (code && TITLES[code]) ?? "Couldn't connect to the terminal";
}

/** "in 1.5s", or "now" when the retry is due. */
export function retryIn(ms: number | undefined): string {
  if (ms === undefined || ms <= 0) return "now";
  return `in ${(ms / 1000).toFixed(1)}s`;
}

export type ChipKind = "live" | "closed" | "reconnecting";

export function statusChip(status: TerminalAttachStatus): ChipKind {
  if (status.phase === "connected") return "live";
  if (status.phase === "closed" || status.phase === "error") return "closed";
  return "reconnecting";
}

/** Failures the run's own recovery can cure: worth watching the run for. */
export const RECOVERABLE_CODES: ReadonlySet<AttachSessionErrorCode | undefined> = new Set(["transport_unavailable", "request_rejected"]);
