// The live session inbox: a server stream of snapshots and heartbeats that reconnects with
// backoff, so the badge and the sidebar follow the inbox without polling while it is live.
import { Code, ConnectError } from "@connectrpc/connect";

import type { InboxEvent } from "../../api/facade/dashboard-api-client.ts";
import type { InboxModel } from "../../api/models/page-records.ts";
import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import type { FeedStatus } from "../projects/streamed-query.ts";

export const INBOX_STREAM_QUIET = "The session inbox stream went quiet.";
export const INBOX_STREAM_EMPTY = "The session inbox stream ended empty.";

const UNIMPLEMENTED_DELAY_MS = 300_000;
const MAX_DELAY_MS = 60_000;

export type OpenInboxStream = (signal: AbortSignal) => AsyncIterable<InboxEvent>;

/** The wait before the next attempt after `failures` failed ones in a row. */
export function inboxRetryDelay(failure: unknown, failures: number, random: () => number): number {
  if (failure instanceof ConnectError && failure.code === Code.Unimplemented) return UNIMPLEMENTED_DELAY_MS;
  const base = Math.min(MAX_DELAY_MS, 1_000 * 2 ** Math.min(failures, 16));
  return Math.round(base * (0.5 + random() / 2));
}

interface AttemptEnd {
  readonly failure: unknown;
  readonly sawSnapshot: boolean;
}

/** Starts the stream at once; answers the function that stops it. */
export function SessionInboxStream(
  open: OpenInboxStream,
  onSnapshot: (inbox: InboxModel) => void,
  onStatusChange: (status: FeedStatus) => void,
  heartbeatTimeoutMs = 35_000,
  random: () => number = Math.random,
  timers: Timers = pageTimers,
): () => void {
  const stopped = new AbortController();
  let status: FeedStatus | null = null;
  const report = (next: FeedStatus) => {
    if (stopped.signal.aborted || status === next) return;
    status = next;
    onStatusChange(next);
  };

  // The quiet timer, the stop and the attempt share one signal.
  const attempt = async (): Promise<AttemptEnd> => {
    const controller = new AbortController();
    const abort = () => controller.abort();
    stopped.signal.addEventListener("abort", abort);
    let quiet = false;
    let sawSnapshot = false;
    let timer: unknown;
    const arm = () => {
      timers.clearTimeout(timer);
      timer = timers.setTimeout(() => {
        quiet = true;
        controller.abort();
      }, heartbeatTimeoutMs);
    };
    try {
      arm();
      for await (const frame of open(controller.signal)) {
        if (stopped.signal.aborted) break;
        arm();
        if (frame.kind === "snapshot") {
          onSnapshot(frame.inbox);
          sawSnapshot = true;
          report("live");
        }
      }
      if (quiet) return { failure: new Error(INBOX_STREAM_QUIET), sawSnapshot };
      // A stream that closes after heartbeats only never goes live: back off as after an empty end.
      if (!sawSnapshot) return { failure: new Error(INBOX_STREAM_EMPTY), sawSnapshot };
      return { failure: null, sawSnapshot };
    } catch (failure) {
      return { failure: quiet ? new Error(INBOX_STREAM_QUIET) : failure, sawSnapshot };
    } finally {
      timers.clearTimeout(timer);
      stopped.signal.removeEventListener("abort", abort);
    }
  };

  const wait = (ms: number) =>
    new Promise<void>((resolve) => {
      const done = () => {
        timers.clearTimeout(timer);
        stopped.signal.removeEventListener("abort", done);
        resolve();
      };
      const timer = timers.setTimeout(done, ms);
      stopped.signal.addEventListener("abort", done);
    });

  const run = async () => {
    report("connecting");
    let failures = 0;
    while (!stopped.signal.aborted) {
      const end = await attempt();
      if (stopped.signal.aborted) return;
      if (end.failure === null) {
        failures = 0;
        continue;
      }
      if (end.sawSnapshot) failures = 0;
      report("fallback");
      await wait(inboxRetryDelay(end.failure, failures, random));
      failures += 1;
    }
  };
  void run();
  return () => stopped.abort();
}
