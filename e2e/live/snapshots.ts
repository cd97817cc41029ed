// The notification snapshot of a ready, running session, which the live tests change field by field.
import type { NotificationSnapshot } from "../../web/console/live/desktop-notifications.ts";

export const runningSnapshot: NotificationSnapshot = {
  ready: true,
  canAnswer: true,
  attention: null,
  turnActive: false,
  teammateTurn: false,
  runStatus: "running",
  failureReason: "",
  lastReply: "",
};

export const snapshotWith = (change: Partial<NotificationSnapshot>): NotificationSnapshot => ({ ...runningSnapshot, ...change });
