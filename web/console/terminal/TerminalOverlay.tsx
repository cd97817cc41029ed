// What covers the viewport while a shell is not usable: loading, offline or the failure.
import { useEffect, useState } from "react";

import { Button } from "../../ui/components/button";
import { useDelayedVisibility } from "../../ui/hooks/use-delayed-visibility";
import { errorTitle, loadingText, overlayKind, RENDERER_DETAIL, retryIn } from "./terminal-overlay.ts";
import type { TerminalAttachStatus } from "./terminal-status.ts";

const LOADING_DELAY_MS = 700;

/** The time left until a scheduled retry, counted down in tenths of a second. */
function useRetryCountdown(status: TerminalAttachStatus): number | undefined {
  const [left, setLeft] = useState(status.retryInMs);
  useEffect(() => {
    if (status.retryInMs === undefined) {
      setLeft(undefined);
      return;
    }
    const deadline = Date.now() + status.retryInMs;
    setLeft(status.retryInMs);
    const timer = setInterval(() => setLeft(Math.max(0, deadline - Date.now())), 100);
    return () => clearInterval(timer);
  }, [status]);
  return left;
}

export interface TerminalOverlayProps {
  readonly status: TerminalAttachStatus;
  readonly everConnected: boolean;
  readonly rendererFailed: boolean;
  readonly onReconnect: () => void;
}

export function TerminalOverlay({ status, everConnected, rendererFailed, onReconnect }: TerminalOverlayProps) {
  const kind = overlayKind(status, everConnected, rendererFailed);
  const showLoading = useDelayedVisibility(kind === "loading", LOADING_DELAY_MS, 0);
  const left = useRetryCountdown(status);
  const retrying = status.phase === "reconnecting";

  if (kind === "none") {
    if (!retrying) return null;
    return (
      <div data-slot="terminal-badge" className="absolute end-2 top-2 rounded bg-muted px-2 py-0.5 text-xs text-muted-foreground">
        {`Connection interrupted · retry ${retryIn(left)}`}
      </div>
    );
  }
  // Above the emulator: its canvases stack themselves inside the host.
  const cover = "absolute inset-0 z-10 flex flex-col items-center justify-center gap-2 bg-background/90 p-6 text-center text-sm";
  if (kind === "loading") {
    if (!showLoading) return null;
    return (
      <div data-slot="terminal-overlay" data-kind="loading" className={`${cover} animate-in fade-in`}>
        <div className="font-medium">Connecting…</div>
        <div className="text-muted-foreground">{loadingText(status)}</div>
        <div role="progressbar" aria-label="Connecting" className="h-1 w-40 overflow-hidden rounded bg-muted">
          <div className="h-full w-1/3 animate-pulse bg-primary" />
        </div>
      </div>
    );
  }
  if (kind === "offline") {
    return (
      <div data-slot="terminal-overlay" data-kind="offline" className={cover}>
        <div className="font-medium">You're offline</div>
        <div className="text-muted-foreground">Check your internet connection.</div>
      </div>
    );
  }
  return (
    <div data-slot="terminal-overlay" data-kind="error" role="alert" className={cover}>
      <div className="font-medium">{errorTitle(rendererFailed ? undefined : status.code)}</div>
      {rendererFailed ? <div className="text-muted-foreground">{RENDERER_DETAIL}</div> : null}
      {retrying ? <div className="text-muted-foreground">{`Automatic retry ${retryIn(left)}`}</div> : null}
      <Button size="sm" variant="outline" onClick={onReconnect}>
        Reconnect
      </Button>
    </div>
  );
}
