import type { DraftStorage } from "../composer-drafts.ts";

/** A local storage in memory that lists its keys, as the draft sweep needs. */
export function draftArea(initial: Record<string, string> = {}): DraftStorage & { readonly items: Map<string, string> } {
  const items = new Map(Object.entries(initial));
  return {
    items,
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  };
}
