import { isSessionExpiring, registerSessionSecrets, type StoredAuthSession } from "./auth-session.ts";
import { RefreshRejectedError } from "./refresh-rejected-error.ts";
import type { SessionBackingStore } from "./session-secret-storage.ts";
import { pageTimers, type Timers } from "../transport/timers.ts";

export type Connectivity = "online" | "offline";

export type RefreshOutcome =
  | { readonly kind: "refreshed"; readonly session: StoredAuthSession }
  | { readonly kind: "rejected" }
  | { readonly kind: "offline" };

export interface SessionRefresherPort {
  refresh(session: StoredAuthSession, organizationId?: string): Promise<StoredAuthSession>;
}

export interface SessionTokenStoreOptions {
  readonly store: SessionBackingStore;
  /** Absent when sign-in is not configured: an expiring session then ends. */
  readonly refresher?: SessionRefresherPort | null;
  readonly refreshTimeoutMs?: number;
  /** Milliseconds since 1970. */
  readonly now?: () => number;
  readonly timers?: Timers;
}

export const DEFAULT_REFRESH_TIMEOUT_MS = 10_000;

const REJECTED: RefreshOutcome = Object.freeze({ kind: "rejected" });
const OFFLINE: RefreshOutcome = Object.freeze({ kind: "offline" });

/** One call of the refresher. It can outlive the time limit of the refresh that started it. */
interface Exchange {
  readonly promise: Promise<StoredAuthSession>;
  /** The generation when it started; its result belongs to that generation only. */
  readonly generation: number;
}

/** The one shared, time-limited refresh that callers join. */
interface Refresh {
  readonly promise: Promise<StoredAuthSession>;
  readonly exchange: Exchange;
}

/**
 * Holds the signed-in session: loads it once, writes it through one queue, and refreshes it
 * with at most one refresh in flight. Every save and clear raises the generation, so results
 * that started earlier change nothing.
 */
export class SessionTokenStore {
  readonly #store: SessionBackingStore;
  readonly #refresher: SessionRefresherPort | null;
  readonly #refreshTimeoutMs: number;
  readonly #now: () => number;
  readonly #timers: Timers;

  #session: StoredAuthSession | null = null;
  #loaded = false;
  #loading: Promise<StoredAuthSession | null> | null = null;
  #refresh: Refresh | null = null;
  #exchange: Exchange | null = null;
  #writes: Promise<void> = Promise.resolve();
  #generation = 0;
  #connectivity: Connectivity = "online";
  readonly #sessionListeners = new Set<(session: StoredAuthSession | null) => void>();
  readonly #connectivityListeners = new Set<(connectivity: Connectivity) => void>();

  constructor(options: SessionTokenStoreOptions) {
    this.#store = options.store;
    this.#refresher = options.refresher ?? null;
    this.#refreshTimeoutMs = options.refreshTimeoutMs ?? DEFAULT_REFRESH_TIMEOUT_MS;
    this.#now = options.now ?? Date.now;
    this.#timers = options.timers ?? pageTimers;
  }

  get session(): StoredAuthSession | null {
    return this.#session;
  }

  get connectivity(): Connectivity {
    return this.#connectivity;
  }

  subscribe(listener: (session: StoredAuthSession | null) => void): () => void {
    this.#sessionListeners.add(listener);
    return () => this.#sessionListeners.delete(listener);
  }

  subscribeConnectivity(listener: (connectivity: Connectivity) => void): () => void {
    this.#connectivityListeners.add(listener);
    return () => this.#connectivityListeners.delete(listener);
  }

  reportConnectivity(connectivity: Connectivity): void {
    if (connectivity === this.#connectivity) return;
    this.#connectivity = connectivity;
    for (const listener of [...this.#connectivityListeners]) listener(connectivity);
  }

  async load(): Promise<StoredAuthSession | null> {
    if (this.#loaded) return this.#session;
    const generation = this.#generation;
    this.#loading ??= this.#store.load().finally(() => {
      this.#loading = null;
    });
    const loaded = await this.#loading;
    registerSessionSecrets(loaded);
    if (!this.#loaded && this.#generation === generation) {
      this.#session = loaded;
      this.#loaded = true;
    }
    return this.#session;
  }

  /** Answers whether the listeners heard of this session (no later save or clear overtook it). */
  async save(session: StoredAuthSession): Promise<boolean> {
    const generation = ++this.#generation;
    registerSessionSecrets(session);
    this.#session = session;
    this.#loaded = true;
    await this.#write(() => this.#store.save(session));
    if (this.#generation !== generation || this.#session !== session) return false;
    this.#notify(session);
    return true;
  }

  async clear(): Promise<void> {
    const generation = ++this.#generation;
    this.#session = null;
    this.#loaded = true;
    this.#refresh = null;
    await this.#write(() => this.#store.clear());
    if (this.#generation === generation) this.#notify(null);
  }

  invalidate(): Promise<void> {
    return this.clear();
  }

  async getAccessToken(): Promise<string | null> {
    const session = await this.load();
    if (!session) return null;
    if (!isSessionExpiring(session, this.#now())) return session.accessToken;
    const outcome = await this.#refreshSession(session);
    switch (outcome.kind) {
      case "refreshed":
        return outcome.session.accessToken;
      case "offline":
        return session.accessToken;
      case "rejected":
        return null;
    }
  }

  async refreshNow(organizationId?: string): Promise<RefreshOutcome> {
    await this.load();
    if (organizationId === undefined) {
      const session = this.#session;
      return session ? this.#refreshSession(session) : REJECTED;
    }
    // A switch of organisation never rides on someone else's refresh: it lets that one and the
    // writes behind it finish, then starts its own.
    for (let pending = this.#pendingRefresh(); pending; pending = this.#pendingRefresh()) {
      await pending.catch(() => {});
      await this.#writes;
    }
    const session = this.#session;
    return session ? this.#refreshSession(session, organizationId, { own: true }) : REJECTED;
  }

  async #refreshSession(
    session: StoredAuthSession,
    organizationId?: string,
    { own = false } = {},
  ): Promise<RefreshOutcome> {
    if (!session.refreshToken || !this.#refresher) {
      await this.clear();
      return REJECTED;
    }
    const generation = this.#generation;
    const refresh = (!own && this.#refresh) || this.#startRefresh(this.#refresher, session, organizationId);
    try {
      const next = await refresh.promise;
      this.reportConnectivity("online");
      if (this.#generation === generation) {
        return (await this.save(next)) ? { kind: "refreshed", session: next } : REJECTED;
      }
      // Another caller of the same refresh saved it already.
      return this.#session === next ? { kind: "refreshed", session: next } : REJECTED;
    } catch (failure) {
      if (failure instanceof RefreshRejectedError) {
        this.reportConnectivity("online");
        if (this.#generation === generation) await this.clear();
        return REJECTED;
      }
      this.reportConnectivity("offline");
      return OFFLINE;
    }
  }

  /** What an organisation switch waits for: the shared refresh, else an exchange still running. */
  #pendingRefresh(): Promise<unknown> | null {
    return this.#refresh?.promise ?? this.#currentExchange()?.promise ?? null;
  }

  #currentExchange(): Exchange | null {
    const exchange = this.#exchange;
    return exchange && exchange.generation === this.#generation ? exchange : null;
  }

  #startRefresh(refresher: SessionRefresherPort, session: StoredAuthSession, organizationId?: string): Refresh {
    // An exchange that outlived an earlier time limit still holds the single-use refresh
    // token; starting another would spend it twice, so wait on that one again.
    const exchange = this.#currentExchange() ?? this.#startExchange(refresher, session, organizationId);
    let timer: unknown;
    const limit = new Promise<never>((_, reject) => {
      if (this.#refreshTimeoutMs > 0) {
        timer = this.#timers.setTimeout(() => reject(new Error("Token refresh timed out.")), this.#refreshTimeoutMs);
      }
    });
    const refresh: Refresh = {
      exchange,
      promise: Promise.race([exchange.promise, limit]).finally(() => {
        this.#timers.clearTimeout(timer);
        if (this.#refresh === refresh) this.#refresh = null;
      }),
    };
    this.#refresh = refresh;
    return refresh;
  }

  #startExchange(refresher: SessionRefresherPort, session: StoredAuthSession, organizationId?: string): Exchange {
    const exchange: Exchange = {
      generation: this.#generation,
      promise: refresher.refresh(session, organizationId),
    };
    this.#exchange = exchange;
    // Registered before any refresh races it, so this runs first and can tell whether a
    // refresh is still waiting for the result.
    exchange.promise.then(
      (next) => {
        if (this.#exchange === exchange) this.#exchange = null;
        this.#adoptLateResult(exchange, next);
      },
      () => {
        if (this.#exchange === exchange) this.#exchange = null;
      },
    );
    return exchange;
  }

  /**
   * A refresh that gave up at its time limit may still complete natively, spending the old
   * refresh token; keeping its result is the only way the session stays usable.
   */
  #adoptLateResult(exchange: Exchange, next: StoredAuthSession): void {
    if (this.#refresh?.exchange === exchange) return;
    if (exchange.generation !== this.#generation) return;
    this.reportConnectivity("online");
    this.save(next).catch(() => {
      // The in-memory session is already the new one; the next write stores it again.
    });
  }

  #write(write: () => Promise<void>): Promise<void> {
    const result = this.#writes.then(write);
    this.#writes = result.catch(() => {});
    return result;
  }

  #notify(session: StoredAuthSession | null): void {
    for (const listener of [...this.#sessionListeners]) listener(session);
  }
}
