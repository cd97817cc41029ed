// Tells the control plane that a person is working in a session, at most once per interval.
import { useEffect, useRef } from "react";

export interface PresenceTarget {
  readonly projectId: string;
  readonly runId: string;
}

export interface SandboxPresenceOptions extends PresenceTarget {
  readonly root: HTMLElement | null;
  readonly report?: (target: PresenceTarget) => Promise<unknown> | unknown;
  readonly enabled?: boolean;
  readonly intervalMs?: number;
  readonly now?: () => number;
}

const ROOT_EVENTS = ["keydown", "pointerdown", "wheel", "touchstart", "focusin"] as const;

export function useSandboxPresenceReporter({
  root,
  projectId,
  runId,
  report,
  enabled = true,
  intervalMs = 120_000,
  now = Date.now,
}: SandboxPresenceOptions): void {
  const latest = useRef({ report, now });
  latest.current = { report, now };
  const hasReport = report !== undefined;

  useEffect(() => {
    if (!enabled || !hasReport || !root) return;
    let last: number | null = null;
    const due = () => {
      if (document.visibilityState !== "visible" || !document.hasFocus()) return;
      const time = latest.current.now();
      if (last !== null && time - last < intervalMs) return;
      last = time;
      try {
        void Promise.resolve(latest.current.report?.({ projectId, runId })).catch(() => undefined);
      } catch {
        // A lost presence report costs nothing; the next activity sends another.
      }
    };
    const onVisibility = () => document.visibilityState === "visible" && due();
    const options = { capture: true, passive: true } as const;
    for (const name of ROOT_EVENTS) root.addEventListener(name, due, options);
    window.addEventListener("focus", due);
    document.addEventListener("visibilitychange", onVisibility);
    due();
    return () => {
      for (const name of ROOT_EVENTS) root.removeEventListener(name, due, options);
      window.removeEventListener("focus", due);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [enabled, hasReport, root, projectId, runId, intervalMs]);
}

export const SandboxPresenceReporter = useSandboxPresenceReporter;
