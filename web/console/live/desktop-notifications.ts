// Opt-in system notifications for open sessions that need the user, finish or fail while the
// user is elsewhere.
import { RunFailureExplainer, UNKNOWN_FAILURE } from "../session/view-failure-words.ts";

export const NOTIFICATION_OPT_IN_KEY = "mzx:browser-notifications";
export const NOTIFICATION_ICON = "/apple-icon.png";
export const NO_FAILURE_REASON = "Open the session to see why.";
const BODY_LIMIT = 160;

export type NotificationPermissionState = "default" | "granted" | "denied" | "unsupported";

export interface NotificationState {
  readonly supported: boolean;
  readonly enabled: boolean;
  readonly permission: NotificationPermissionState;
}

export interface SessionAttention {
  readonly key: string;
  readonly heading: string;
  readonly detail: string;
}

/** What a session view reports of itself on every change. */
export interface NotificationSnapshot {
  readonly ready: boolean;
  readonly canAnswer: boolean;
  readonly attention: SessionAttention | null;
  readonly turnActive: boolean;
  readonly teammateTurn: boolean;
  readonly runStatus: string;
  readonly failureReason: string;
  readonly lastReply: string;
}

/** The explained sentence of a failure code, when one is known. */
export type ExplainFailureCode = (reason: string) => string | undefined;

export interface NotificationEnvironment {
  readonly notifications: () => typeof Notification | undefined;
  readonly storage: () => Storage | undefined;
}

export const pageEnvironment: NotificationEnvironment = {
  notifications: () => (typeof Notification === "undefined" ? undefined : Notification),
  storage: () => {
    try {
      return window.localStorage;
    } catch {
      return undefined;
    }
  },
};

/** The opt-in and the system permission as one state, shared by every reader of the page. */
export class DesktopNotificationStore {
  readonly #env: NotificationEnvironment;
  #memory: "on" | "off" | null = null;
  #text = "";
  #state: NotificationState = { supported: false, enabled: false, permission: "unsupported" };
  readonly #listeners = new Set<() => void>();

  constructor(env: NotificationEnvironment = pageEnvironment) {
    this.#env = env;
  }

  #stored(): boolean {
    try {
      return this.#env.storage()?.getItem(NOTIFICATION_OPT_IN_KEY) === "on";
    } catch {
      return false;
    }
  }

  read = (): NotificationState => {
    const api = this.#env.notifications();
    const permission = api?.permission as NotificationPermissionState | undefined;
    const choice = this.#memory ?? (this.#stored() ? "on" : "off");
    const text = api ? `${choice}|${permission ?? "default"}` : "unsupported";
    if (text !== this.#text) {
      this.#text = text;
      this.#state = api
        ? { supported: true, enabled: choice === "on" && permission === "granted", permission: permission ?? "default" }
        : { supported: false, enabled: false, permission: "unsupported" };
    }
    return this.#state;
  };

  subscribe = (listener: () => void): (() => void) => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === NOTIFICATION_OPT_IN_KEY || event.key === null) listener();
    };
    this.#listeners.add(listener);
    window.addEventListener("storage", onStorage);
    document.addEventListener("visibilitychange", listener);
    return () => {
      this.#listeners.delete(listener);
      window.removeEventListener("storage", onStorage);
      document.removeEventListener("visibilitychange", listener);
    };
  };

  #tell(): void {
    for (const listener of [...this.#listeners]) listener();
  }

  enable = async (): Promise<NotificationPermissionState> => {
    const api = this.#env.notifications();
    if (!api) return "unsupported";
    let permission = api.permission as NotificationPermissionState;
    if (permission === "default") {
      try {
        permission = (await api.requestPermission()) as NotificationPermissionState;
      } catch {
        permission = api.permission as NotificationPermissionState;
      }
    }
    if (permission === "granted") {
      this.#memory = null;
      // Without storage the choice must still hold for this page, or "on" would be a lie.
      if (!this.#write(() => this.#env.storage()!.setItem(NOTIFICATION_OPT_IN_KEY, "on"))) this.#memory = "on";
    }
    this.#tell();
    return permission;
  };

  disable = (): void => {
    this.#memory = null;
    if (!this.#write(() => this.#env.storage()!.removeItem(NOTIFICATION_OPT_IN_KEY))) this.#memory = "off";
    this.#tell();
  };

  #write(change: () => void): boolean {
    try {
      if (!this.#env.storage()) return false;
      change();
      return true;
    } catch {
      return false;
    }
  }
}

export const desktopNotifications = new DesktopNotificationStore();

function bodyPart(text: string): string {
  const collapsed = text.replace(/\s+/g, " ").trim();
  return collapsed.length > BODY_LIMIT ? `${collapsed.slice(0, BODY_LIMIT - 1)}…` : collapsed;
}

export function notificationBody(sessionTitle: string, detail: string): string {
  return [bodyPart(sessionTitle), bodyPart(detail)].filter((part) => part !== "").join(": ");
}

/** The session view's sentence for a failure code; nothing for a code it does not know. */
export const explainFailureCode: ExplainFailureCode = (reason) => {
  const sentence = RunFailureExplainer(reason);
  return sentence === UNKNOWN_FAILURE ? undefined : sentence;
};

/** The failure as a person reads it: known codes explained, other reasons as they are. */
export function failureText(failureReason: string, explain: ExplainFailureCode = explainFailureCode): string {
  const reason = failureReason.trim();
  if (reason === "") return NO_FAILURE_REASON;
  if (/^[a-z0-9_]+(?::|$)/.test(reason)) return explain(reason) ?? reason;
  return reason;
}

export interface SessionNotification {
  readonly title: string;
  readonly body: string;
  readonly tag: string;
}

export interface SessionNotificationContext {
  readonly runId: string;
  readonly agentName?: string;
  readonly sessionTitle: string;
  readonly explain?: ExplainFailureCode;
}

/** What the change from one snapshot to the next should tell the user, if anything. */
export function sessionNotification(
  previous: NotificationSnapshot | undefined,
  next: NotificationSnapshot,
  context: SessionNotificationContext,
): SessionNotification | null {
  if (!previous) return null;
  const agent = context.agentName?.trim() || "The agent";
  const make = (kind: string, title: string, detail: string) => ({
    title,
    body: notificationBody(context.sessionTitle, detail),
    tag: `mzx:${context.runId}:${kind}`,
  });
  if (next.runStatus === "failed" && previous.runStatus !== "" && previous.runStatus !== "unspecified" && previous.runStatus !== "failed") {
    return make("failed", "Session failed", failureText(next.failureReason, context.explain));
  }
  if (!previous.ready || !next.ready) return null;
  if (next.attention && next.canAnswer && next.attention.key !== previous.attention?.key) {
    return make("attention", `${agent} ${next.attention.heading}`, next.attention.detail);
  }
  if (previous.turnActive && !previous.teammateTurn && !next.turnActive) {
    return make("finished", `${agent} finished`, next.lastReply.trim() === "" ? "Your turn." : next.lastReply);
  }
  return null;
}
