// Window-level listeners that capture uncaught errors and turn console output, navigation,
// clicks, connectivity and visibility into breadcrumbs. Each hook swallows its own failures.

import { clickMessage, describeClick } from "./click-targets.ts";
import { consoleText } from "./console-values.ts";
import type { DiagnosticsClient } from "./diagnostics-client.ts";

export interface BrowserHooksOptions {
  window?: Window;
  captureConsole?: boolean;
  unloadFlushMs?: number;
}

type HookedClient = Pick<DiagnosticsClient, "captureError" | "addBreadcrumb" | "addLog" | "setContext" | "flush">;

const RESIZE_OBSERVER_NOISE = /^ResizeObserver loop (?:limit exceeded|completed with undelivered notifications)/;
const HIDDEN_FLUSH_MS = 1_500;

function guard(action: () => void): void {
  try {
    action();
  } catch {
    // A failing hook never breaks what triggered it.
  }
}

function errorFromEvent(event: ErrorEvent): unknown {
  if (event.error !== undefined && event.error !== null) return event.error;
  const message = event.message || "Script error.";
  const error = new Error(message);
  error.stack = `Error: ${message}\n    at ${event.filename || "<anonymous>"}:${event.lineno}:${event.colno}`;
  return error;
}

export function installDiagnosticsBrowserHooks(client: HookedClient, options: BrowserHooksOptions = {}): () => void {
  const win = options.window ?? globalThis.window;
  const doc = win.document;
  const unloadFlushMs = options.unloadFlushMs ?? 1_500;
  const undo: (() => void)[] = [];

  const listen = (target: EventTarget, type: string, listener: (event: Event) => void, capture = false) => {
    const guarded = (event: Event) => guard(() => listener(event));
    target.addEventListener(type, guarded, capture);
    undo.push(() => target.removeEventListener(type, guarded, capture));
  };

  /** Replaces `holder[key]`; undoing restores it only while ours is still the one installed. */
  const wrap = <K extends string>(holder: Record<K, unknown>, key: K, make: (original: any) => unknown) => {
    const original = holder[key];
    const replacement = make(original);
    holder[key] = replacement;
    undo.push(() => {
      if (holder[key] === replacement) holder[key] = original;
    });
  };

  listen(win, "error", (event) => {
    const errorEvent = event as ErrorEvent;
    if (typeof errorEvent.message !== "string" || !errorEvent.message) return;
    if (RESIZE_OBSERVER_NOISE.test(errorEvent.message)) return;
    client.captureError(errorFromEvent(errorEvent), { mechanism: "onerror", severity: "error", handled: false });
  });

  listen(win, "unhandledrejection", (event) => {
    client.captureError((event as PromiseRejectionEvent).reason, {
      mechanism: "unhandledrejection",
      severity: "error",
      handled: false,
    });
  });

  if (options.captureConsole !== false) {
    let recording = false;
    const levels = { warn: "warning", error: "error" } as const;
    for (const method of ["warn", "error"] as const) {
      const level = levels[method];
      wrap((win as unknown as { console: Record<string, unknown> }).console, method, (original: (...args: unknown[]) => void) =>
        function diagnosticsConsole(this: unknown, ...args: unknown[]) {
          if (!recording) {
            recording = true;
            guard(() => {
              const text = consoleText(args);
              client.addLog(level, text, "console");
              client.addBreadcrumb({ category: "console", level, message: text });
            });
            recording = false;
          }
          return original.apply(this, args);
        },
      );
    }
  }

  const currentPath = () => win.location.pathname || "/";
  let lastPath = currentPath();
  client.setContext({ route: lastPath });
  const navigated = () => {
    const path = currentPath();
    if (path === lastPath) return;
    client.addBreadcrumb({ category: "navigation", message: `Navigated to ${path}`, data: { from: lastPath, to: path } });
    lastPath = path;
    client.setContext({ route: path });
  };
  for (const method of ["pushState", "replaceState"] as const) {
    wrap(win.history as unknown as Record<string, unknown>, method, (original: (...args: unknown[]) => void) =>
      function diagnosticsHistory(this: unknown, ...args: unknown[]) {
        const result = original.apply(this, args);
        guard(navigated);
        return result;
      },
    );
  }
  listen(win, "popstate", navigated);
  listen(win, "hashchange", navigated);

  listen(
    doc,
    "click",
    (event) => {
      const click = describeClick(event.target);
      if (!click) return;
      const data: Record<string, string> = { element: click.element };
      if (click.role) data.role = click.role;
      if (click.slot) data.slot = click.slot;
      client.addBreadcrumb({ category: "ui", message: clickMessage(click), data });
    },
    true,
  );

  if (typeof win.navigator?.onLine === "boolean") client.setContext({ online: win.navigator.onLine });
  let flushing = false;
  const flushOnce = (timeoutMs: number) => {
    if (flushing) return;
    flushing = true;
    void client
      .flush(timeoutMs)
      .catch(() => {})
      .finally(() => {
        flushing = false;
      });
  };
  listen(win, "offline", () => {
    client.setContext({ online: false });
    client.addBreadcrumb({ category: "connection", level: "warning", message: "Went offline" });
  });
  listen(win, "online", () => {
    client.setContext({ online: true });
    client.addBreadcrumb({ category: "connection", message: "Back online" });
    void client.flush().catch(() => {});
  });

  listen(doc, "visibilitychange", () => {
    const hidden = doc.visibilityState === "hidden";
    client.addBreadcrumb({ category: "lifecycle", message: hidden ? "Page hidden" : "Page visible" });
    if (hidden) flushOnce(HIDDEN_FLUSH_MS);
  });
  listen(win, "pagehide", () => flushOnce(unloadFlushMs));

  let uninstalled = false;
  return () => {
    if (uninstalled) return;
    uninstalled = true;
    for (const step of undo.reverse()) guard(step);
  };
}
