// The session view's side of desktop notifications: shows what a snapshot change calls for while
// the window is not in use.
import { useEffect, useRef, useSyncExternalStore } from "react";

import {
  desktopNotifications,
  NOTIFICATION_ICON,
  pageEnvironment,
  sessionNotification,
  type DesktopNotificationStore,
  type NotificationSnapshot,
  type NotificationState,
  type SessionNotification,
  type SessionNotificationContext,
} from "./desktop-notifications.ts";

export function useDesktopNotificationState(store: DesktopNotificationStore = desktopNotifications): NotificationState {
  return useSyncExternalStore(store.subscribe, store.read);
}

function showNotification(api: typeof Notification, notice: SessionNotification, open: () => void): void {
  try {
    const shown = new api(notice.title, { body: notice.body, tag: notice.tag, icon: NOTIFICATION_ICON });
    shown.onclick = () => {
      open();
      window.focus();
      shown.close();
    };
  } catch {
    // A notification that cannot be shown is not worth an error.
  }
}

export interface SessionNotificationsOptions extends SessionNotificationContext {
  readonly snapshot: NotificationSnapshot;
  readonly store?: DesktopNotificationStore;
  /** Shows the session again, for a click on its notification after the user went elsewhere. */
  readonly openSession?: () => void;
}

/** Run by a session view: notifies on its snapshot's changes while the window is not in use. */
export function useSessionNotifications({ snapshot, store = desktopNotifications, openSession, ...context }: SessionNotificationsOptions): void {
  const previous = useRef<NotificationSnapshot | undefined>(undefined);
  const latest = useRef(context);
  latest.current = context;
  const opener = useRef(openSession);
  opener.current = openSession;
  useEffect(() => {
    const before = previous.current;
    previous.current = snapshot;
    // The window in use first: reading the permission can cost a round trip to the browser.
    if (document.visibilityState === "visible" && document.hasFocus()) return;
    const api = pageEnvironment.notifications();
    if (!api || !store.read().enabled) return;
    const notice = sessionNotification(before, snapshot, latest.current);
    if (notice) showNotification(api, notice, () => opener.current?.());
  }, [snapshot, store]);
}
