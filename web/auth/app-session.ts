// The page's sign-in state, without React: what AppProvider exposes and how it changes.

import type { QueryClient } from "@tanstack/react-query";

import { type DashboardApiClient, followSessionForQueries, type StoredAuthSession } from "../api/index.ts";
import { firstDeepLink } from "./deep-link-router.ts";
import { errorText } from "./error-text.ts";

export type SignInStatus = "loading" | "signedIn" | "signedOut" | "authenticating";

export interface AppSessionSnapshot {
  readonly status: SignInStatus;
  readonly error: string | null;
  readonly session: StoredAuthSession | null;
  readonly backend: DashboardApiClient | null;
  readonly pendingRoute: string | null;
}

export interface SessionTokens {
  readonly session: StoredAuthSession | null;
  load(): Promise<StoredAuthSession | null>;
  subscribe(listener: (session: StoredAuthSession | null) => void): () => void;
}

export interface SignInOperations {
  beginSignIn(): Promise<void>;
  completeSignIn(code: string, state: string, options: { signedIn: boolean }): Promise<unknown>;
  signOut(): Promise<void>;
}

/** The shell's deep links: the new-URL event, and the link that launched the app. */
export interface DeepLinkSource {
  listen(callback: (urls: readonly unknown[]) => void): Promise<() => void>;
  current(): Promise<readonly unknown[] | null>;
}

export interface AppSessionOptions {
  readonly tokens: SessionTokens;
  readonly signIn: SignInOperations;
  readonly deepLinks: DeepLinkSource;
  readonly queryClient: QueryClient;
  readonly createBackend: () => DashboardApiClient;
  readonly signInConfigured: boolean;
}

export const SIGN_IN_NOT_CONFIGURED = "Sign-in is not configured. Set VITE_AUTH_CLIENT_ID.";

const INITIAL: AppSessionSnapshot = Object.freeze({
  status: "loading",
  error: null,
  session: null,
  backend: null,
  pendingRoute: null,
});

export class AppSession {
  readonly #options: AppSessionOptions;
  readonly #listeners = new Set<() => void>();
  #snapshot: AppSessionSnapshot = INITIAL;
  #backendToken: string | null = null;

  constructor(options: AppSessionOptions) {
    this.#options = options;
  }

  get queryClient(): QueryClient {
    return this.#options.queryClient;
  }

  get snapshot(): AppSessionSnapshot {
    return this.#snapshot;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  /** Loads the stored session, then follows the store and the shell's deep links. Answers the stop. */
  start(): () => void {
    let stopped = false;
    const stops: Array<() => void> = [];
    const { tokens } = this.#options;

    const follow = async () => {
      let loaded: StoredAuthSession | null = null;
      let failure: unknown = null;
      try {
        loaded = await tokens.load();
      } catch (error) {
        failure = error ?? new Error();
      }
      if (stopped) return;
      if (failure !== null) this.#update({ error: errorText(failure), status: "signedOut" });
      else this.#onStoredSession(loaded);
      // In the same turn as the first state, so no change of the store slips between.
      stops.push(tokens.subscribe((next) => this.#onStoredSession(next)));
      stops.push(followSessionForQueries(this.#options.queryClient, tokens));
      this.#followDeepLinks(() => stopped, stops);
    };
    void follow();

    return () => {
      stopped = true;
      for (const stop of stops.splice(0)) stop();
    };
  }

  signIn = async (): Promise<void> => {
    if (!this.#options.signInConfigured) {
      this.#update({ error: SIGN_IN_NOT_CONFIGURED });
      return;
    }
    this.#update({ error: null, status: "authenticating" });
    try {
      await this.#options.signIn.beginSignIn();
    } catch (failure) {
      this.#update({ error: errorText(failure), status: "signedOut" });
    }
  };

  endSession = async (): Promise<void> => {
    try {
      await this.#options.signIn.signOut();
    } catch (failure) {
      this.#update({ error: errorText(failure) });
    }
  };

  dismissError = (): void => {
    this.#update({ error: null });
  };

  consumePendingRoute = (): void => {
    this.#update({ pendingRoute: null });
  };

  #followDeepLinks(isStopped: () => boolean, stops: Array<() => void>): void {
    const { deepLinks } = this.#options;
    deepLinks.listen((urls) => this.#onDeepLinks(urls)).then(
      (unlisten) => {
        if (isStopped()) {
          unlisten();
          return;
        }
        stops.push(unlisten);
        // A link that launched the app arrived before anything listened; the shell keeps it.
        deepLinks.current().then(
          (urls) => {
            if (!isStopped() && urls) this.#onDeepLinks(urls);
          },
          () => {},
        );
      },
      (failure: unknown) => {
        if (!isStopped()) this.#update({ error: errorText(failure) });
      },
    );
  }

  #onDeepLinks(urls: readonly unknown[]): void {
    if (!Array.isArray(urls)) return;
    const link = firstDeepLink(urls);
    if (!link) return;
    if (link.kind === "route") {
      this.#update({ pendingRoute: link.path });
      return;
    }
    const signedIn = this.#snapshot.status === "signedIn";
    this.#options.signIn.completeSignIn(link.code, link.state, { signedIn }).catch((failure: unknown) => {
      this.#update({ error: errorText(failure), status: "signedOut" });
    });
  }

  #onStoredSession(session: StoredAuthSession | null): void {
    this.#update({ ...this.#withSession(session), status: session ? "signedIn" : "signedOut" });
  }

  /** The session and the backend for it; the backend is made anew only when the token text changes. */
  #withSession(session: StoredAuthSession | null): Pick<AppSessionSnapshot, "session" | "backend"> {
    const token = session?.accessToken ?? null;
    if (token === this.#backendToken) return { session, backend: this.#snapshot.backend };
    this.#backendToken = token;
    return { session, backend: token ? this.#options.createBackend() : null };
  }

  #update(change: Partial<AppSessionSnapshot>): void {
    const current = this.#snapshot;
    const keys = Object.keys(change) as Array<keyof AppSessionSnapshot>;
    if (keys.every((key) => current[key] === change[key])) return;
    this.#snapshot = Object.freeze({ ...current, ...change });
    for (const listener of [...this.#listeners]) listener();
  }
}
