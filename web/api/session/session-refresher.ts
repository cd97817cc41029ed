import { accessTokenOrganization, asStoredAuthSession, type AuthConfig, type StoredAuthSession } from "./auth-session.ts";
import { bridgeInvoker, failureText, type CommandInvoker } from "../transport/command-invoker.ts";
import { RefreshRejectedError } from "./refresh-rejected-error.ts";

const NO_REFRESH_TOKEN = "There is no refresh token";
const FIRST_STATUS = /\bstatus (\d{3})(?!\d)/;

/**
 * Whether a refresh failure is the identity service refusing the token. Client errors end the
 * session; a timeout (408), throttling (429), server errors and transport failures do not.
 */
export function isRefreshRefusal(message: string): boolean {
  if (message.includes(NO_REFRESH_TOKEN)) return true;
  const status = FIRST_STATUS.exec(message)?.[1];
  if (status === undefined) return false;
  const code = Number(status);
  return code >= 400 && code <= 499 && code !== 408 && code !== 429;
}

/** Trades the session's refresh token for a new session through the native sign-in. */
export class SessionRefresher {
  readonly #config: AuthConfig;
  readonly #invoke: CommandInvoker;

  constructor(config: AuthConfig, invoke: CommandInvoker = bridgeInvoker) {
    this.#config = config;
    this.#invoke = invoke;
  }

  async refresh(session: StoredAuthSession, organizationId?: string): Promise<StoredAuthSession> {
    const { refreshToken } = session;
    if (!refreshToken) return session;

    const tokenOrganization = accessTokenOrganization(session.accessToken);
    // Each once, first occurrence kept; null asks for no particular organisation.
    const candidates = [...new Set([organizationId ?? tokenOrganization, tokenOrganization, null])];

    for (const organization of candidates) {
      try {
        const answer = await this.#invoke("auth_refresh", {
          config: this.#config,
          refreshToken,
          ...(organization === null ? {} : { organizationId: organization }),
        });
        const refreshed = asStoredAuthSession(answer);
        if (!refreshed) throw new Error("The sign-in service answered without an access token.");
        return refreshed;
      } catch (failure) {
        if (!isRefreshRefusal(failureText(failure))) throw failure;
      }
    }
    throw new RefreshRejectedError();
  }
}
