// A problem report: files prepared and uploaded through signed URLs, then the report submitted
// with the recent breadcrumbs, log lines, error ids and failed-call trace ids.

import { Code, ConnectError, createClient, type Transport } from "@connectrpc/connect";

import {
  type ClientInfo,
  DiagnosticsService,
  ProblemCategory,
} from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { breadcrumbMessage, clientContextMessage, logLineMessage } from "./diagnostics-messages.ts";
import type { Breadcrumb, ClientFactsSnapshot, DiagnosticsContext, LogLine } from "./diagnostics-types.ts";
import { type PreparedAttachment, type ProblemFile, prepareReportFiles } from "./report-files.ts";
import type { Sha256 } from "./sha256.ts";

export type ProblemCategoryValue = "bug" | "performance" | "session" | "account" | "other";

export const PROBLEM_CATEGORIES: readonly { value: ProblemCategoryValue; label: string }[] = [
  { value: "bug", label: "Something is broken" },
  { value: "performance", label: "Something is slow or stuck" },
  { value: "session", label: "An agent session went wrong" },
  { value: "account", label: "Sign-in, my account or billing" },
  { value: "other", label: "Something else" },
];

const CATEGORY_MESSAGES: Record<ProblemCategoryValue, ProblemCategory> = {
  bug: ProblemCategory.BUG,
  performance: ProblemCategory.PERFORMANCE,
  session: ProblemCategory.SESSION,
  account: ProblemCategory.ACCOUNT,
  other: ProblemCategory.OTHER,
};

export interface ReportRequest {
  category: ProblemCategoryValue;
  description: string;
  includeDiagnostics: boolean;
  contactOk: boolean;
  images: readonly ProblemFile[];
  logFiles?: readonly ProblemFile[];
  context?: { projectId?: string; runId?: string };
  signal?: AbortSignal;
  onProgress?: (fraction: number) => void;
}

export interface ReportResult {
  reportId: string;
  reference: string;
  unattached: string[];
}

export interface PutFileRequest {
  url: string;
  headers: Readonly<Record<string, string>>;
  body: Uint8Array | Blob;
  signal?: AbortSignal;
  onProgress?: (fraction: number) => void;
}

export type PutFile = (request: PutFileRequest) => Promise<void>;

export const ReportTexts = Object.freeze({
  emptyDescription: "Describe the problem before sending it.",
  longDescription: "The description is over 5000 characters.",
  signedOut: "Sign in to report a problem.",
  cancelled: "The report was cancelled.",
});

export interface ProblemReportSources {
  transport: () => Transport | null | undefined;
  flush: (timeoutMs: number) => Promise<void>;
  snapshot: () => ClientFactsSnapshot;
  clientInfo: (snapshot: ClientFactsSnapshot) => Promise<ClientInfo>;
  context: () => DiagnosticsContext;
  breadcrumbs: (count: number) => Breadcrumb[];
  logLines: () => LogLine[];
  recentErrors: () => { eventId: string; capturedAt: number }[];
  failedTraceIds: () => string[];
  newId: () => string;
  now: () => number;
  putFile?: PutFile;
  sha256?: Sha256;
}

const FLUSH_BEFORE_REPORT_MS = 3_000;
const RECENT_ERROR_WINDOW_MS = 3_600_000;
const SUBMIT_ATTEMPTS = 3;
const SUBMIT_RETRY_STEP_MS = 500;
const RETRIED_SUBMIT_CODES = new Set([Code.Unavailable, Code.DeadlineExceeded, Code.Aborted]);

/** Without the shell's upload: a plain PUT with exactly the given headers. */
export function createFetchPutFile(fetchFn: typeof fetch = (...args) => fetch(...args)): PutFile {
  return async (request) => {
    const response = await fetchFn(request.url, {
      method: "PUT",
      headers: { ...request.headers },
      body: request.body as BodyInit,
      signal: request.signal,
    });
    if (response.status < 200 || response.status > 299) throw new Error(`Upload failed with status ${response.status}`);
    request.onProgress?.(1);
  };
}

function abortError(signal: AbortSignal): unknown {
  return signal.reason instanceof Error ? signal.reason : new DOMException(ReportTexts.cancelled, "AbortError");
}

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw abortError(signal);
}

function wait(ms: number, signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(abortError(signal));
    const onAbort = () => {
      clearTimeout(timer);
      reject(abortError(signal!));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}

function safeTransport(read: () => Transport | null | undefined): Transport | null {
  try {
    return read() ?? null;
  } catch {
    return null;
  }
}

function definedContext(context: ReportRequest["context"]): DiagnosticsContext {
  const merged: DiagnosticsContext = {};
  if (typeof context?.projectId === "string") merged.projectId = context.projectId;
  if (typeof context?.runId === "string") merged.runId = context.runId;
  return merged;
}

type ReportService = ReturnType<typeof createClient<typeof DiagnosticsService>>;

/** Uploads each prepared file to its signed URL; answers the attachment ids, naming failures. */
async function uploadFiles(
  service: ReportService,
  reportId: string,
  prepared: readonly PreparedAttachment[],
  unattached: string[],
  request: ReportRequest,
  putFile: PutFile,
): Promise<string[]> {
  const { signal } = request;
  let uploads;
  try {
    const response = await service.createProblemReportUploads(
      {
        reportId,
        files: prepared.map((file) => ({
          kind: file.kind,
          mimeType: file.mimeType,
          sizeBytes: BigInt(file.size),
          sha256: file.sha256,
          name: file.name,
        })),
      },
      { signal },
    );
    uploads = response.uploads;
  } catch (error) {
    throwIfAborted(signal);
    if (ConnectError.from(error).code !== Code.Unavailable) throw error;
    uploads = null;
  }
  if (!uploads || uploads.length !== prepared.length) {
    unattached.push(...prepared.map((file) => file.name));
    return [];
  }

  const total = prepared.reduce((sum, file) => sum + file.size, 0);
  let done = 0;
  let index = 0;
  const progress = (fraction: number) => {
    const clamped = Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0));
    request.onProgress?.(Math.min(1, total ? (done + prepared[index]!.size * clamped) / total : 1));
  };
  const ids: string[] = [];
  for (; index < prepared.length; index++) {
    const file = prepared[index]!;
    const upload = uploads[index]!;
    throwIfAborted(signal);
    try {
      await putFile({
        url: upload.uploadUrl,
        headers: { ...upload.requiredHeaders },
        body: file.bytes,
        signal,
        onProgress: progress,
      });
      ids.push(upload.attachmentId);
    } catch {
      throwIfAborted(signal);
      unattached.push(file.name);
    }
    done += file.size;
  }
  return ids;
}

function diagnosticsPayload(sources: ProblemReportSources) {
  const since = sources.now() - RECENT_ERROR_WINDOW_MS;
  return {
    breadcrumbs: sources.breadcrumbs(DiagnosticsLimits.reportBreadcrumbs).map(breadcrumbMessage),
    logs: sources.logLines().slice(-DiagnosticsLimits.logLines).map(logLineMessage),
    recentErrorEventIds: sources
      .recentErrors()
      .filter((error) => error.capturedAt >= since)
      .slice(-DiagnosticsLimits.recentErrorsPerReport)
      .map((error) => error.eventId),
    traceIds: sources.failedTraceIds().slice(-DiagnosticsLimits.traceIdsPerReport),
  };
}

export async function reportProblem(sources: ProblemReportSources, request: ReportRequest): Promise<ReportResult> {
  const description = String(request.description ?? "").trim();
  if (!description) throw new RangeError(ReportTexts.emptyDescription);
  if (description.length > DiagnosticsLimits.descriptionChars) throw new RangeError(ReportTexts.longDescription);
  const transport = safeTransport(sources.transport);
  if (!transport) throw new Error(ReportTexts.signedOut);
  const { signal } = request;
  const service = createClient(DiagnosticsService, transport);

  await sources.flush(FLUSH_BEFORE_REPORT_MS).catch(() => undefined);
  throwIfAborted(signal);

  const reportId = sources.newId();
  const { prepared, unattached } = await prepareReportFiles(
    (request.images ?? []).slice(),
    request.includeDiagnostics ? (request.logFiles ?? []).slice() : [],
    sources.sha256,
  );
  throwIfAborted(signal);
  const attachmentIds = prepared.length
    ? await uploadFiles(service, reportId, prepared, unattached, request, sources.putFile ?? createFetchPutFile())
    : [];
  request.onProgress?.(1);

  const client = await sources.clientInfo(sources.snapshot());
  const context = clientContextMessage({ ...sources.context(), ...definedContext(request.context) });
  const diagnostics = request.includeDiagnostics
    ? diagnosticsPayload(sources)
    : { breadcrumbs: [], logs: [], recentErrorEventIds: [], traceIds: [] };
  const submission = {
    reportId,
    client,
    context,
    category: CATEGORY_MESSAGES[request.category] ?? ProblemCategory.UNSPECIFIED,
    description,
    diagnosticsIncluded: request.includeDiagnostics,
    ...diagnostics,
    attachmentIds,
    contactOk: request.contactOk,
  };

  for (let attempt = 1; ; attempt++) {
    throwIfAborted(signal);
    try {
      const response = await service.submitProblemReport(submission, { signal });
      const id = response.reportId || reportId;
      return { reportId: id, reference: id.slice(0, 8), unattached };
    } catch (error) {
      throwIfAborted(signal);
      if (attempt >= SUBMIT_ATTEMPTS || !RETRIED_SUBMIT_CODES.has(ConnectError.from(error).code)) throw error;
      await wait(SUBMIT_RETRY_STEP_MS * attempt, signal);
    }
  }
}
