import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { StoredAuthSession } from "./auth-session.ts";
import { RefreshRejectedError } from "./refresh-rejected-error.ts";
import type { SessionBackingStore } from "./session-secret-storage.ts";
import { SessionTokenStore, type SessionRefresherPort } from "./session-token-store.ts";

const NOW_MS = 1_700_000_000_000;
const NOW_S = NOW_MS / 1000;

const expiring: StoredAuthSession = { accessToken: "old", refreshToken: "r1", issuedAt: NOW_S - 3600, expiresAt: NOW_S + 30 };
const renewed: StoredAuthSession = { accessToken: "new", refreshToken: "r2", issuedAt: NOW_S, expiresAt: NOW_S + 3600 };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

class MemoryStore implements SessionBackingStore {
  writes: Array<StoredAuthSession | null> = [];
  loads = 0;
  failNextWrite = false;
  constructor(public stored: StoredAuthSession | null) {}
  async load() {
    this.loads += 1;
    return this.stored;
  }
  async save(session: StoredAuthSession) {
    this.#maybeFail();
    this.writes.push(session);
    this.stored = session;
  }
  async clear() {
    this.#maybeFail();
    this.writes.push(null);
    this.stored = null;
  }
  #maybeFail() {
    if (this.failNextWrite) {
      this.failNextWrite = false;
      throw new Error("keychain unavailable");
    }
  }
}

function setup(stored: StoredAuthSession | null, refresh?: SessionRefresherPort["refresh"]) {
  const store = new MemoryStore(stored);
  const refresher = refresh ? { refresh: vi.fn(refresh) } : null;
  const tokens = new SessionTokenStore({ store, refresher, now: () => NOW_MS });
  const heard: Array<StoredAuthSession | null> = [];
  tokens.subscribe((session) => heard.push(session));
  const connectivity: string[] = [];
  tokens.subscribeConnectivity((value) => connectivity.push(value));
  return { store, refresher, tokens, heard, connectivity };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("expiry window", () => {
  it.each([
    { name: "exactly now + 60 s", clockMs: 0, expiresAt: NOW_S + 60, refreshes: true },
    { name: "already past", clockMs: 0, expiresAt: NOW_S - 1, refreshes: true },
    { name: "now + 61 s", clockMs: 0, expiresAt: NOW_S + 61, refreshes: false },
    { name: "now + 60 s, a millisecond early", clockMs: -1, expiresAt: NOW_S + 60, refreshes: false },
    { name: "now + 61 s, a millisecond late", clockMs: 1, expiresAt: NOW_S + 61, refreshes: false },
    { name: "no expiry", clockMs: 0, expiresAt: undefined, refreshes: false },
  ])("$name: refreshes = $refreshes", async ({ clockMs, expiresAt, refreshes }) => {
    const store = new MemoryStore({ ...expiring, expiresAt });
    const refresher = { refresh: vi.fn(async () => renewed) };
    const tokens = new SessionTokenStore({ store, refresher, now: () => NOW_MS + clockMs });
    expect(await tokens.getAccessToken()).toBe(refreshes ? "new" : "old");
    expect(refresher.refresh).toHaveBeenCalledTimes(refreshes ? 1 : 0);
  });
});

describe("single-flight refresh", () => {
  it("makes one refresh for five requests issued together, and all get the new token", async () => {
    const { tokens, refresher, store, heard } = setup(expiring, async () => renewed);
    const answers = await Promise.all(Array.from({ length: 5 }, () => tokens.getAccessToken()));
    expect(answers).toEqual(["new", "new", "new", "new", "new"]);
    expect(refresher?.refresh).toHaveBeenCalledTimes(1);
    expect(store.loads).toBe(1);
    expect(store.writes).toEqual([renewed]);
    expect(heard).toEqual([renewed]);
  });

  it("lets an organisation switch wait for the running refresh, then start its own", async () => {
    const first = deferred<StoredAuthSession>();
    const switched: StoredAuthSession = { ...renewed, accessToken: "org-b" };
    const calls: Array<string | undefined> = [];
    const { tokens } = setup(expiring, (_session, organization) => {
      calls.push(organization);
      return organization === undefined ? first.promise : Promise.resolve(switched);
    });
    const plain = tokens.refreshNow();
    await vi.advanceTimersByTimeAsync(0);
    const joining = tokens.refreshNow();
    const organizationSwitch = tokens.refreshNow("org_b");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([undefined]);
    first.resolve(renewed);
    expect(await plain).toEqual({ kind: "refreshed", session: renewed });
    expect(await joining).toEqual({ kind: "refreshed", session: renewed });
    expect(await organizationSwitch).toEqual({ kind: "refreshed", session: switched });
    expect(calls).toEqual([undefined, "org_b"]);
    expect(tokens.session).toBe(switched);
  });
});

describe("refresh outcomes", () => {
  it.each([
    {
      name: "a refusal ends the session",
      failure: new RefreshRejectedError(),
      outcome: "rejected",
      token: null,
      session: null,
      writes: [null],
      connectivity: [],
    },
    {
      name: "an unreachable identity service keeps the session",
      failure: new Error("Token refresh failed: status 503."),
      outcome: "offline",
      token: "old",
      session: expiring,
      writes: [],
      connectivity: ["offline"],
    },
  ])("$name", async ({ failure, outcome, token, session, writes, connectivity }) => {
    const run = setup(expiring, async () => Promise.reject(failure));
    expect(await run.tokens.getAccessToken()).toBe(token);
    expect(run.tokens.session).toEqual(session);
    expect(run.store.writes).toEqual(writes);
    expect(run.connectivity).toEqual(connectivity);

    const again = setup(expiring, async () => Promise.reject(failure));
    expect((await again.tokens.refreshNow()).kind).toBe(outcome);
  });

  it.each([
    { name: "no refresh token", session: { ...expiring, refreshToken: undefined }, refresher: true },
    { name: "no refresher", session: expiring, refresher: false },
  ])("$name: clears the session", async ({ session, refresher }) => {
    const run = setup(session, refresher ? async () => renewed : undefined);
    expect(await run.tokens.getAccessToken()).toBeNull();
    expect(run.heard).toEqual([null]);
    expect(run.store.writes).toEqual([null]);
    expect(run.refresher?.refresh ?? vi.fn()).not.toHaveBeenCalled();
  });

  it("answers rejected without a session and leaves the store alone", async () => {
    const run = setup(null, async () => renewed);
    expect(await run.tokens.refreshNow()).toEqual({ kind: "rejected" });
    expect(await run.tokens.refreshNow("org_a")).toEqual({ kind: "rejected" });
    expect(run.store.writes).toEqual([]);
  });

  it("counts a failing save after a refresh as offline", async () => {
    const run = setup(expiring, async () => renewed);
    run.store.failNextWrite = true;
    expect(await run.tokens.refreshNow()).toEqual({ kind: "offline" });
    expect(run.tokens.session).toBe(renewed);
    expect(run.heard).toEqual([]);
    expect(run.tokens.connectivity).toBe("offline");
  });

  it("reports online again after a refresh succeeds", async () => {
    const run = setup(expiring, async () => renewed);
    run.tokens.reportConnectivity("offline");
    await run.tokens.refreshNow();
    expect(run.connectivity).toEqual(["offline", "online"]);
  });
});

describe("refresh time limit", () => {
  it("answers offline at 10 s and adopts the late result when nothing changed since", async () => {
    const slow = deferred<StoredAuthSession>();
    const run = setup(expiring, () => slow.promise);
    const token = run.tokens.getAccessToken();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await token).toBe("old");
    expect(run.tokens.connectivity).toBe("offline");

    // A request meanwhile must not spend the same refresh token a second time.
    const meanwhile = run.tokens.getAccessToken();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(run.refresher?.refresh).toHaveBeenCalledTimes(1);

    slow.resolve(renewed);
    expect(await meanwhile).toBe("new");
    await vi.advanceTimersByTimeAsync(0);
    expect(run.tokens.session).toBe(renewed);
    expect(run.store.writes).toEqual([renewed]);
    expect(run.heard).toEqual([renewed]);
    expect(run.tokens.connectivity).toBe("online");
  });

  it("adopts a result that arrives after every caller gave up", async () => {
    const slow = deferred<StoredAuthSession>();
    const run = setup(expiring, () => slow.promise);
    const outcome = run.tokens.refreshNow();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await outcome).toEqual({ kind: "offline" });
    slow.resolve(renewed);
    await vi.advanceTimersByTimeAsync(0);
    expect(run.store.writes).toEqual([renewed]);
    expect(run.heard).toEqual([renewed]);
    expect(await run.tokens.getAccessToken()).toBe("new");
    expect(run.refresher?.refresh).toHaveBeenCalledTimes(1);
  });

  it("holds an organisation switch until a late exchange settles, then uses its refresh token", async () => {
    const slow = deferred<StoredAuthSession>();
    const switched: StoredAuthSession = { ...renewed, accessToken: "org-b", refreshToken: "r3" };
    const spent: Array<string | undefined> = [];
    const run = setup(expiring, (session, organization) => {
      spent.push(session.refreshToken);
      return organization === undefined ? slow.promise : Promise.resolve(switched);
    });
    const first = run.tokens.refreshNow();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await first).toEqual({ kind: "offline" });

    const organizationSwitch = run.tokens.refreshNow("org_b");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(spent).toEqual(["r1"]);
    slow.resolve(renewed);
    expect(await organizationSwitch).toEqual({ kind: "refreshed", session: switched });
    expect(spent).toEqual(["r1", "r2"]);
    expect(run.heard).toEqual([renewed, switched]);
  });

  it.each([
    { name: "a sign-out", change: (tokens: SessionTokenStore) => tokens.clear(), session: null },
    { name: "a new sign-in", change: (tokens: SessionTokenStore) => tokens.save(renewed), session: renewed },
  ])("drops a late result after $name", async ({ change, session }) => {
    const late: StoredAuthSession = { ...renewed, accessToken: "late" };
    const slow = deferred<StoredAuthSession>();
    const run = setup(expiring, () => slow.promise);
    const outcome = run.tokens.refreshNow();
    await vi.advanceTimersByTimeAsync(10_000);
    await outcome;
    await change(run.tokens);
    slow.resolve(late);
    await vi.advanceTimersByTimeAsync(0);
    expect(run.tokens.session).toEqual(session);
    expect(run.store.writes).not.toContain(late);
  });

  it("ignores a late refusal", async () => {
    const slow = deferred<StoredAuthSession>();
    const run = setup(expiring, () => slow.promise);
    const outcome = run.tokens.refreshNow();
    await vi.advanceTimersByTimeAsync(10_000);
    await outcome;
    slow.reject(new RefreshRejectedError());
    await vi.advanceTimersByTimeAsync(0);
    expect(run.tokens.session).toBe(expiring);
    expect(run.store.writes).toEqual([]);
  });
});

describe("generations and the write queue", () => {
  it("drops a load that finishes after a save", async () => {
    const slowLoad = deferred<StoredAuthSession | null>();
    const store = new MemoryStore(expiring);
    store.load = () => slowLoad.promise;
    const tokens = new SessionTokenStore({ store });
    const loading = tokens.load();
    await tokens.save(renewed);
    slowLoad.resolve(expiring);
    expect(await loading).toBe(renewed);
    expect(await tokens.load()).toBe(renewed);
  });

  it("notifies only the last of two saves, and writes both in order", async () => {
    const run = setup(null);
    const first = run.tokens.save(expiring);
    const second = run.tokens.save(renewed);
    expect(await first).toBe(false);
    expect(await second).toBe(true);
    expect(run.heard).toEqual([renewed]);
    expect(run.store.writes).toEqual([expiring, renewed]);
  });

  it("gives a failing write to its caller only and runs the next one", async () => {
    const run = setup(null);
    run.store.failNextWrite = true;
    const failing = run.tokens.save(expiring);
    const next = run.tokens.clear();
    await expect(failing).rejects.toThrow("keychain unavailable");
    await next;
    expect(run.store.writes).toEqual([null]);
    expect(run.heard).toEqual([null]);
  });

  it("does not notify on load and rejects a failing load to its caller", async () => {
    const run = setup(expiring);
    expect(await run.tokens.load()).toBe(expiring);
    expect(run.heard).toEqual([]);

    const store = new MemoryStore(null);
    store.load = async () => Promise.reject(new Error("no keyring"));
    const tokens = new SessionTokenStore({ store });
    await expect(tokens.load()).rejects.toThrow("no keyring");
  });
});
