import { asStoredAuthSession, registerSessionSecrets, type StoredAuthSession } from "./auth-session.ts";
import { bridgeInvoker, type CommandInvoker } from "../transport/command-invoker.ts";

export const SESSION_SECRET_KEY = "console.auth.session.v1";

/** Where `SessionTokenStore` keeps its session. */
export interface SessionBackingStore {
  load(): Promise<StoredAuthSession | null>;
  save(session: StoredAuthSession): Promise<void>;
  clear(): Promise<void>;
}

/** The signed-in session in the native secret store. */
export class SessionSecretStorage implements SessionBackingStore {
  readonly #invoke: CommandInvoker;

  constructor(invoke: CommandInvoker = bridgeInvoker) {
    this.#invoke = invoke;
  }

  async load(): Promise<StoredAuthSession | null> {
    const text = await this.#invoke("secret_get", { key: SESSION_SECRET_KEY });
    if (typeof text !== "string" || text === "") return null;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      // A damaged secret can never become a session again.
      await this.#invoke("secret_delete", { key: SESSION_SECRET_KEY });
      return null;
    }
    registerSessionSecrets(parsed);
    return asStoredAuthSession(parsed);
  }

  async save(session: StoredAuthSession): Promise<void> {
    registerSessionSecrets(session);
    await this.#invoke("secret_set", { key: SESSION_SECRET_KEY, value: JSON.stringify(session) });
  }

  async clear(): Promise<void> {
    await this.#invoke("secret_delete", { key: SESSION_SECRET_KEY });
  }
}
