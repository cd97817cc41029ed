import { AcpAttachSessionError, type AcpAttachSessionErrorCode } from "./attach-errors.ts";
import { isObject, isPositiveSafeInteger, type JsonObject } from "./json-values.ts";
import type { ThreadMode } from "./thread-mode.ts";

export const ACP_SUBPROTOCOL = "acp.v1.ndjson";

/** A validated attach credential from the control plane. */
export interface AttachCredential {
  readonly attachUrl: string;
  readonly jwt: string;
  readonly runId: string;
  readonly attachSessionId: string;
  readonly runtimeSessionId: string;
  readonly runtimeId: string;
  readonly threadId: string;
  readonly assignmentGeneration: number;
  readonly nativeSessionId: string;
  readonly expiresAt?: string;
}

export interface CreateAttachSessionRequest {
  readonly runId: string;
  readonly threadMode: ThreadMode;
  readonly threadId?: string;
  readonly signal?: AbortSignal;
}

export interface RefreshAttachSessionRequest {
  readonly runId: string;
  readonly attachSessionId: string;
  readonly signal?: AbortSignal;
}

export interface AttachSessionApi {
  createRunAttachSession(request: CreateAttachSessionRequest): Promise<AttachCredential>;
  refreshRunAttachSession(request: RefreshAttachSessionRequest): Promise<AttachCredential>;
}

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export interface AttachSessionApiOptions {
  readonly fetch?: FetchFunction;
  readonly baseUrl?: string;
  readonly createRpcPath?: string;
  readonly refreshRpcPath?: string;
  /** The page's origin, used when no base is given. */
  readonly pageOrigin?: string;
}

const CREATE_PATH = "/mirtolex.run.v1.RunService/CreateRunAttachSession";
const REFRESH_PATH = "/mirtolex.run.v1.RunService/RefreshRunAttachSession";

const failure = (code: AcpAttachSessionErrorCode, message: string) => new AcpAttachSessionError(code, message);

const NETWORK_FAILURE = "The control plane could not open an ACP attach session.";

const STATUS_ERRORS: Readonly<Record<number, readonly [AcpAttachSessionErrorCode, string]>> = {
  401: ["authentication_required", "Your session expired. Sign in again to reconnect the chat."],
  403: ["permission_denied", "Your account does not have permission to reconnect this chat."],
  404: ["not_found", "This session is no longer shared with you."],
  409: ["session_invalid", "The previous ACP attach session is no longer active."],
  410: ["session_invalid", "The previous ACP attach session is no longer active."],
  412: ["session_invalid", "The previous ACP attach session is no longer active."],
};

/** The typed error for a failed status of the minting call. */
export function attachStatusError(status: number): AcpAttachSessionError {
  const known = STATUS_ERRORS[status];
  if (known) return failure(...known);
  // 408 and 429 are worth another try; every other client error is final.
  if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
    return failure("request_rejected", "The ACP attach session request was rejected.");
  }
  return failure("request_failed", `ACP attach session request failed (${status}).`);
}

function isAbort(error: unknown, signal: AbortSignal | undefined): boolean {
  return signal?.aborted === true || (error instanceof Error && error.name === "AbortError");
}

function field(source: JsonObject, camel: string, snake: string): unknown {
  const binding = isObject(source.binding) ? source.binding : {};
  for (const candidate of [source[camel], source[snake], binding[camel], binding[snake]]) {
    if (typeof candidate === "string" ? candidate !== "" : candidate !== undefined && candidate !== null) return candidate;
  }
  return undefined;
}

function textField(source: JsonObject, camel: string, snake: string): string | undefined {
  const value = field(source, camel, snake);
  return typeof value === "string" && value !== "" ? value : undefined;
}

function generationOf(value: unknown): number | undefined {
  if (isPositiveSafeInteger(value)) return value;
  if (typeof value === "string" && /^\d+$/.test(value)) {
    const parsed = Number(value);
    if (isPositiveSafeInteger(parsed)) return parsed;
  }
  return undefined;
}

function routeOf(response: JsonObject): unknown {
  const binding = isObject(response.binding) ? response.binding : {};
  for (const source of [response, binding]) {
    for (const key of ["attachRoute", "attach_route", "routeKind", "route_kind"]) {
      if (source[key] !== undefined && source[key] !== null) return source[key];
    }
  }
  return undefined;
}

/**
 * Checks a minting or renewal answer and reads the credential from it. Every binding field
 * must be there, for the run asked for, on the ACP route and subprotocol.
 */
export function validateAttachResponse(response: unknown, runId: string, renewedAttachSessionId?: string): AttachCredential {
  const missing = failure("invalid_response", "The ACP attach session response is missing its secure runtime binding.");
  if (!isObject(response)) throw missing;
  const attachUrl = textField(response, "attachUrl", "attach_url");
  const jwt = textField(response, "jwt", "token");
  const boundRun = textField(response, "runId", "run_id");
  const attachSessionId = textField(response, "attachSessionId", "attach_session_id");
  const runtimeId = textField(response, "runtimeId", "runtime_id");
  const threadId = textField(response, "threadId", "thread_id");
  const assignmentGeneration = generationOf(field(response, "assignmentGeneration", "assignment_generation"));
  if (!attachUrl || !jwt || !boundRun || !attachSessionId || !runtimeId || !threadId || assignmentGeneration === undefined) {
    throw missing;
  }
  if (boundRun !== runId) throw failure("binding_mismatch", "The ACP attach session was minted for a different run.");
  if (renewedAttachSessionId !== undefined && attachSessionId !== renewedAttachSessionId) {
    throw failure("binding_mismatch", "The refreshed ACP attach session changed its durable binding.");
  }
  const route = routeOf(response);
  if (route !== 1 && route !== "ATTACH_ROUTE_ACP" && route !== "acp") {
    throw failure("binding_mismatch", "The attach session is not bound to the ACP route.");
  }
  const subprotocol = response.subprotocol ?? response.sub_protocol;
  if (subprotocol !== ACP_SUBPROTOCOL) {
    throw failure("binding_mismatch", "The ACP attach session negotiated an unexpected subprotocol.");
  }
  const expiresAt = [response.expiresAt, response.expires_at].find((value) => typeof value === "string" && value !== "");
  return {
    attachUrl,
    jwt,
    runId: boundRun,
    attachSessionId,
    runtimeSessionId: textField(response, "runtimeSessionId", "runtime_session_id") ?? "",
    runtimeId,
    threadId,
    assignmentGeneration,
    nativeSessionId: textField(response, "nativeSessionId", "native_session_id") ?? "",
    ...(typeof expiresAt === "string" ? { expiresAt } : {}),
  };
}

function resolveBase(baseUrl: string | undefined, pageOrigin: string | undefined): string {
  const base = baseUrl?.trim() || pageOrigin?.trim();
  if (!base) throw new Error("A browser origin or explicit baseUrl is required.");
  return base.endsWith("/") ? base : `${base}/`;
}

function pageOriginOf(): string | undefined {
  const origin = (globalThis as { location?: { origin?: unknown } }).location?.origin;
  return typeof origin === "string" && origin !== "null" ? origin : undefined;
}

/** Minting and renewal of chat attach credentials over the control plane's Connect JSON form. */
export function createAttachSessionApi(options: AttachSessionApiOptions = {}): AttachSessionApi {
  const send: FetchFunction = options.fetch ?? ((input, init) => globalThis.fetch(input, init));

  async function call(path: string, body: object, signal: AbortSignal | undefined): Promise<unknown> {
    const base = resolveBase(options.baseUrl, options.pageOrigin ?? pageOriginOf());
    const url = new URL(path.replace(/^\/+/, ""), base);
    let response: Response;
    try {
      response = await send(url, {
        method: "POST",
        cache: "no-store",
        credentials: "include",
        headers: { accept: "application/json", "connect-protocol-version": "1", "content-type": "application/json" },
        body: JSON.stringify(body),
        ...(signal ? { signal } : {}),
      });
    } catch (error) {
      if (isAbort(error, signal)) throw error;
      throw failure("request_failed", NETWORK_FAILURE);
    }
    if (!response.ok) {
      response.body?.cancel().catch(() => {});
      throw attachStatusError(response.status);
    }
    let text: string;
    try {
      text = await response.text();
    } catch (error) {
      if (isAbort(error, signal)) throw error;
      throw failure("request_failed", NETWORK_FAILURE);
    }
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw failure("invalid_response", "The ACP attach session response was not valid JSON.");
    }
  }

  return {
    async createRunAttachSession({ runId, threadMode, threadId, signal }) {
      const answer = await call(
        options.createRpcPath ?? CREATE_PATH,
        {
          runId,
          attachRoute: "ATTACH_ROUTE_ACP",
          threadMode: threadMode === "existing" ? "ATTACH_THREAD_MODE_EXISTING" : "ATTACH_THREAD_MODE_NEW",
          threadId: threadId ?? "",
        },
        signal,
      );
      return validateAttachResponse(answer, runId);
    },
    async refreshRunAttachSession({ runId, attachSessionId, signal }) {
      const answer = await call(options.refreshRpcPath ?? REFRESH_PATH, { runId, attachSessionId }, signal);
      const inner = isObject(answer) && isObject(answer.attach) ? answer.attach : answer;
      return validateAttachResponse(inner, runId, attachSessionId);
    },
  };
}
