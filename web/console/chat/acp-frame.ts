import { isNonNegativeSafeInteger, isObject } from "./json-values.ts";

export type JsonRpcId = string | number;

export interface AcpRpcError {
  readonly code: number;
  readonly message: string;
  readonly data?: unknown;
}

export type AcpFrame =
  | { readonly kind: "request"; readonly id: JsonRpcId; readonly method: string; readonly params: unknown; readonly seq?: number }
  | { readonly kind: "notification"; readonly method: string; readonly params: unknown; readonly seq?: number }
  | { readonly kind: "response"; readonly id: JsonRpcId; readonly result?: unknown; readonly error?: AcpRpcError }
  | { readonly kind: "invalid" };

const INVALID: AcpFrame = { kind: "invalid" };

function idOf(value: unknown): JsonRpcId {
  // Numbers and texts keep their JSON type, so an answer carries the id exactly as asked.
  if (typeof value === "number" || typeof value === "string") return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
}

function errorOf(value: unknown): AcpRpcError {
  const source = isObject(value) ? value : {};
  return {
    code: typeof source.code === "number" ? source.code : -1,
    message: typeof source.message === "string" ? source.message : "error",
    ...("data" in source ? { data: source.data } : {}),
  };
}

/** Reads one text message of the chat channel; anything that is not JSON-RPC 2.0 is invalid. */
export function parseAcpFrame(text: string): AcpFrame {
  const trimmed = text.trim();
  if (trimmed === "") return INVALID;
  let value: unknown;
  try {
    value = JSON.parse(trimmed);
  } catch {
    return INVALID;
  }
  if (!isObject(value) || value.jsonrpc !== "2.0") return INVALID;
  const seq = isNonNegativeSafeInteger(value.seq) ? { seq: value.seq } : {};
  const hasId = "id" in value && value.id !== undefined && value.id !== null;
  if (typeof value.method === "string") {
    if (hasId) return { kind: "request", id: idOf(value.id), method: value.method, params: value.params, ...seq };
    if (!("id" in value) || value.id === null) return { kind: "notification", method: value.method, params: value.params, ...seq };
  }
  if (hasId && "error" in value && value.error !== undefined) return { kind: "response", id: idOf(value.id), error: errorOf(value.error) };
  if (hasId && "result" in value) return { kind: "response", id: idOf(value.id), result: value.result };
  return INVALID;
}

/** One outgoing message as text, or undefined when it cannot be serialised. */
export function serializeAcpMessage(message: Record<string, unknown>): string | undefined {
  try {
    return JSON.stringify({ jsonrpc: "2.0", ...message });
  } catch {
    return undefined;
  }
}
