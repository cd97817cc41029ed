// Reports each failed route's error once; the diagnostics client takes these reports when it lands.

export type RouteErrorSeverity = "fatal" | "error";

export interface RouteErrorReport {
  readonly error: unknown;
  readonly mechanism: "route_error";
  readonly severity: RouteErrorSeverity;
  readonly handled: true;
}

export type RouteErrorSink = (report: RouteErrorReport) => void;

const consoleSink: RouteErrorSink = (report) => console.error("A route failed:", report.error);

let sink: RouteErrorSink = consoleSink;
const reported = new WeakSet<object>();

export function setRouteErrorSink(next: RouteErrorSink | null): void {
  sink = next ?? consoleSink;
}

/** An error object already reported is not reported again; texts and other values always are. */
export function reportRouteError(error: unknown, severity: RouteErrorSeverity): void {
  if (typeof error === "object" && error !== null) {
    if (reported.has(error)) return;
    reported.add(error);
  }
  sink({ error, mechanism: "route_error", severity, handled: true });
}
