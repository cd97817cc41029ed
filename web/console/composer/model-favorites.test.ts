import { describe, expect, it, vi } from "vitest";

import { FAVORITES_KEY, ModelFavoritesStore, favoriteKey, parseFavorites } from "./model-favorites.ts";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
  };
}

function storageEvents() {
  const listeners = new Set<(event: { key: string | null }) => void>();
  return {
    listeners,
    addEventListener: (_: "storage", listener: (event: { key: string | null }) => void) => void listeners.add(listener),
    removeEventListener: (_: "storage", listener: (event: { key: string | null }) => void) => void listeners.delete(listener),
    fire: (key: string | null) => listeners.forEach((listener) => listener({ key })),
  };
}

describe("parseFavorites", () => {
  it.each([
    ['["codex:gpt-5","codex:gpt-5","bad"]', ["codex:gpt-5"]],
    ['{"codex:gpt-5":true}', []],
    ["not json", []],
    ['[1, null, "a:b", ["c:d"]]', ["a:b"]],
    [null, []],
  ])("%j reads %j", (raw, list) => {
    expect(parseFavorites(raw)).toEqual(list);
  });
});

describe("the favourites store", () => {
  it("keeps one list per stored text and follows other windows", () => {
    const storage = memoryStorage({ [FAVORITES_KEY]: '["codex:gpt-5"]' });
    const events = storageEvents();
    const store = new ModelFavoritesStore({ storage, events });
    const first = store.list();
    expect(store.list()).toBe(first);

    const seen = vi.fn();
    const stop = store.subscribe(seen);
    store.toggle(favoriteKey("claude-code", "opus"));
    expect(store.list()).toEqual(["codex:gpt-5", "claude-code:opus"]);
    expect(storage.items.get(FAVORITES_KEY)).toBe('["codex:gpt-5","claude-code:opus"]');
    store.toggle("codex:gpt-5");
    expect(store.list()).toEqual(["claude-code:opus"]);
    expect(seen).toHaveBeenCalledTimes(2);

    // Another window writes: only its event makes the store read again.
    storage.items.set(FAVORITES_KEY, '["kiro:auto"]');
    expect(store.list()).toEqual(["claude-code:opus"]);
    events.fire("unrelated");
    expect(store.list()).toEqual(["claude-code:opus"]);
    events.fire(FAVORITES_KEY);
    expect(store.list()).toEqual(["kiro:auto"]);
    expect(seen).toHaveBeenCalledTimes(3);

    stop();
    expect(events.listeners.size).toBe(0);
    // Unheard changes count once nobody follows the key.
    store.toggle("codex:gpt-5");
    storage.items.set(FAVORITES_KEY, '["zorvo:auto"]');
    expect(store.list()).toEqual(["kiro:auto", "codex:gpt-5"]);
    store.subscribe(() => undefined)();
    expect(store.list()).toEqual(["zorvo:auto"]);
  });

  it("keeps working when storage throws", () => {
    const failing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => undefined,
    };
    const store = new ModelFavoritesStore({ storage: failing, events: null });
    expect(store.list()).toEqual([]);
    store.toggle("codex:gpt-5");
    expect(store.list()).toEqual(["codex:gpt-5"]);
  });
});
