// The app icon's badge with the number of sessions that need the user, and the owner of the
// live inbox stream that keeps the inbox query current while it is live.
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect } from "react";

import { useApp } from "../../auth/AppProvider.tsx";
import type { DashboardApiClient } from "../../api/facade/dashboard-api-client.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import { inboxChangeSet } from "../../api/models/inbox-change-set.ts";
import type { InboxModel } from "../../api/models/page-records.ts";
import { invokeCommand, isDesktop, platformName } from "../../frame/shell-bridge.ts";
import { streamedQueryRegistry, type FeedStatus } from "../projects/streamed-query.ts";
import { useFeedStatus } from "../projects/use-sidebar-queries.ts";
import { SessionInboxStream } from "./session-inbox-stream.ts";

export const BADGE_WARNING = "Couldn't set the app icon's badge";
const BUSY_POLL_MS = 5_000;
const IDLE_POLL_MS = 15_000;

export const inboxQueryKey = (mode: string) => ["sessions", "inbox", "mine", mode] as const;

/** Only the desktop shell has an app icon to badge, and Windows' taskbar is left alone. */
export function canSetBadge(): boolean {
  return isDesktop() && platformName() !== "windows";
}

/** The badge's number: needsYouCount truncated, nothing at or below zero. */
export function badgeCount(inbox: InboxModel | undefined): number | null {
  const count = Math.trunc(inbox?.needsYouCount ?? 0);
  return Number.isFinite(count) && count > 0 ? count : null;
}

/** How often the inbox query polls: never while the stream is live. */
export function inboxPollPeriod(inbox: InboxModel | undefined, feed: FeedStatus | null): number | false {
  if (feed === "live") return false;
  const busy = inbox?.rows.some((row) => row.group === "working" || row.group === "needs_you") ?? false;
  return busy ? BUSY_POLL_MS : IDLE_POLL_MS;
}

type Invoke = (name: string, args: Record<string, unknown>) => Promise<unknown>;

/** Remembers the count last handed to the shell, so repeats cost nothing. */
export class AppIconBadge {
  #count: number | null = null;
  readonly #invoke: Invoke;
  readonly #warn: (message: string, error: unknown) => void;

  constructor(invoke: Invoke = invokeCommand, warn = (message: string, error: unknown) => console.warn(message, error)) {
    this.#invoke = invoke;
    this.#warn = warn;
  }

  set(count: number | null): void {
    if (count === this.#count) return;
    const previous = this.#count;
    this.#count = count;
    this.#invoke("plugin:window|set_badge_count", { count }).catch((error: unknown) => {
      if (this.#count === count) this.#count = previous;
      this.#warn(BADGE_WARNING, error);
    });
  }
}

const pageBadge = new AppIconBadge();

/** Writes a snapshot through `write` and marks stale the run lists of the projects it changed. */
export function applyInboxSnapshot(
  queryClient: QueryClient,
  key: readonly unknown[],
  inbox: InboxModel,
  write: (inbox: InboxModel) => void,
): void {
  const previous = queryClient.getQueryData<InboxModel>(key);
  write(inbox);
  for (const projectId of inboxChangeSet(previous, inbox)) {
    void queryClient.invalidateQueries({ queryKey: QueryKeys.runs(projectId) });
  }
}

/** Joins the inbox stream of this facade; every snapshot marks the changed projects' run lists stale. */
export function followInbox(queryClient: QueryClient, backend: DashboardApiClient): () => void {
  const key = inboxQueryKey(backend.mode);
  return streamedQueryRegistry(queryClient).join<InboxModel>(key, {
    reopenMarker: backend,
    open: (sink) =>
      SessionInboxStream(
        (signal) => backend.watchSessionInbox({ scope: "mine" }, signal),
        (inbox) => applyInboxSnapshot(queryClient, key, inbox, sink.snapshot),
        sink.status,
      ),
  });
}

export interface DockBadgeProps {
  /** Tests hand in their own recorder; the page keeps one badge for its life. */
  readonly badge?: AppIconBadge;
}

export function DockBadge({ badge = pageBadge }: DockBadgeProps) {
  const { backend } = useApp();
  const queryClient = useQueryClient();
  const enabled = backend !== null && canSetBadge();
  const key = inboxQueryKey(backend?.mode ?? "");
  const feed = useFeedStatus(key);
  const live = feed === "live";

  useEffect(() => (backend ? followInbox(queryClient, backend) : undefined), [queryClient, backend]);

  const inbox = useQuery({
    queryKey: key,
    queryFn: () => backend!.getSessionInbox({ scope: "mine" }),
    enabled,
    refetchInterval: (query) => inboxPollPeriod(query.state.data, feed),
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: !live,
  });

  const { refetch } = inbox;
  useEffect(() => {
    if (!enabled || live) return;
    const onFocus = () => void refetch({ cancelRefetch: false });
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [enabled, live, refetch]);

  const count = badgeCount(inbox.data);
  useEffect(() => {
    if (enabled) badge.set(count);
  }, [enabled, badge, count]);
  useEffect(() => (enabled ? () => badge.set(null) : undefined), [enabled, badge]);
  return null;
}
