/** Codes of a failed terminal attach, from minting to the runtime's own answers. */
export type AttachSessionErrorCode =
  | "authentication_required"
  | "permission_denied"
  | "session_invalid"
  | "request_rejected"
  | "request_failed"
  | "invalid_response"
  | "binding_mismatch"
  | "protocol_error"
  | "authentication_failed"
  | "runtime_error"
  | "transport_unavailable";

export class AttachSessionError extends Error {
  override readonly name = "AttachSessionError";
  constructor(
    readonly code: AttachSessionErrorCode,
    message: string,
  ) {
    super(message);
  }

  /** Only a failed request is worth another try; every other code needs the user. */
  get retried(): boolean {
    return this.code === "request_failed";
  }
}
