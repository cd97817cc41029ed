// What an open session does for the user while they look elsewhere: its desktop notifications,
// its presence reports and the window's attention mark. Rendered in the session view's live slot,
// inside the view's root element.
import { useCallback, useMemo, useState } from "react";

import { openPlaceInTab } from "../../frame/tabs/tab-actions.ts";
import { useTabStore } from "../../frame/tabs/use-tabs.ts";
import { sessionPath } from "../projects/session-row.ts";

import type { LiveSnapshot } from "../session/SessionView.tsx";
import type { NotificationSnapshot } from "./desktop-notifications.ts";
import { useSessionNotifications } from "./use-desktop-notifications.ts";
import { useSandboxPresenceReporter } from "./use-sandbox-presence-reporter.ts";
import { useAttentionIndicator } from "./use-attention-indicator.ts";

export interface SessionLiveProps {
  readonly projectId: string;
  readonly runId: string;
  readonly snapshot: LiveSnapshot;
  readonly reportPresence?: () => Promise<unknown>;
}

export function SessionLive({ projectId, runId, snapshot, reportPresence }: SessionLiveProps) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const { ready, canAnswer, attention, turnActive, teammateTurn, runStatus, failureReason, lastReply } = snapshot;
  const key = attention?.key;
  const heading = attention?.heading ?? "";
  const detail = attention?.detail ?? "";
  // The view makes a new snapshot every render; the hook compares it with the one before.
  const notification = useMemo<NotificationSnapshot>(
    () => ({ ready, canAnswer, attention: key === undefined ? null : { key, heading, detail }, turnActive, teammateTurn, runStatus: runStatus ?? "", failureReason, lastReply }),
    [ready, canAnswer, key, heading, detail, turnActive, teammateTurn, runStatus, failureReason, lastReply],
  );
  const tabs = useTabStore();
  const openSession = useCallback(() => void openPlaceInTab(tabs, sessionPath(projectId, runId)), [tabs, projectId, runId]);
  useSessionNotifications({ runId, snapshot: notification, agentName: snapshot.agentName, sessionTitle: snapshot.sessionTitle, openSession });
  useSandboxPresenceReporter({
    root: anchor?.parentElement ?? null,
    projectId,
    runId,
    report: reportPresence ? () => reportPresence() : undefined,
    enabled: snapshot.reportsPresence,
  });
  useAttentionIndicator(snapshot.attentionTab);
  return <span ref={setAnchor} hidden data-slot="session-live" />;
}
