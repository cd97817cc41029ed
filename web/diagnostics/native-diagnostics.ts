// The page's access to the native panic record and log tail. These three commands use the
// shell's plain command call, not the command trail, so reading diagnostics never adds to them.

import type { DiagnosticsClient } from "./diagnostics-client.ts";
import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { tailFromLineStart } from "./text-helpers.ts";

export interface PanicReport {
  version: string;
  occurredAtMs: number;
  thread: string;
  message: string;
  location: string;
  backtrace: string;
}

export interface ReportFile {
  name: string;
  type: string;
  content: Uint8Array;
}

export interface NativeDiagnosticsEnvironment {
  isDesktop: () => boolean;
  call: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  warn: (message: string) => void;
}

export const NATIVE_PANIC_ERROR_NAME = "NativePanic";
export const NATIVE_SOURCE_MARKER = "native";

function asBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (typeof value === "string") return new TextEncoder().encode(value);
  return new Uint8Array(0);
}

function asPanic(value: unknown): PanicReport | null {
  if (!value || typeof value !== "object") return null;
  return value as PanicReport;
}

function panicText(panic: PanicReport): string {
  const location = panic.location ? `    at panic (${panic.location})\n` : "";
  return `${NATIVE_PANIC_ERROR_NAME}: ${panic.message}\n${location}${panic.backtrace ?? ""}`;
}

function panicError(panic: PanicReport): Error {
  const error = new Error(String(panic.message ?? ""));
  error.name = NATIVE_PANIC_ERROR_NAME;
  error.stack = panicText(panic);
  return error;
}

function panicTags(panic: PanicReport): Record<string, string> {
  const tags: Record<string, string> = {
    source: NATIVE_SOURCE_MARKER,
    thread: String(panic.thread ?? ""),
    app_version: String(panic.version ?? ""),
  };
  const occurred = new Date(panic.occurredAtMs);
  if (typeof panic.occurredAtMs === "number" && !Number.isNaN(occurred.getTime())) tags.occurred_at = occurred.toISOString();
  return tags;
}

export function createNativeDiagnostics(environment: NativeDiagnosticsEnvironment) {
  async function logFile(): Promise<ReportFile | null> {
    try {
      const tail = tailFromLineStart(asBytes(await environment.call("diagnostics_log_tail")), DiagnosticsLimits.attachmentBytes);
      return tail.length > 0 ? { name: "mirtolex-console.log", type: "text/plain", content: tail } : null;
    } catch {
      environment.warn("The log could not be read for a report.");
      return null;
    }
  }

  async function panicFile(): Promise<ReportFile | null> {
    try {
      const panic = asPanic(await environment.call("diagnostics_pending_panic"));
      if (!panic) return null;
      const content = new TextEncoder().encode(JSON.stringify(panic, null, 2));
      return { name: "panic.json", type: "text/plain", content };
    } catch {
      environment.warn("The panic record could not be read for a report.");
      return null;
    }
  }

  return {
    /** The log tail and the pending panic record that exist, log first. */
    async nativeReportFiles(): Promise<ReportFile[]> {
      if (!environment.isDesktop()) return [];
      const files = await Promise.all([logFile(), panicFile()]);
      return files.filter((file): file is ReportFile => file !== null);
    },

    /** Captures the last run's panic once; true when one was reported. */
    async reportPendingPanic(client: Pick<DiagnosticsClient, "captureError">): Promise<boolean> {
      if (!environment.isDesktop()) return false;
      try {
        const panic = asPanic(await environment.call("diagnostics_pending_panic"));
        if (!panic) return false;
        client.captureError(panicError(panic), {
          severity: "fatal",
          mechanism: "native_panic",
          handled: false,
          ...(panic.location ? { fingerprint: `native_panic:${panic.location}` } : {}),
          tags: panicTags(panic),
        });
        await environment.call("diagnostics_clear_panic");
        return true;
      } catch {
        environment.warn("The last run's panic could not be reported.");
        return false;
      }
    },
  };
}

export type NativeDiagnostics = ReturnType<typeof createNativeDiagnostics>;
