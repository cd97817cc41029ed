import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppQueryClient, followSessionForQueries, type SessionSource } from "./app-query-client.ts";
import type { StoredAuthSession } from "../session/auth-session.ts";

function sessionFor(organization: string | null, accessSuffix = ""): StoredAuthSession {
  const claims = organization === null ? {} : { org_id: organization };
  return { accessToken: `h.${Buffer.from(JSON.stringify(claims)).toString("base64url")}.s${accessSuffix}`, issuedAt: 0 };
}

function sessionSource(initial: StoredAuthSession | null) {
  const listeners = new Set<(session: StoredAuthSession | null) => void>();
  const source: SessionSource & { emit(session: StoredAuthSession | null): void } = {
    session: initial,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    emit: (session) => listeners.forEach((listener) => listener(session)),
  };
  return source;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("AppQueryClient", () => {
  it("keeps data fresh for 30 s", async () => {
    const client = createAppQueryClient();
    const load = vi.fn(async () => "projects");
    await client.fetchQuery({ queryKey: ["projects"], queryFn: load });
    await vi.advanceTimersByTimeAsync(29_999);
    await client.fetchQuery({ queryKey: ["projects"], queryFn: load });
    expect(load).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await client.fetchQuery({ queryKey: ["projects"], queryFn: load });
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("retries a failed query once", async () => {
    const client = createAppQueryClient();
    const load = vi.fn(async () => Promise.reject(new Error("unavailable")));
    const observed = client.prefetchQuery({ queryKey: ["runs"], queryFn: load });
    await vi.advanceTimersByTimeAsync(60_000);
    await observed;
    expect(load).toHaveBeenCalledTimes(2);
    expect(client.getQueryState(["runs"])?.status).toBe("error");
  });
});

describe("followSessionForQueries", () => {
  it.each([
    { name: "a refresh in the same organisation keeps the data", next: sessionFor("org_a", "2"), kept: true },
    { name: "another organisation resets the queries", next: sessionFor("org_b"), kept: false },
    { name: "losing the organisation resets the queries", next: sessionFor(null), kept: false },
    { name: "sign-out clears the cache", next: null, kept: false },
  ])("$name", async ({ next, kept }) => {
    const client = createAppQueryClient();
    const tokens = sessionSource(sessionFor("org_a"));
    const stop = followSessionForQueries(client, tokens);
    client.setQueryData(["projects"], ["p1"]);
    tokens.emit(next);
    await vi.advanceTimersByTimeAsync(0);
    expect(client.getQueryData(["projects"])).toEqual(kept ? ["p1"] : undefined);
    expect(client.getQueryCache().getAll()).toHaveLength(next === null ? 0 : 1);
    stop();
  });

  it("compares against the organisation of the last notification", async () => {
    const client = createAppQueryClient();
    const tokens = sessionSource(sessionFor("org_a"));
    followSessionForQueries(client, tokens);
    tokens.emit(sessionFor("org_b"));
    client.setQueryData(["projects"], ["p2"]);
    tokens.emit(sessionFor("org_b", "2"));
    expect(client.getQueryData(["projects"])).toEqual(["p2"]);
  });
});
