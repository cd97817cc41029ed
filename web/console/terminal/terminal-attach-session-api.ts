import { attachRouteOf, attachRpcCaller, bindingField, bindingText, generationOf, type AttachRpcOptions } from "../chat/attach-rpc.ts";
import { CREATE_PATH, REFRESH_PATH } from "../chat/attach-session-api.ts";
import { isObject } from "../chat/json-values.ts";
import { AttachSessionError, type AttachSessionErrorCode } from "./attach-session-error.ts";

export const TERMINAL_SUBPROTOCOL = "mzx.terminal.v1";

/** A validated credential for the human-terminal route. */
export interface TerminalAttachCredential {
  readonly attachUrl: string;
  readonly jwt: string;
  readonly runId: string;
  readonly attachSessionId: string;
  readonly runtimeId: string;
  readonly assignmentGeneration: number;
  readonly expiresAt?: string;
}

export interface CreateTerminalAttachRequest {
  readonly runId: string;
  readonly signal?: AbortSignal;
}

export interface RefreshTerminalAttachRequest {
  readonly runId: string;
  readonly attachSessionId: string;
  readonly signal?: AbortSignal;
}

/** Minting and renewal of terminal attach credentials. */
export interface TerminalAttachSessionApi {
  createRunAttachSession(request: CreateTerminalAttachRequest): Promise<TerminalAttachCredential>;
  refreshRunAttachSession(request: RefreshTerminalAttachRequest): Promise<TerminalAttachCredential>;
}

export interface TerminalAttachSessionApiOptions extends AttachRpcOptions {
  readonly createRpcPath?: string;
  /** Another name for `createRpcPath`. */
  readonly rpcPath?: string;
  readonly refreshRpcPath?: string;
}

export const MINT_FAILED = "The control plane could not create a terminal attach session.";

const failure = (code: AttachSessionErrorCode, message: string) => new AttachSessionError(code, message);

const STATUS_ERRORS: Readonly<Record<number, readonly [AttachSessionErrorCode, string]>> = {
  401: ["authentication_required", "Your session expired. Sign in again to open the terminal."],
  403: ["permission_denied", "Your account does not have permission to open this terminal."],
  404: ["session_invalid", "The previous terminal attach session is no longer active."],
  409: ["session_invalid", "The previous terminal attach session is no longer active."],
  410: ["session_invalid", "The previous terminal attach session is no longer active."],
  412: ["session_invalid", "The previous terminal attach session is no longer active."],
};

export function terminalStatusError(status: number): AttachSessionError {
  const known = STATUS_ERRORS[status];
  if (known) return failure(...known);
  if (status >= 400 && status < 500 && status !== 408 && status !== 429) {
    return failure("request_rejected", "The terminal attach request was rejected.");
  }
  return failure("request_failed", `Terminal attach session request failed (${status}).`);
}

const TERMINAL_ROUTES: ReadonlySet<unknown> = new Set([2, "ATTACH_ROUTE_HUMAN_TERMINAL", "human_terminal"]);

/** Checks a minting or renewal answer for the human-terminal route and reads its credential. */
export function validateTerminalAttachResponse(
  response: unknown,
  runId: string,
  renewedAttachSessionId?: string,
): TerminalAttachCredential {
  const missing = failure("invalid_response", "The attach session response is missing its secure runtime binding.");
  if (!isObject(response)) throw missing;
  const attachUrl = bindingText(response, "attachUrl", "attach_url");
  const jwt = bindingText(response, "jwt", "token");
  const boundRun = bindingText(response, "runId", "run_id");
  const attachSessionId = bindingText(response, "attachSessionId", "attach_session_id");
  const runtimeId = bindingText(response, "runtimeId", "runtime_id");
  const expiresAt = bindingText(response, "expiresAt", "expires_at");
  const assignmentGeneration = generationOf(bindingField(response, "assignmentGeneration", "assignment_generation"), /^[1-9][0-9]*$/);
  if (!attachUrl || !jwt || !boundRun || !attachSessionId || !runtimeId || assignmentGeneration === undefined) throw missing;
  const changed = failure("binding_mismatch", "The terminal attach session binding changed unexpectedly.");
  if (boundRun !== runId) throw changed;
  if (renewedAttachSessionId !== undefined && attachSessionId !== renewedAttachSessionId) throw changed;
  if (!TERMINAL_ROUTES.has(attachRouteOf(response))) {
    throw failure("binding_mismatch", "The attach session is not bound to the human terminal route.");
  }
  if ((response.subprotocol ?? response.sub_protocol) !== TERMINAL_SUBPROTOCOL) {
    throw failure("binding_mismatch", "The attach session negotiated an unexpected subprotocol.");
  }
  return { attachUrl, jwt, runId: boundRun, attachSessionId, runtimeId, assignmentGeneration, ...(expiresAt ? { expiresAt } : {}) };
}

export function createTerminalAttachSessionApi(options: TerminalAttachSessionApiOptions = {}): TerminalAttachSessionApi {
  const call = attachRpcCaller(options, {
    network: () => failure("request_failed", MINT_FAILED),
    status: terminalStatusError,
    invalidJson: () => failure("invalid_response", "The terminal attach session response was not valid JSON."),
  });
  return {
    async createRunAttachSession({ runId, signal }) {
      const answer = await call(options.createRpcPath ?? options.rpcPath ?? CREATE_PATH, { runId, attachRoute: "ATTACH_ROUTE_HUMAN_TERMINAL" }, signal);
      return validateTerminalAttachResponse(answer, runId);
    },
    async refreshRunAttachSession({ runId, attachSessionId, signal }) {
      const answer = await call(options.refreshRpcPath ?? REFRESH_PATH, { runId, attachSessionId }, signal);
      const inner = isObject(answer) && isObject(answer.attach) ? answer.attach : answer;
      return validateTerminalAttachResponse(inner, runId, attachSessionId);
    },
  };
}
