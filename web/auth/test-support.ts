// Stand-ins for the shell's side of sign-in, shared by the sign-in tests.

import {
  type CommandInvoker,
  createAppQueryClient,
  type DashboardApiClient,
  SESSION_SECRET_KEY,
  type SessionRefresherPort,
  SessionSecretStorage,
  SessionTokenStore,
  type StoredAuthSession,
} from "../api/index.ts";
import { AppSession, type DeepLinkSource } from "./app-session.ts";
import { SignInBridge } from "./sign-in-bridge.ts";

/** An access token whose payload carries the organisation claim. */
export function accessToken(name: string, organization?: string): string {
  const payload = btoa(JSON.stringify({ sub: name, ...(organization ? { org_id: organization } : {}) }))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
  return `eyJhbGciOiJub25lIn0.${payload}.${name}`;
}

export function session(name: string, organization?: string): StoredAuthSession {
  return { accessToken: accessToken(name, organization), refreshToken: `refresh-${name}`, issuedAt: 1_700_000_000 };
}

type Body = (args: Record<string, unknown>) => unknown;

/** The shell's command table as far as sign-in uses it, with a secret store in memory. */
export class FakeShell {
  readonly secrets = new Map<string, string>();
  readonly calls: Array<{ name: string; args: Record<string, unknown> }> = [];
  readonly failures = new Map<string, string[]>();
  readonly bodies: Record<string, Body> = {
    auth_begin: () => null,
    auth_complete: (args) => session(`from-${String(args.code)}`),
    secret_get: (args) => this.secrets.get(String(args.key)) ?? null,
    secret_set: (args) => {
      this.secrets.set(String(args.key), String(args.value));
      return null;
    },
    secret_delete: (args) => {
      this.secrets.delete(String(args.key));
      return null;
    },
  };

  /** The next call of `name` rejects with `sentence`, as the bridge rejects: with a text. */
  failNext(name: string, sentence: string): void {
    this.failures.set(name, [...(this.failures.get(name) ?? []), sentence]);
  }

  storeSession(stored: StoredAuthSession): void {
    this.secrets.set(SESSION_SECRET_KEY, JSON.stringify(stored));
  }

  storedSession(): StoredAuthSession | null {
    const text = this.secrets.get(SESSION_SECRET_KEY);
    return text === undefined ? null : (JSON.parse(text) as StoredAuthSession);
  }

  callsOf(name: string): Array<Record<string, unknown>> {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  readonly invoke: CommandInvoker = async (name, args = {}) => {
    this.calls.push({ name, args });
    const failure = this.failures.get(name)?.shift();
    if (failure !== undefined) throw failure;
    const body = this.bodies[name];
    if (!body) throw `Unknown command ${name}`;
    return body(args);
  };
}

/** Deep links the test delivers by hand, as the shell's event would. */
export class FakeDeepLinks implements DeepLinkSource {
  listeners = new Set<(urls: readonly unknown[]) => void>();
  launchLinks: readonly unknown[] | null = null;
  listenFailure: unknown = null;
  #gate: Promise<void> = Promise.resolve();

  /** Holds the subscription open until the answered function is called. */
  holdSubscription(): () => void {
    let release!: () => void;
    this.#gate = new Promise((done) => (release = done));
    return release;
  }

  async listen(callback: (urls: readonly unknown[]) => void): Promise<() => void> {
    await this.#gate;
    if (this.listenFailure !== null) throw this.listenFailure;
    this.listeners.add(callback);
    return () => this.listeners.delete(callback);
  }

  async current(): Promise<readonly unknown[] | null> {
    return this.launchLinks;
  }

  deliver(...urls: unknown[]): void {
    for (const listener of [...this.listeners]) listener(urls);
  }
}

export interface SignInRig {
  shell: FakeShell;
  links: FakeDeepLinks;
  tokens: SessionTokenStore;
  bridge: SignInBridge;
  model: AppSession;
  backends: DashboardApiClient[];
}

export function signInRig(
  options: {
    configured?: boolean;
    refresh?: SessionRefresherPort["refresh"];
    stored?: StoredAuthSession;
    /** The backend handed out once signed in, instead of a bare stand-in object. */
    backend?: () => DashboardApiClient;
  } = {},
): SignInRig {
  const shell = new FakeShell();
  if (options.stored) shell.storeSession(options.stored);
  const links = new FakeDeepLinks();
  const tokens = new SessionTokenStore({
    store: new SessionSecretStorage(shell.invoke),
    refresher: options.refresh ? { refresh: options.refresh } : null,
  });
  const bridge = new SignInBridge({ invoke: shell.invoke, tokens, authConfig: { clientId: "client_test" } });
  const backends: DashboardApiClient[] = [];
  const model = new AppSession({
    tokens,
    signIn: bridge,
    deepLinks: links,
    queryClient: createAppQueryClient(),
    createBackend: () => {
      // The model only keeps and hands out the object; its identity is what tests look at.
      const backend = options.backend?.() ?? ({ index: backends.length } as unknown as DashboardApiClient);
      backends.push(backend);
      return backend;
    },
    signInConfigured: options.configured ?? true,
  });
  return { shell, links, tokens, bridge, model, backends };
}

export const callbackLink = (code: string, state = "state-1") =>
  `mirtolex-console://auth/callback?code=${encodeURIComponent(code)}&state=${encodeURIComponent(state)}`;
