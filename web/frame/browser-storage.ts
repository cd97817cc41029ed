// Browser storage that may be missing, full or refusing: reads answer null, writes are skipped.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The page's local storage, looked up on each call; every failure is swallowed. */
export function tolerantStorage(source: () => KeyValueStorage | undefined = () => globalThis.localStorage): KeyValueStorage {
  return {
    getItem(key) {
      try {
        return source()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        source()?.setItem(key, value);
      } catch {
        // Full or refused: the value lives for this page only.
      }
    },
  };
}

/** The stored JSON under `key`, or undefined when absent or unreadable. */
export function readStoredJson(storage: KeyValueStorage, key: string): unknown {
  const text = storage.getItem(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A storage that lives for this page only. */
export function memoryStorage(): KeyValueStorage {
  const items = new Map<string, string>();
  return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) };
}
