import { describe, expect, it, vi } from "vitest";

import type { StorageArea, StorageEvents } from "./browser-store.ts";
import { PinnedSessions, PINNED_SESSIONS_KEY } from "./pinned-sessions.ts";
import { readSidebarCollapsed, readSidebarWidth, storeSidebarCollapsed, storeSidebarWidth } from "./sidebar-geometry.ts";
import {
  createScopeStore,
  createViewPrefsStore,
  DEFAULT_VIEW_PREFS,
  readViewPrefs,
  SESSION_VIEW_KEY,
  viewPrefsChanged,
} from "./session-view-prefs.ts";

function memoryStorage(initial: Record<string, string> = {}): StorageArea & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

const failing: StorageArea = {
  getItem: () => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("quota");
  },
  removeItem: () => {
    throw new Error("denied");
  },
};

function storageEvents(): StorageEvents & { fire(key: string | null): void } {
  const listeners = new Set<(event: { key: string | null }) => void>();
  return {
    addEventListener: (_type, listener) => void listeners.add(listener),
    removeEventListener: (_type, listener) => void listeners.delete(listener),
    fire: (key) => listeners.forEach((listener) => listener({ key })),
  };
}

describe("view options", () => {
  it.each<[string, unknown, Partial<typeof DEFAULT_VIEW_PREFS>]>([
    ["not an object", [1, 2], {}],
    ["null", null, {}],
    ["unknown groups dropped, order kept", { groups: ["recent", "bogus", "needs_you"] }, { groups: ["needs_you", "recent"] }],
    ["groups not a list", { groups: "recent" }, {}],
    ["no groups at all", { groups: [] }, { groups: [] }],
    ["a bad sort alone falls back", { sortBy: "size", groupBy: "folder" }, { groupBy: "folder" }],
    ["booleans of the wrong type", { showEmptyGroups: "yes", showPullRequests: false }, { showPullRequests: false }],
  ])("%s", (_, raw, change) => {
    expect(readViewPrefs(raw)).toEqual({ ...DEFAULT_VIEW_PREFS, ...change });
  });

  it("compares groups as sets when telling whether anything differs", () => {
    expect(viewPrefsChanged({ ...DEFAULT_VIEW_PREFS, groups: ["recent", "in_review", "working", "needs_you"] })).toBe(false);
    expect(viewPrefsChanged({ ...DEFAULT_VIEW_PREFS, groups: ["recent"] })).toBe(true);
    expect(viewPrefsChanged({ ...DEFAULT_VIEW_PREFS, showEmptyGroups: true })).toBe(true);
  });

  it("reads unparsable text as the defaults, and follows another window's change", () => {
    const storage = memoryStorage({ [SESSION_VIEW_KEY]: "{not json" });
    const events = storageEvents();
    const store = createViewPrefsStore({ storage, events });
    expect(store.value).toEqual(DEFAULT_VIEW_PREFS);
    const seen = vi.fn();
    store.subscribe(seen);
    storage.data.set(SESSION_VIEW_KEY, JSON.stringify({ sortBy: "name" }));
    events.fire("some-other-key");
    expect(seen).not.toHaveBeenCalled();
    events.fire(SESSION_VIEW_KEY);
    expect(store.value.sortBy).toBe("name");
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['"mine"', "mine"],
    ['"team"', "team"],
    ['"everyone"', "team"],
    ["42", "team"],
    ["garbage", "team"],
  ])("scope %s reads as %s", (stored, scope) => {
    expect(createScopeStore({ storage: memoryStorage({ "mirtolex:session-scope": stored }), events: null }).value).toBe(scope);
  });

  it("keeps working in memory when the storage fails", () => {
    const store = createScopeStore({ storage: failing, events: null });
    expect(store.value).toBe("team");
    store.set("mine");
    expect(store.value).toBe("mine");
  });
});

describe("pins", () => {
  const stored = (pins: unknown) => memoryStorage({ [PINNED_SESSIONS_KEY]: JSON.stringify(pins) });
  const entries = (pins: PinnedSessions) => [...pins.read().values()];

  it.each<[string, unknown, string[]]>([
    ["a list", ["r1"], []],
    ["a text", "r1", []],
    ["members with empty or odd values dropped", { r1: "p1", r2: "", r3: 7, r4: null, r5: { projectId: "" } }, ["r1"]],
    ["both stored forms", { r1: "p1", r2: { projectId: "p2", organizationId: "org_b" } }, ["r1", "r2"]],
  ])("reads %s", (_, raw, runIds) => {
    expect(entries(new PinnedSessions({ storage: stored(raw), events: null })).map((pin) => pin.runId)).toEqual(runIds);
  });

  it("gives plain pins to the first organisation that reads them, and keeps the others' pins apart", () => {
    const storage = stored({ r1: "p1", r2: { projectId: "p2", organizationId: "org_b" } });
    const pins = new PinnedSessions({ storage, events: null });
    expect(pins.pinsOf("org_a").map((pin) => pin.runId)).toEqual(["r1"]);
    pins.adopt("org_a");
    expect(pins.pinsOf("org_b").map((pin) => pin.runId)).toEqual(["r2"]);
    // The adoption was written back: another page instance sees r1 as org_a's.
    const again = new PinnedSessions({ storage, events: null });
    expect(again.pinsOf("org_b").map((pin) => pin.runId)).toEqual(["r2"]);
    expect(again.pinsOf("org_a").map((pin) => pin.runId)).toEqual(["r1"]);
  });

  it("sets, unsets and prunes, notifying on changes only", () => {
    const storage = memoryStorage();
    const pins = new PinnedSessions({ storage, events: null });
    const seen = vi.fn();
    pins.subscribe(seen);
    pins.set({ runId: "r1", projectId: "p1", organizationId: "org_a" }, true);
    pins.set({ runId: "r1", projectId: "p1", organizationId: "org_a" }, true);
    pins.set({ runId: "r2", projectId: "p2", organizationId: "org_a" }, true);
    pins.set({ runId: "r9", projectId: "p9", organizationId: "org_a" }, false);
    expect(seen).toHaveBeenCalledTimes(2);
    pins.prune((pin) => pin.projectId === "p1");
    pins.prune(() => false);
    expect(seen).toHaveBeenCalledTimes(3);
    expect(JSON.parse(storage.data.get(PINNED_SESSIONS_KEY)!)).toEqual({ r2: { projectId: "p2", organizationId: "org_a" } });
    pins.set({ runId: "r2", projectId: "p2", organizationId: "org_a" }, false);
    expect(JSON.parse(storage.data.get(PINNED_SESSIONS_KEY)!)).toEqual({});
  });

  it("re-reads when another window changes the pins, or clears the storage", () => {
    const storage = stored({ r1: "p1" });
    const events = storageEvents();
    const pins = new PinnedSessions({ storage, events });
    const stop = pins.subscribe(() => {});
    storage.data.set(PINNED_SESSIONS_KEY, JSON.stringify({ r2: "p2" }));
    events.fire(PINNED_SESSIONS_KEY);
    expect(entries(pins).map((pin) => pin.runId)).toEqual(["r2"]);
    storage.data.clear();
    events.fire(null);
    expect(entries(pins)).toEqual([]);
    stop();
  });
});

describe("sidebar width and collapse flag", () => {
  it.each<[string | undefined, number]>([
    [undefined, 264],
    ["256", 264],
    ["492", 408],
    ["500", 408],
    ["100", 232],
    ["300.4", 308],
    ['"300"', 264],
    ["null", 264],
    ["{", 264],
  ])("stored %s reads as %i", (stored, width) => {
    expect(readSidebarWidth(memoryStorage(stored === undefined ? {} : { "mirtolex:sidebar-width": stored }))).toBe(width);
  });

  it("stores the width without the gap, and the flag only while collapsed", () => {
    const storage = memoryStorage();
    storeSidebarWidth(storage, 300);
    expect(storage.data.get("mirtolex:sidebar-width")).toBe("292");
    expect(readSidebarWidth(storage)).toBe(300);
    storeSidebarCollapsed(storage, true);
    expect(readSidebarCollapsed(storage)).toBe(true);
    storeSidebarCollapsed(storage, false);
    expect(storage.data.has("mirtolex:sidebar-collapsed")).toBe(false);
    expect(readSidebarCollapsed(memoryStorage({ "mirtolex:sidebar-collapsed": '"true"' }))).toBe(false);
    expect(readSidebarWidth(failing)).toBe(264);
    expect(readSidebarCollapsed(failing)).toBe(false);
  });
});
