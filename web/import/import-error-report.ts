// Hands an import failure to the page's error reporting; the telemetry wiring takes these
// reports when it lands, until then they go to the console.

import type { ImportPhase } from "./import-rows.ts";

export interface ImportErrorReport {
  readonly error: unknown;
  readonly severity: "warning" | "error";
  readonly tags: { readonly feature: "session_import"; readonly import_phase: ImportPhase };
}

export type ImportErrorSink = (report: ImportErrorReport) => void;

const consoleSink: ImportErrorSink = (report) => console.error("A session import failed:", report.error);
let sink: ImportErrorSink = consoleSink;

export function setImportErrorSink(next: ImportErrorSink | null): void {
  sink = next ?? consoleSink;
}

export function reportImportError(error: unknown, severity: ImportErrorReport["severity"], phase: ImportPhase): void {
  sink({ error, severity, tags: { feature: "session_import", import_phase: phase } });
}
