import { Code, ConnectError } from "@connectrpc/connect";

import type { Connectivity, RefreshOutcome } from "../session/session-token-store.ts";
import { pageTimers, type Timers } from "./timers.ts";

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/** What the request path needs of the token store. */
export interface AccessTokens {
  getAccessToken(): Promise<string | null>;
  refreshNow?(): Promise<RefreshOutcome>;
  invalidate?(): Promise<void> | void;
  reportConnectivity?(connectivity: Connectivity): void;
}

export interface AuthorizedFetchOptions {
  readonly tokens: AccessTokens;
  readonly fetch?: FetchFunction;
  /** 0 means no limit. */
  readonly defaultTimeoutMs?: number;
  readonly timers?: Timers;
}

export const DEFAULT_REQUEST_TIMEOUT_MS = 15_000;

const TIMEOUT_HEADER = "connect-timeout-ms";

/**
 * The request function of every control-plane client: adds the bearer token, limits each
 * attempt in time, and after a 401 refreshes once and sends the request again.
 */
export function createAuthorizedFetch(options: AuthorizedFetchOptions): FetchFunction {
  const { tokens, defaultTimeoutMs = DEFAULT_REQUEST_TIMEOUT_MS, timers = pageTimers } = options;
  const send: FetchFunction = options.fetch ?? ((input, init) => globalThis.fetch(input, init));

  async function attempt(input: RequestInfo | URL, init: RequestInit | undefined): Promise<Response> {
    const token = await tokens.getAccessToken();
    const request = input instanceof Request ? input : undefined;
    const headers = new Headers(init?.headers ?? request?.headers);
    if (token) headers.set("authorization", `Bearer ${token}`);

    const callerSignal = init?.signal ?? request?.signal;
    const controller = new AbortController();
    if (callerSignal?.aborted) controller.abort(callerSignal.reason);
    else callerSignal?.addEventListener("abort", () => controller.abort(callerSignal.reason), { once: true });

    const timeoutMs = attemptTimeoutMs(headers, defaultTimeoutMs);
    let timedOut = false;
    const timer =
      timeoutMs > 0
        ? timers.setTimeout(() => {
            if (controller.signal.aborted) return;
            timedOut = true;
            controller.abort(deadlineExceeded(timeoutMs));
          }, timeoutMs)
        : undefined;

    try {
      const response = await send(input, { ...init, headers, signal: controller.signal });
      tokens.reportConnectivity?.("online");
      return response;
    } catch (failure) {
      if (!callerSignal?.aborted) tokens.reportConnectivity?.("offline");
      // Whatever the fetch implementation makes of our abort, the caller must see a deadline.
      throw timedOut ? deadlineExceeded(timeoutMs) : failure;
    } finally {
      if (timer !== undefined) timers.clearTimeout(timer);
    }
  }

  return async function authorizedFetch(input, init) {
    const response = await attempt(input, init);
    if (response.status !== 401) return response;
    if (!tokens.refreshNow) {
      await tokens.invalidate?.();
      return response;
    }
    const outcome = await tokens.refreshNow();
    if (outcome.kind !== "refreshed" || !canReplay(input, init)) return response;
    response.body?.cancel().catch(() => {});
    return attempt(input, init);
  };
}

/** The Connect client's own deadline when it set one, else the default. */
function attemptTimeoutMs(headers: Headers, defaultTimeoutMs: number): number {
  const requested = Number(headers.get(TIMEOUT_HEADER) ?? Number.NaN);
  return Number.isFinite(requested) && requested > 0 ? requested : defaultTimeoutMs;
}

/** A request object or a streamed body can be read only once. */
function canReplay(input: RequestInfo | URL, init: RequestInit | undefined): boolean {
  return !(input instanceof Request) && !(init?.body instanceof ReadableStream);
}

function deadlineExceeded(timeoutMs: number): ConnectError {
  return new ConnectError(`The request did not finish within ${timeoutMs} ms.`, Code.DeadlineExceeded);
}
