import { describe, expect, it, vi } from "vitest";

import type { KeyValueStorage } from "../browser-storage.ts";
import { TABS_STORAGE_KEY, TabStore } from "./tab-store.ts";

class MemoryStorage implements KeyValueStorage {
  readonly items = new Map<string, string>();
  writes = 0;
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.writes += 1;
    this.items.set(key, value);
  }
}

const refusing = (what: "read" | "write" | "both"): KeyValueStorage => ({
  getItem: () => {
    if (what !== "write") throw new DOMException("denied", "SecurityError");
    return null;
  },
  setItem: () => {
    throw new DOMException("full", "QuotaExceededError");
  },
});

describe("TabStore", () => {
  it("writes the stored form on each change, then tells listeners; a restart finds the same tabs", () => {
    const storage = new MemoryStorage();
    const store = new TabStore({ storage, now: () => 1_700_000_000_000 });
    const heard: string[] = [];
    store.subscribe(() => heard.push(storage.getItem(TABS_STORAGE_KEY) ?? "unwritten"));

    store.visit("/projects/p1/runs/r1/terminal");
    store.open("/projects/p2?agent=a&sandbox=s");
    store.open("/projects/p1");
    store.activate(store.get().tabs[1]!.id);
    store.close(store.get().tabs[2]!.id);
    const writes = storage.writes;
    store.activate(store.get().activeId);
    store.visit("/not-a-place");
    expect(storage.writes).toBe(writes);
    expect(heard).toHaveLength(writes);

    const stored = JSON.parse(storage.getItem(TABS_STORAGE_KEY)!);
    expect(stored).toEqual({
      v: 1,
      tabs: [
        { id: "tab-loyw3v28-1", history: ["/projects/p1/runs/r1"], index: 0 },
        { id: "tab-loyw3v28-2", history: ["/projects/p2?sandbox=s&agent=a"], index: 0 },
      ],
      activeId: "tab-loyw3v28-2",
    });
    expect(Object.keys(stored)).toEqual(["v", "tabs", "activeId"]);
    expect(Object.keys(stored.tabs[0])).toEqual(["id", "history", "index"]);
    expect(heard.at(-1)).toBe(storage.getItem(TABS_STORAGE_KEY));

    const restarted = new TabStore({ storage });
    expect(restarted.get()).toEqual({ ...store.get(), previousId: "", closed: [] });
    expect(restarted.initialEntry()).toBe("/projects/p2?sandbox=s&agent=a");
  });

  it("names tabs by the time in base 36 and a counter from 1", () => {
    let now = 35;
    const store = new TabStore({ storage: new MemoryStorage(), now: () => now });
    store.open("/projects/a");
    now = 36;
    store.open("/projects/b");
    expect(store.get().tabs.map((tab) => tab.id)).toEqual(["tab-z-1", "tab-10-2"]);
  });

  it.each(["read", "write", "both"] as const)("with storage refusing to %s: the empty state, no exception", (what) => {
    const store = new TabStore({ storage: refusing(what) });
    expect(store.initialEntry()).toBe("/projects");
    const listener = vi.fn();
    store.subscribe(listener);
    expect(() => store.open("/projects/p1")).not.toThrow();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.initialEntry()).toBe("/projects/p1");
  });

  it("loads unreadable JSON as the empty state", () => {
    const storage = new MemoryStorage();
    storage.items.set(TABS_STORAGE_KEY, "{not json");
    expect(new TabStore({ storage }).get().tabs).toEqual([]);
  });

  it("answers back and forward for the sidebar, and stops listening on unsubscribe", () => {
    const store = new TabStore({ storage: new MemoryStorage() });
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    store.visit("/projects/p1");
    store.visit("/projects/p1/runs/r1");
    expect([store.canGoBack(), store.canGoForward()]).toEqual([true, false]);
    store.back();
    expect([store.canGoBack(), store.canGoForward()]).toEqual([false, true]);
    stop();
    store.forward();
    expect(listener).toHaveBeenCalledTimes(3);
  });
});
