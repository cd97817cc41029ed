// The page's error tracker: breadcrumbs and log lines in memory, thrown values turned into
// scrubbed, grouped, rate-limited events handed to delivery.

import type { Interceptor, Transport } from "@connectrpc/connect";

import { BoundedList } from "./bounded-list.ts";
import { CaptureWindow } from "./capture-window.ts";
import { clientFactsSnapshot } from "./client-facts.ts";
import { ClientLimits, DiagnosticsLimits } from "./diagnostics-limits.ts";
import type {
  Breadcrumb,
  BreadcrumbInput,
  ClientFactsSnapshot,
  CaptureOptions,
  DeviceFacts,
  DiagnosticsApp,
  DiagnosticsContext,
  DiagnosticsDelivery,
  DiagnosticsEnvironment,
  ErrorEvent,
  LogLine,
} from "./diagnostics-types.ts";
import type { DiagnosticsStorage } from "./diagnostics-storage.ts";
import { groupingKey } from "./grouping-key.ts";
import { createQueueDelivery, type DeliveryTimers } from "./diagnostics-delivery.ts";
import { clientInfoMessage } from "./diagnostics-messages.ts";
import { DiagnosticsQueue } from "./diagnostics-queue.ts";
import { type PutFile, type ReportRequest, type ReportResult, reportProblem } from "./problem-report.ts";
import { installationIdSource } from "./installation-id.ts";
import { createRpcDiagnosticsInterceptor } from "./rpc-diagnostics-interceptor.ts";
import { scrubRoute, scrubText } from "./secret-scrubber.ts";
import { parseStackFrames } from "./stack-frames.ts";
import { normaliseThrownValue } from "./thrown-value.ts";
import { clipText, clipUtf8, freshId, isValidTraceId } from "./text-helpers.ts";

export interface DiagnosticsClientOptions {
  app: DiagnosticsApp;
  release: string;
  environment: DiagnosticsEnvironment;
  device?: () => DeviceFacts;
  storage: DiagnosticsStorage;
  /** The diagnostics service's transport, or null while none is registered. */
  transport: () => Transport | null | undefined;
  /** The upload of report files; a plain PUT when not given. */
  putFile?: PutFile;
  beforeSend?: (event: ErrorEvent) => ErrorEvent | null | undefined | void;
  randomUUID?: () => string;
  sha256?: (bytes: Uint8Array) => Promise<Uint8Array>;
  /** Where captured events go; the persisted queue and its delivery unless given. */
  delivery?: DiagnosticsDelivery;
  now?: () => number;
  /** The backoff's jitter source. */
  random?: () => number;
  timers?: DeliveryTimers;
}

export interface DiagnosticsClient {
  setContext(context: DiagnosticsContext): void;
  setAccount(account: string | null): void;
  addBreadcrumb(breadcrumb: BreadcrumbInput): void;
  addLog(level: string, message: string, source?: string): void;
  captureError(value: unknown, options?: CaptureOptions): string;
  reportProblem(request: ReportRequest): Promise<ReportResult>;
  readonly interceptor: Interceptor;
  flush(timeoutMs?: number): Promise<void>;
  close(): void;
  /** The remembered failed-call trace ids, oldest first. */
  failedTraceIds(): string[];
  /** The recent event ids with their capture times, oldest first. */
  recentErrors(): { eventId: string; capturedAt: number }[];
  breadcrumbs(count?: number): Breadcrumb[];
  logLines(): LogLine[];
  context(): DiagnosticsContext;
}

const DELIVERY_DELAY_MS = 3_000;
const BREADCRUMB_RING = Math.max(DiagnosticsLimits.breadcrumbs, DiagnosticsLimits.reportBreadcrumbs);

function safeText(value: unknown): string {
  try {
    return typeof value === "string" ? value : String(value);
  } catch {
    return "";
  }
}

/** At most 20 entries, keys and values scrubbed and clipped. */
function cleanMap(map: Record<string, unknown> | undefined): Record<string, string> {
  const clean: Record<string, string> = {};
  if (!map || typeof map !== "object") return clean;
  let count = 0;
  for (const key of Object.keys(map)) {
    if (count >= DiagnosticsLimits.mapEntries) break;
    const cleanKey = clipText(scrubText(key), ClientLimits.mapKeyChars);
    clean[cleanKey] = clipText(scrubText(safeText(map[key])), DiagnosticsLimits.mapValueChars);
    count++;
  }
  return clean;
}

function cutStack(text: string, maxBytes: number): string {
  if (!text) return "";
  return clipUtf8(scrubText(clipUtf8(text, maxBytes * 2)), maxBytes);
}

function cleanTraceIds(ids: readonly unknown[] | undefined): string[] {
  if (!Array.isArray(ids)) return [];
  const kept = new Set<string>();
  for (const id of ids) {
    if (kept.size >= DiagnosticsLimits.traceIdsPerError) break;
    if (isValidTraceId(id)) kept.add(id);
  }
  return [...kept];
}

export function createDiagnosticsClient(options: DiagnosticsClientOptions): DiagnosticsClient {
  const now = options.now ?? Date.now;
  const iso = () => new Date(now()).toISOString();
  const newId = () => freshId(options.randomUUID ? { randomUUID: options.randomUUID } : undefined);
  const installationId = installationIdSource(options.storage, newId);
  const delivery =
    options.delivery ??
    createQueueDelivery({
      queue: new DiagnosticsQueue({ storage: options.storage, now }),
      transport: options.transport,
      clientInfo: (facts) => clientInfo(facts),
      now,
      random: options.random,
      timers: options.timers,
    });
  const sessionId = newId();
  const breadcrumbRing = new BoundedList<Breadcrumb>(BREADCRUMB_RING);
  const logRing = new BoundedList<LogLine>(DiagnosticsLimits.logLines);
  const traceIds = new BoundedList<string>(DiagnosticsLimits.traceIdsPerReport);
  const recent = new BoundedList<{ eventId: string; capturedAt: number }>(ClientLimits.recentErrors);
  const window = new CaptureWindow();
  const context: DiagnosticsContext = {};
  let account: string | null = null;

  const setContext = (next: DiagnosticsContext) => {
    try {
      if (next.projectId !== undefined) context.projectId = next.projectId;
      if (next.runId !== undefined) context.runId = next.runId;
      if (next.route !== undefined) context.route = scrubRoute(next.route);
      if (next.online !== undefined) context.online = next.online;
    } catch {
      // A context that cannot be read keeps the old one.
    }
  };

  const addBreadcrumb = (input: BreadcrumbInput) => {
    try {
      breadcrumbRing.push({
        time: iso(),
        category: safeText(input.category),
        level: input.level ?? "info",
        message: clipText(scrubText(safeText(input.message)), DiagnosticsLimits.breadcrumbMessageChars),
        data: cleanMap(input.data),
      });
    } catch {
      // A breadcrumb that cannot be built is dropped.
    }
  };

  const addLog = (level: string, message: string, source?: string) => {
    try {
      logRing.push({
        time: iso(),
        level,
        message: clipText(scrubText(safeText(message)), DiagnosticsLimits.messageChars),
        source: source ?? "console",
      });
    } catch {
      // A log line that cannot be built is dropped.
    }
  };

  const rememberTraceId = (id: string | undefined) => {
    if (!isValidTraceId(id)) return;
    traceIds.remove((known) => known === id);
    traceIds.push(id);
  };

  const captureError = (value: unknown, capture: CaptureOptions = {}): string => {
    let eventId = "";
    try {
      eventId = newId();
      const normalised = normaliseThrownValue(value);
      const frames = parseStackFrames(normalised.stack);
      const fingerprint = capture.fingerprint
        ? clipText(scrubText(safeText(capture.fingerprint)), ClientLimits.fingerprintChars)
        : "";
      const key = groupingKey(normalised.type, normalised.message, frames, fingerprint);
      const time = now();
      if (!window.admit(time, key)) return eventId;

      let event: ErrorEvent | null = {
        eventId,
        occurredAt: new Date(time).toISOString(),
        severity: capture.severity ?? "error",
        type: normalised.type,
        message: normalised.message,
        frames,
        rawStack: cutStack(normalised.rawStack, DiagnosticsLimits.rawStackBytes),
        mechanism: capture.mechanism ?? "manual",
        handled: capture.handled ?? true,
        componentStack: cutStack(safeText(capture.componentStack ?? ""), DiagnosticsLimits.componentStackBytes),
        context: { ...context },
        breadcrumbs: breadcrumbRing.newest(DiagnosticsLimits.breadcrumbs).map((crumb) => ({
          ...crumb,
          data: { ...crumb.data },
        })),
        traceIds: cleanTraceIds(capture.traceIds),
        tags: cleanMap(capture.tags),
        fingerprint,
      };
      if (options.beforeSend) {
        try {
          event = options.beforeSend(event) ?? null;
        } catch {
          // A failing hook keeps the event as it was.
        }
      }
      if (!event) return eventId;
      recent.push({ eventId, capturedAt: time });
      delivery.enqueue({
        account,
        key,
        queuedAt: time,
        info: snapshot(),
        event,
      });
      delivery.schedule(DELIVERY_DELAY_MS);
    } catch {
      // A capture that fails anywhere records nothing further.
    }
    return eventId;
  };

  const snapshot = () => clientFactsSnapshot({ ...options, sessionId });
  const clientInfo = async (facts: ClientFactsSnapshot) => clientInfoMessage(facts, await installationId());

  const interceptor = createRpcDiagnosticsInterceptor({
    addBreadcrumb,
    captureError,
    rememberTraceId,
    isOffline: () => context.online === false,
    now,
  });

  const client: DiagnosticsClient = {
    setContext,
    setAccount: (next) => {
      try {
        account = next;
        delivery.setAccount(next);
      } catch {
        // Delivery keeps its own state.
      }
    },
    addBreadcrumb,
    addLog,
    captureError,
    reportProblem: (request) =>
      reportProblem(
        {
          transport: options.transport,
          flush: (timeoutMs) => client.flush(timeoutMs),
          snapshot,
          clientInfo,
          context: () => ({ ...context }),
          breadcrumbs: (count) => breadcrumbRing.newest(count),
          logLines: () => logRing.newest(),
          recentErrors: () => recent.newest(),
          failedTraceIds: () => traceIds.newest(),
          newId,
          now,
          putFile: options.putFile,
          sha256: options.sha256,
        },
        request,
      ),
    interceptor,
    flush: async (timeoutMs) => {
      try {
        await delivery.flush(timeoutMs);
      } catch {
        // Delivery failures never reach the caller.
      }
    },
    close: () => {
      try {
        delivery.close();
      } catch {
        // Already closed.
      }
    },
    failedTraceIds: () => traceIds.newest(),
    recentErrors: () => recent.newest(),
    breadcrumbs: (count) => breadcrumbRing.newest(count),
    logLines: () => logRing.newest(),
    context: () => ({ ...context }),
  };
  try {
    delivery.schedule(DELIVERY_DELAY_MS);
  } catch {
    // Delivery starts on the next capture.
  }
  return Object.freeze(client);
}
