// Breadcrumbs for every control-plane call, and captures for the failures nobody expects.

import { Code, ConnectError, type Interceptor, type StreamResponse } from "@connectrpc/connect";

import type { BreadcrumbInput, CaptureOptions } from "./diagnostics-types.ts";
import { isValidTraceId } from "./text-helpers.ts";

export const DIAGNOSTICS_SERVICE = "mirtolex.diagnostics.v1.DiagnosticsService";
const TRACE_HEADER = "x-trace-id";

export const RPC_CODE_NAMES: Readonly<Record<Code, string>> = Object.freeze({
  [Code.Canceled]: "canceled",
  [Code.Unknown]: "unknown",
  [Code.InvalidArgument]: "invalid_argument",
  [Code.DeadlineExceeded]: "deadline_exceeded",
  [Code.NotFound]: "not_found",
  [Code.AlreadyExists]: "already_exists",
  [Code.PermissionDenied]: "permission_denied",
  [Code.ResourceExhausted]: "resource_exhausted",
  [Code.FailedPrecondition]: "failed_precondition",
  [Code.Aborted]: "aborted",
  [Code.OutOfRange]: "out_of_range",
  [Code.Unimplemented]: "unimplemented",
  [Code.Internal]: "internal",
  [Code.Unavailable]: "unavailable",
  [Code.DataLoss]: "data_loss",
  [Code.Unauthenticated]: "unauthenticated",
});

const EXPECTED_CODES: ReadonlySet<Code> = new Set([
  Code.Canceled,
  Code.NotFound,
  Code.Unauthenticated,
  Code.PermissionDenied,
  Code.InvalidArgument,
  Code.FailedPrecondition,
  Code.AlreadyExists,
]);

export interface InterceptorSink {
  addBreadcrumb(breadcrumb: BreadcrumbInput): void;
  captureError(value: unknown, options?: CaptureOptions): string;
  rememberTraceId(id: string | undefined): void;
  isOffline(): boolean;
  now(): number;
}

function validTraceId(value: string | null | undefined): string | undefined {
  return isValidTraceId(value) ? value : undefined;
}

function headerTraceId(headers: Headers | undefined): string | undefined {
  try {
    return validTraceId(headers?.get(TRACE_HEADER));
  } catch {
    return undefined;
  }
}

export function createRpcDiagnosticsInterceptor(sink: InterceptorSink): Interceptor {
  const guarded = (action: () => void) => {
    try {
      action();
    } catch {
      // Recording never changes the call's outcome.
    }
  };

  const breadcrumb = (name: string, started: number, code: string, level: BreadcrumbInput["level"], traceId?: string) =>
    sink.addBreadcrumb({
      category: "api",
      level,
      message: name,
      data: {
        method: name,
        code,
        duration_ms: String(Math.max(0, Math.round(sink.now() - started))),
        ...(traceId ? { trace_id: traceId } : {}),
      },
    });

  const succeeded = (name: string, started: number, traceId: string | undefined) =>
    guarded(() => breadcrumb(name, started, "ok", "info", traceId));

  const failed = (name: string, started: number, failure: unknown, fallbackTraceId: string | undefined) =>
    guarded(() => {
      const error = ConnectError.from(failure);
      const traceId = headerTraceId(error.metadata) ?? fallbackTraceId;
      const codeName = RPC_CODE_NAMES[error.code] ?? "unknown";
      const expected = EXPECTED_CODES.has(error.code);
      breadcrumb(name, started, codeName, expected ? "warning" : "error", traceId);
      sink.rememberTraceId(traceId);
      const offlineFailure = (error.code === Code.Unavailable || error.code === Code.Unknown) && sink.isOffline();
      if (expected || offlineFailure) return;
      sink.captureError(failure, {
        mechanism: "rpc",
        severity: "error",
        handled: true,
        traceIds: traceId ? [traceId] : [],
        tags: { rpc_method: name, rpc_code: codeName },
      });
    });

  async function* watched<T>(messages: AsyncIterable<T>, name: string, started: number, traceId?: string) {
    try {
      yield* messages;
    } catch (failure) {
      failed(name, started, failure, traceId);
      throw failure;
    }
  }

  return (next) => async (request) => {
    if (request.service.typeName === DIAGNOSTICS_SERVICE) return next(request);
    const name = `${request.service.name}/${request.method.name}`;
    const started = sink.now();
    let response;
    try {
      response = await next(request);
    } catch (failure) {
      failed(name, started, failure, undefined);
      throw failure;
    }
    const traceId = headerTraceId(response.header);
    succeeded(name, started, traceId);
    if (!response.stream) return response;
    const stream: StreamResponse = {
      ...response,
      message: watched(response.message, name, started, traceId),
    };
    return stream as typeof response;
  };
}
