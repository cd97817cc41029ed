// Queue entries and storages for the delivery and report tests.

import type { DiagnosticsStorage } from "./diagnostics-storage.ts";
import type { ClientFactsSnapshot, ErrorEvent, QueuedErrorEntry } from "./diagnostics-types.ts";

export const snapshot = (sessionId = "session-1"): ClientFactsSnapshot => ({
  app: "desktop",
  release: "mirtolex-console@1.0.0",
  environment: "development",
  platform: "linux",
  osVersion: "Linux 6.1",
  deviceModel: "",
  browser: "WebKit 605",
  locale: "en-GB",
  timeZone: "Europe/London",
  viewport: "1280x800",
  sessionId,
});

export function queuedEntry(
  id: string,
  overrides: Partial<Omit<QueuedErrorEntry, "event">> & { event?: Partial<ErrorEvent> } = {},
): QueuedErrorEntry {
  const { event, ...rest } = overrides;
  return {
    account: "user-1",
    key: `Error|failed ${id}|`,
    queuedAt: Date.now(),
    info: snapshot(),
    ...rest,
    event: {
      eventId: id,
      occurredAt: new Date().toISOString(),
      severity: "error",
      type: "Error",
      message: `failed ${id}`,
      frames: [{ function: "load", file: "/assets/a.js", line: 1, column: 2, inApp: true }],
      rawStack: "Error: failed",
      mechanism: "manual",
      handled: true,
      componentStack: "",
      context: { route: "/projects", online: true },
      breadcrumbs: [{ time: new Date().toISOString(), category: "ui", level: "info", message: "Pressed button", data: { element: "button" } }],
      traceIds: [],
      tags: {},
      fingerprint: "",
      ...event,
    },
  };
}

/** A storage over a map that can be told to refuse reads or writes. */
export function mapStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const state = { failReads: false, failWrites: false, writes: 0 };
  const storage: DiagnosticsStorage = {
    getItem: async (key) => (state.failReads ? null : (values.get(key) ?? null)),
    setItem: async (key, value) => {
      if (state.failWrites) throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      state.writes++;
      values.set(key, value);
    },
    removeItem: async (key) => {
      if (state.failWrites) throw new DOMException("Refused.", "SecurityError");
      values.delete(key);
    },
  };
  return { storage, values, state };
}
