import { AcpAttachSessionError, type AcpAttachSessionErrorCode } from "./attach-errors.ts";
import { attachRouteOf, attachRpcCaller, bindingField as field, bindingText as textField, generationOf, type AttachRpcOptions } from "./attach-rpc.ts";
import { isObject } from "./json-values.ts";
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

export type { FetchFunction } from "./attach-rpc.ts";

export interface AttachSessionApiOptions extends AttachRpcOptions {
  readonly createRpcPath?: string;
  readonly refreshRpcPath?: string;
}

export const CREATE_PATH = "/mirtolex.run.v1.RunService/CreateRunAttachSession";
export const REFRESH_PATH = "/mirtolex.run.v1.RunService/RefreshRunAttachSession";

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
  const route = attachRouteOf(response);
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

/** Minting and renewal of chat attach credentials over the control plane's Connect JSON form. */
export function createAttachSessionApi(options: AttachSessionApiOptions = {}): AttachSessionApi {

  const call = attachRpcCaller(options, {
    network: () => failure("request_failed", NETWORK_FAILURE),
    status: attachStatusError,
    invalidJson: () => failure("invalid_response", "The ACP attach session response was not valid JSON."),
  });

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
