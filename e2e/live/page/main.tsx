// Session views reduced to what notifications, presence and the attention mark need, driven
// through window.__live by the tests.
import "./page.css";

import { useState, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";

import type { AttentionClaim } from "../../../web/console/live/attention-indicator.ts";
import { useAttentionIndicator } from "../../../web/console/live/use-attention-indicator.ts";
import { desktopNotifications, type NotificationSnapshot } from "../../../web/console/live/desktop-notifications.ts";
import { useDesktopNotificationState, useSessionNotifications } from "../../../web/console/live/use-desktop-notifications.ts";
import { useSandboxPresenceReporter } from "../../../web/console/live/use-sandbox-presence-reporter.ts";

interface PageState {
  sessions: Record<string, { snapshot: NotificationSnapshot; title: string; agent?: string }>;
  claims: Record<string, AttentionClaim | null>;
  presence: boolean;
}

let state: PageState = { sessions: {}, claims: {}, presence: false };
const listeners = new Set<() => void>();
const update = (change: (current: PageState) => PageState) => {
  state = change(state);
  for (const listener of listeners) listener();
};

const presenceReports: Array<{ projectId: string; runId: string }> = [];
let clock = 1_000_000;

const live = {
  enable: () => desktopNotifications.enable(),
  disable: () => desktopNotifications.disable(),
  state: () => desktopNotifications.read(),
  feed: (runId: string, snapshot: NotificationSnapshot, title = "Fix the build", agent?: string) =>
    update((current) => ({ ...current, sessions: { ...current.sessions, [runId]: { snapshot, title, agent } } })),
  claim: (id: string, claim: AttentionClaim | null) => update((current) => ({ ...current, claims: { ...current.claims, [id]: claim } })),
  unclaim: (id: string) =>
    update((current) => {
      const claims = { ...current.claims };
      delete claims[id];
      return { ...current, claims };
    }),
  presence: (on: boolean) => update((current) => ({ ...current, presence: on })),
  presenceReports,
  advance: (ms: number) => void (clock += ms),
};
(window as unknown as { __live: typeof live }).__live = live;

function Session({ runId }: { runId: string }) {
  const session = useSyncExternalStore(subscribe, () => state.sessions[runId])!;
  useSessionNotifications({ runId, snapshot: session.snapshot, sessionTitle: session.title, agentName: session.agent });
  return null;
}

function View({ id }: { id: string }) {
  const claim = useSyncExternalStore(subscribe, () => state.claims[id]);
  useAttentionIndicator(claim);
  return null;
}

function Presence() {
  const [root, setRoot] = useState<HTMLElement | null>(null);
  useSandboxPresenceReporter({
    root,
    projectId: "p1",
    runId: "r1",
    report: async (target) => void presenceReports.push(target),
    now: () => clock,
  });
  return (
    <div ref={setRoot} data-slot="presence-root">
      <input data-slot="presence-input" aria-label="Message" />
    </div>
  );
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function Page() {
  const current = useSyncExternalStore(subscribe, () => state);
  const notifications = useDesktopNotificationState();
  return (
    <>
      <button type="button" data-slot="enable-notifications" onClick={() => void desktopNotifications.enable()}>
        Notify me
      </button>
      <output data-slot="notification-state">{`${notifications.enabled}|${notifications.permission}`}</output>
      {Object.keys(current.sessions).map((runId) => (
        <Session key={runId} runId={runId} />
      ))}
      {Object.keys(current.claims).map((id) => (
        <View key={id} id={id} />
      ))}
      {current.presence && <Presence />}
    </>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
