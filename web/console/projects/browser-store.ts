// A value kept in browser storage and in memory: read once, written back on every change, and
// read again when another window changes the key. Every access tolerates a missing or failing
// storage.

export interface StorageArea {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface StorageEvents {
  addEventListener(type: "storage", listener: (event: { key: string | null }) => void): void;
  removeEventListener(type: "storage", listener: (event: { key: string | null }) => void): void;
}

export function pageStorage(): StorageArea | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(storage: StorageArea | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(storage: StorageArea | null, key: string, value: string | null): void {
  try {
    if (value === null) storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // A full or refused storage keeps the value in memory only.
  }
}

/** JSON.parse that answers undefined for anything unparsable. */
export function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export interface StoredValueOptions<T> {
  readonly key: string;
  readonly read: (raw: unknown) => T;
  /** null removes the key. */
  readonly write: (value: T) => string | null;
  readonly storage?: StorageArea | null;
  readonly events?: StorageEvents | null;
}

export class StoredValue<T> {
  readonly #options: StoredValueOptions<T>;
  readonly #storage: StorageArea | null;
  readonly #listeners = new Set<() => void>();
  #value: T;
  #following = false;

  constructor(options: StoredValueOptions<T>) {
    this.#options = options;
    this.#storage = options.storage === undefined ? pageStorage() : options.storage;
    this.#value = this.#readNow();
  }

  get value(): T {
    return this.#value;
  }

  set(value: T): void {
    if (value === this.#value) return;
    this.#value = value;
    writeStored(this.#storage, this.#options.key, this.#options.write(value));
    this.#notify();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    this.#follow();
    return () => {
      this.#listeners.delete(listener);
      if (this.#listeners.size === 0) this.#unfollow();
    };
  };

  /** Reads the storage again, as when another window changed it. */
  reload(): void {
    this.#value = this.#readNow();
    this.#notify();
  }

  #readNow(): T {
    return this.#options.read(parseJson(readStored(this.#storage, this.#options.key)));
  }

  #onStorage = (event: { key: string | null }) => {
    // A null key means the whole storage was cleared.
    if (event.key === null || event.key === this.#options.key) this.reload();
  };

  #events(): StorageEvents | null {
    if (this.#options.events !== undefined) return this.#options.events;
    return typeof window === "undefined" ? null : window;
  }

  #follow(): void {
    if (this.#following) return;
    this.#following = true;
    this.#events()?.addEventListener("storage", this.#onStorage);
  }

  #unfollow(): void {
    this.#following = false;
    this.#events()?.removeEventListener("storage", this.#onStorage);
  }

  #notify(): void {
    for (const listener of [...this.#listeners]) listener();
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
