// Starts and completes the native sign-in, switches organisation and signs out.

import {
  accessTokenOrganization,
  asStoredAuthSession,
  type AuthConfig,
  type CommandInvoker,
  type RefreshOutcome,
  type StoredAuthSession,
} from "../api/index.ts";

/** What the bridge needs of the token store. */
export interface SignInTokens {
  readonly session: StoredAuthSession | null;
  save(session: StoredAuthSession): Promise<boolean>;
  clear(): Promise<void>;
  refreshNow(organizationId?: string): Promise<RefreshOutcome>;
}

export interface SignInBridgeOptions {
  readonly invoke: CommandInvoker;
  readonly tokens: SignInTokens;
  readonly authConfig: AuthConfig;
}

export interface CompleteSignInOptions {
  /** Whether the page shows a signed-in user. A session held only in memory (its save failed) does not count. */
  readonly signedIn: boolean;
}

export const SWITCH_ORGANIZATION_FAILED = "Couldn't switch organization.";
const NO_SESSION_IN_ANSWER = "The sign-in answer carried no session.";

export class SignInBridge {
  readonly #invoke: CommandInvoker;
  readonly #tokens: SignInTokens;
  readonly #authConfig: AuthConfig;
  // True from beginSignIn until the next callback is handled: only a callback this page asked for counts.
  #pending = false;

  constructor(options: SignInBridgeOptions) {
    this.#invoke = options.invoke;
    this.#tokens = options.tokens;
    this.#authConfig = options.authConfig;
  }

  get pending(): boolean {
    return this.#pending;
  }

  async beginSignIn(): Promise<void> {
    this.#pending = true;
    try {
      await this.#invoke("auth_begin", { config: this.#authConfig });
    } catch (failure) {
      this.#pending = false;
      throw failure;
    }
  }

  /** Answers the new session, or null when the callback is not acted upon. */
  async completeSignIn(code: string, state: string, options: CompleteSignInOptions): Promise<StoredAuthSession | null> {
    if (!this.#pending) return null;
    this.#pending = false;
    if (options.signedIn && this.#tokens.session) return null;
    const answer = asStoredAuthSession(await this.#invoke("auth_complete", { code, callbackState: state }));
    if (!answer) throw new Error(NO_SESSION_IN_ANSWER);
    await this.#tokens.save(answer);
    return answer;
  }

  async switchOrganization(organizationId: string): Promise<void> {
    const outcome = await this.#tokens.refreshNow(organizationId);
    if (outcome.kind !== "refreshed" || accessTokenOrganization(outcome.session.accessToken) !== organizationId) {
      throw new Error(SWITCH_ORGANIZATION_FAILED);
    }
  }

  signOut(): Promise<void> {
    return this.#tokens.clear();
  }
}
