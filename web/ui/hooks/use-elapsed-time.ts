import { useEffect, useState } from "react";

export const elapsedRefreshMs = 1_000;

/** Milliseconds from start to end (when ended) or to now, never negative. */
export function elapsedMs(startedAt: number, endedAt: number | undefined, now: number): number {
  return Math.max(0, (endedAt ?? now) - startedAt);
}

/** The elapsed time, refreshed every second while running. */
export function useElapsedTime(startedAt: number, endedAt?: number, running = true, now: () => number = Date.now): number {
  const [current, setCurrent] = useState(now);
  useEffect(() => {
    if (!running || endedAt !== undefined) return;
    setCurrent(now());
    const timer = setInterval(() => setCurrent(now()), elapsedRefreshMs);
    return () => clearInterval(timer);
  }, [running, endedAt, now]);
  return elapsedMs(startedAt, endedAt, current);
}
