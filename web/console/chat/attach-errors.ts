/** Codes of a failed mint or renewal of an attach credential. */
export type AcpAttachSessionErrorCode =
  | "authentication_required"
  | "permission_denied"
  | "not_found"
  | "session_invalid"
  | "request_rejected"
  | "request_failed"
  | "invalid_response"
  | "binding_mismatch";

// These need the user (sign in, access, a new share): retrying on our own cannot help.
const FATAL_CODES: ReadonlySet<AcpAttachSessionErrorCode> = new Set([
  "authentication_required",
  "permission_denied",
  "not_found",
  "session_invalid",
  "request_rejected",
]);

export class AcpAttachSessionError extends Error {
  override readonly name = "AcpAttachSessionError";
  constructor(
    readonly code: AcpAttachSessionErrorCode,
    message: string,
  ) {
    super(message);
  }

  get fatal(): boolean {
    return FATAL_CODES.has(this.code);
  }
}

export function isFatalAttachError(error: unknown): error is AcpAttachSessionError {
  return error instanceof AcpAttachSessionError && error.fatal;
}

const SHORT_TEXT_LIMIT = 200;
const DETAIL_KEYS = ["message", "error", "detail", "reason"] as const;

function textOf(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function detailOf(data: unknown): string {
  if (typeof data === "string") return data.trim();
  if (typeof data !== "object" || data === null) return "";
  for (const key of DETAIL_KEYS) {
    const text = textOf((data as Record<string, unknown>)[key]);
    if (text) return text;
  }
  return "";
}

/** The full text of a JSON-RPC error: its message, with the data's detail when that adds something. */
export function attachErrorText(error: { readonly message?: unknown; readonly data?: unknown }): string {
  const message = textOf(error.message);
  const detail = detailOf(error.data);
  if (detail && detail !== message) return message ? `${message}: ${detail}` : detail;
  return message || detail;
}

/** The form of an error text that goes into a sentence: one line, at most 200 characters. */
export function shortAttachErrorText(text: string): string {
  const line = (text.split(/\r?\n|\r/, 1)[0] ?? "").trim();
  if (line.length <= SHORT_TEXT_LIMIT) return line;
  return `${line.slice(0, SHORT_TEXT_LIMIT).trim()}…`;
}
