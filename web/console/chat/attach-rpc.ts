// The request half shared by the chat and terminal attach-session APIs: the Connect JSON POST to
// the control plane, and the readers of the answer's binding fields.
import { isObject, isPositiveSafeInteger, type JsonObject } from "./json-values.ts";

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

export interface AttachRpcOptions {
  readonly fetch?: FetchFunction;
  readonly baseUrl?: string;
  /** The page's origin, used when no base is given. */
  readonly pageOrigin?: string;
}

/** The errors a channel raises for the ways a minting call fails. */
export interface AttachRpcErrors {
  network(): Error;
  status(status: number): Error;
  invalidJson(): Error;
}

export type AttachRpcCall = (path: string, body: object, signal: AbortSignal | undefined) => Promise<unknown>;

function isAbort(error: unknown, signal: AbortSignal | undefined): boolean {
  return signal?.aborted === true || (error instanceof Error && error.name === "AbortError");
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

/** A POST of a JSON body to a path under the base; an abort passes through untouched. */
export function attachRpcCaller(options: AttachRpcOptions, errors: AttachRpcErrors): AttachRpcCall {
  const send: FetchFunction = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
  return async (path, body, signal) => {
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
      throw errors.network();
    }
    if (!response.ok) {
      response.body?.cancel().catch(() => {});
      throw errors.status(response.status);
    }
    let text: string;
    try {
      text = await response.text();
    } catch (error) {
      if (isAbort(error, signal)) throw error;
      throw errors.network();
    }
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw errors.invalidJson();
    }
  };
}

/** A binding field from the answer, else from its `binding`; camelCase before snake_case. */
export function bindingField(source: JsonObject, camel: string, snake: string): unknown {
  const binding = isObject(source.binding) ? source.binding : {};
  for (const candidate of [source[camel], source[snake], binding[camel], binding[snake]]) {
    if (typeof candidate === "string" ? candidate !== "" : candidate !== undefined && candidate !== null) return candidate;
  }
  return undefined;
}

export function bindingText(source: JsonObject, camel: string, snake: string): string | undefined {
  const value = bindingField(source, camel, snake);
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** An assignment generation: a positive safe integer, or a decimal text of one in the given form. */
export function generationOf(value: unknown, digits: RegExp = /^\d+$/): number | undefined {
  if (isPositiveSafeInteger(value)) return value;
  if (typeof value === "string" && digits.test(value)) {
    const parsed = Number(value);
    if (isPositiveSafeInteger(parsed)) return parsed;
  }
  return undefined;
}

/** The route an answer names: the first present key of the answer, then of its binding. */
export function attachRouteOf(response: JsonObject): unknown {
  const binding = isObject(response.binding) ? response.binding : {};
  for (const source of [response, binding]) {
    for (const key of ["attachRoute", "attach_route", "routeKind", "route_kind"]) {
      if (source[key] !== undefined && source[key] !== null) return source[key];
    }
  }
  return undefined;
}
