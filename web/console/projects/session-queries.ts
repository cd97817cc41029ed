// How often the sidebar's queries poll, and when a pinned run's failure is final.
import { ConnectError, Code } from "@connectrpc/connect";

import { RefetchIntervals } from "../../api/facade/app-query-client.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import type { FeedStatus } from "./streamed-query.ts";
import type { SessionScope } from "./session-view-prefs.ts";
import { sessionGroupOf } from "./session-row.ts";

export const SessionListPeriods = Object.freeze({ streamed: 60_000, busy: 5_000, quiet: 15_000 });

/** The inbox stream covers the user's own runs; without it, poll by how busy the project is. */
export function sessionListPeriod(
  runs: readonly Pick<RunModel, "status" | "attentionKind">[] | undefined,
  scope: SessionScope,
  feed: FeedStatus | null,
): number {
  if (feed === "live" && scope === "mine") return SessionListPeriods.streamed;
  const busy = (runs ?? []).some((run) => {
    const group = sessionGroupOf(run);
    return group === "working" || group === "needs_you";
  });
  return busy ? SessionListPeriods.busy : SessionListPeriods.quiet;
}

const FINISHED = new Set(["cancelled", "succeeded", "failed"]);

export function pinnedRunPeriod(run: Pick<RunModel, "status"> | null | undefined): number | false {
  if (run === null) return false;
  return run !== undefined && FINISHED.has(run.status) ? false : RefetchIntervals.runs;
}

export function isNotFound(error: unknown): boolean {
  if (error instanceof ConnectError && error.code === Code.NotFound) return true;
  if (typeof error === "object" && error !== null) {
    const code = (error as { code?: unknown }).code;
    if (code === 5 || code === "not_found") return true;
  }
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  const lower = message.toLowerCase();
  return lower.includes("not found") || lower.includes("not_found");
}

/** One retry, unless the run is gone. */
export function retryPinnedRun(failureCount: number, error: unknown): boolean {
  return failureCount < 1 && !isNotFound(error);
}
