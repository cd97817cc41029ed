/** The identity service refused the refresh: the session is over. */
export class RefreshRejectedError extends Error {
  override readonly name = "RefreshRejectedError";

  constructor(message = "The sign-in session is no longer valid.") {
    super(message);
  }
}
