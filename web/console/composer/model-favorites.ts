// The launch page's favourite models, kept in local storage as "<harness>:<model id>" texts.
import { pageStorage, parseJson, readStored, writeStored, type StorageArea, type StorageEvents } from "../projects/browser-store.ts";

export const FAVORITES_KEY = "mirtolex.composer.model-favorites";

export function favoriteKey(harness: string, modelId: string): string {
  return `${harness}:${modelId}`;
}

/** Texts holding ":" only, each once; anything else reads as no favourites. */
export function parseFavorites(raw: string | null): readonly string[] {
  const value = parseJson(raw);
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((entry): entry is string => typeof entry === "string" && entry.includes(":")))];
}

export interface FavoritesStoreOptions {
  readonly storage?: StorageArea | null;
  readonly events?: StorageEvents | null;
}

export class ModelFavoritesStore {
  readonly #storage: StorageArea | null;
  readonly #events: StorageEvents | null;
  readonly #listeners = new Set<() => void>();
  #raw: string | null | undefined;
  #list: readonly string[] = [];
  /** Set by a toggle; wins over storage until another window changes the key. */
  #written: readonly string[] | null = null;

  constructor(options: FavoritesStoreOptions = {}) {
    this.#storage = options.storage === undefined ? pageStorage() : options.storage;
    this.#events = options.events !== undefined ? options.events : typeof window === "undefined" ? null : window;
  }

  /** The same list object for as long as the stored text is unchanged. */
  list = (): readonly string[] => {
    if (this.#written) return this.#written;
    const raw = readStored(this.#storage, FAVORITES_KEY);
    if (raw !== this.#raw) {
      this.#raw = raw;
      this.#list = parseFavorites(raw);
    }
    return this.#list;
  };

  toggle = (key: string): void => {
    const current = this.list();
    const next = current.includes(key) ? current.filter((entry) => entry !== key) : [...current, key];
    this.#written = next;
    writeStored(this.#storage, FAVORITES_KEY, JSON.stringify(next));
    this.#notify();
  };

  subscribe = (listener: () => void): (() => void) => {
    if (this.#listeners.size === 0) this.#events?.addEventListener("storage", this.#onStorage);
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
      if (this.#listeners.size > 0) return;
      this.#events?.removeEventListener("storage", this.#onStorage);
      // Unheard events may have changed the key: read storage again from now on.
      this.#written = null;
    };
  };

  #onStorage = (event: { key: string | null }) => {
    if (event.key !== null && event.key !== FAVORITES_KEY) return;
    this.#written = null;
    this.#notify();
  };

  #notify(): void {
    for (const listener of [...this.#listeners]) listener();
  }
}
