import type { StorageArea } from "../../projects/browser-store.ts";

export interface MemoryArea extends StorageArea {
  readonly items: Map<string, string>;
}

export function memoryArea(initial: Record<string, string> = {}): MemoryArea {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}

/** A storage that throws on every read and write, as a refused or full one does. */
export function refusingArea(): StorageArea {
  const refuse = (): never => {
    throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
  };
  return { getItem: refuse, setItem: refuse, removeItem: refuse };
}
