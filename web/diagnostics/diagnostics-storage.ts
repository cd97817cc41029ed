/** The small storage adapter of diagnostics; every method is asynchronous. */
export interface DiagnosticsStorage {
  /** A read failure gives null. */
  getItem(key: string): Promise<string | null>;
  /** Failures reach the caller. */
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

type StorageLike = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function pageStorage(): StorageLike {
  return globalThis.localStorage;
}

export function createDiagnosticsStorage(storage?: StorageLike): DiagnosticsStorage {
  const target = () => storage ?? pageStorage();
  return {
    getItem: async (key) => {
      try {
        return target().getItem(key);
      } catch {
        return null;
      }
    },
    setItem: async (key, value) => target().setItem(key, value),
    removeItem: async (key) => target().removeItem(key),
  };
}
