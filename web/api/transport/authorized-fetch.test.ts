import { Code, ConnectError } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAuthorizedFetch, type AccessTokens, type FetchFunction } from "./authorized-fetch.ts";
import type { RefreshOutcome } from "../session/session-token-store.ts";

interface Sent {
  url: string;
  authorization: string | null;
  headers: Headers;
  signal: AbortSignal;
}

/** A base fetch that answers statuses from a script and, like the platform's, rejects on abort. */
function scriptedFetch(statuses: number[] = [200]) {
  const sent: Sent[] = [];
  const fetch: FetchFunction = (input, init) => {
    const headers = new Headers(init?.headers);
    const signal = init?.signal as AbortSignal;
    sent.push({ url: String(input instanceof Request ? input.url : input), authorization: headers.get("authorization"), headers, signal });
    const status = statuses[sent.length - 1];
    if (signal.aborted) return Promise.reject(signal.reason);
    if (status === undefined) {
      return new Promise((_, reject) => signal.addEventListener("abort", () => reject(signal.reason)));
    }
    if (status === 0) return Promise.reject(new TypeError("Failed to fetch"));
    return Promise.resolve(new Response(null, { status }));
  };
  return { fetch, sent };
}

function tokenStand(options: { refresh?: RefreshOutcome["kind"] | "none" } = {}) {
  let token: string | null = "t1";
  const connectivity: string[] = [];
  const tokens: AccessTokens & { refreshes: number; invalidated: number } = {
    refreshes: 0,
    invalidated: 0,
    getAccessToken: async () => token,
    reportConnectivity: (value) => connectivity.push(value),
    invalidate: () => {
      tokens.invalidated += 1;
    },
  };
  const refresh = options.refresh ?? "refreshed";
  if (refresh !== "none") {
    tokens.refreshNow = async () => {
      tokens.refreshes += 1;
      if (refresh !== "refreshed") return { kind: refresh };
      token = "t2";
      return { kind: "refreshed", session: { accessToken: "t2", issuedAt: 0 } };
    };
  }
  return { tokens, connectivity, setToken: (value: string | null) => (token = value) };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("bearer token", () => {
  it("keeps the caller's headers and sets the bearer token", async () => {
    const base = scriptedFetch();
    const { tokens } = tokenStand();
    const response = await createAuthorizedFetch({ tokens, fetch: base.fetch })("https://api.test/x", {
      method: "POST",
      headers: { "content-type": "application/json", authorization: "Bearer stale" },
    });
    expect(response.status).toBe(200);
    expect(base.sent[0]?.authorization).toBe("Bearer t1");
    expect(base.sent[0]?.headers.get("content-type")).toBe("application/json");
  });

  it("sends no authorization header without a token, and takes a request object's headers", async () => {
    const base = scriptedFetch();
    const { tokens, setToken } = tokenStand();
    setToken(null);
    await createAuthorizedFetch({ tokens, fetch: base.fetch })(
      new Request("https://api.test/y", { headers: { "x-trace": "1", authorization: "Basic x" } }),
    );
    expect(base.sent[0]?.headers.get("x-trace")).toBe("1");
    expect(base.sent[0]?.authorization).toBe("Basic x");
  });
});

describe("401 answers", () => {
  it.each([
    { name: "refreshed: one replay with the new token", refresh: "refreshed", statuses: [401, 200], status: 200, tokens: ["Bearer t1", "Bearer t2"] },
    { name: "a second 401 is answered as is", refresh: "refreshed", statuses: [401, 401], status: 401, tokens: ["Bearer t1", "Bearer t2"] },
    { name: "offline: no replay", refresh: "offline", statuses: [401], status: 401, tokens: ["Bearer t1"] },
    { name: "rejected: no replay", refresh: "rejected", statuses: [401], status: 401, tokens: ["Bearer t1"] },
  ] as const)("$name", async ({ refresh, statuses, status, tokens: sentTokens }) => {
    const base = scriptedFetch([...statuses]);
    const stand = tokenStand({ refresh });
    const response = await createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch })("https://api.test/z", {
      method: "POST",
      body: '{"a":1}',
    });
    expect(response.status).toBe(status);
    expect(base.sent.map((request) => request.authorization)).toEqual(sentTokens);
    expect(stand.tokens.refreshes).toBe(1);
  });

  it.each([
    { name: "a streamed body", input: "https://api.test/s", init: (): RequestInit => ({ method: "POST", body: new ReadableStream(), duplex: "half" } as RequestInit) },
    { name: "a request object", input: new Request("https://api.test/r", { method: "POST", body: "x" }), init: (): RequestInit | undefined => undefined },
  ])("refreshes once but does not replay $name", async ({ input, init }) => {
    const base = scriptedFetch([401, 200]);
    const stand = tokenStand();
    const response = await createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch })(input, init());
    expect(response.status).toBe(401);
    expect(base.sent).toHaveLength(1);
    expect(stand.tokens.refreshes).toBe(1);
  });

  it("invalidates tokens that cannot refresh", async () => {
    const base = scriptedFetch([401]);
    const stand = tokenStand({ refresh: "none" });
    const response = await createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch })("https://api.test/i");
    expect(response.status).toBe(401);
    expect(stand.tokens.invalidated).toBe(1);
  });
});

describe("time limit", () => {
  it.each([
    { name: "the default", header: undefined, defaultTimeoutMs: undefined, abortsAtMs: 15_000 },
    { name: "connect-timeout-ms", header: "250", defaultTimeoutMs: undefined, abortsAtMs: 250 },
    { name: "connect-timeout-ms 0 uses the default", header: "0", defaultTimeoutMs: undefined, abortsAtMs: 15_000 },
    { name: "a negative header uses the default", header: "-5", defaultTimeoutMs: 2_000, abortsAtMs: 2_000 },
    { name: "a header that is no number uses the default", header: "soon", defaultTimeoutMs: 3_000, abortsAtMs: 3_000 },
    { name: "the header beats a default of 0", header: "40", defaultTimeoutMs: 0, abortsAtMs: 40 },
  ])("$name: aborts at $abortsAtMs ms as a deadline", async ({ header, defaultTimeoutMs, abortsAtMs }) => {
    const base = scriptedFetch([]);
    const stand = tokenStand();
    const request = createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch, defaultTimeoutMs })(
      "https://api.test/t",
      header === undefined ? {} : { headers: { "connect-timeout-ms": header } },
    );
    const settled = request.then(
      () => "answered",
      (error: unknown) => error,
    );
    await vi.advanceTimersByTimeAsync(abortsAtMs - 1);
    expect(base.sent[0]?.signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = await settled;
    expect(error).toBeInstanceOf(ConnectError);
    expect((error as ConnectError).code).toBe(Code.DeadlineExceeded);
    expect(stand.connectivity).toEqual(["offline"]);
  });

  it("never times out with a default of 0 and no header", async () => {
    const base = scriptedFetch([]);
    const stand = tokenStand();
    let settled = false;
    void createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch, defaultTimeoutMs: 0 })("https://api.test/w").finally(
      () => (settled = true),
    );
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(settled).toBe(false);
    expect(base.sent[0]?.signal.aborted).toBe(false);
  });

  it("reports a deadline even when the fetch rejects with an abort error of its own", async () => {
    const stand = tokenStand();
    const fetch: FetchFunction = (_input, init) =>
      new Promise((_, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    const request = createAuthorizedFetch({ tokens: stand.tokens, fetch, defaultTimeoutMs: 100 })("https://api.test/d");
    const settled = request.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(100);
    expect(ConnectError.from(await settled).code).toBe(Code.DeadlineExceeded);
  });
});

describe("connectivity", () => {
  it.each([
    { name: "any response is online", statuses: [503], connectivity: ["online"] },
    { name: "a transport failure is offline", statuses: [0], connectivity: ["offline"] },
  ])("$name", async ({ statuses, connectivity }) => {
    const base = scriptedFetch(statuses);
    const stand = tokenStand();
    await createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch })("https://api.test/c").catch(() => {});
    expect(stand.connectivity).toEqual(connectivity);
  });

  it.each([
    { name: "before sending", abortFirst: true },
    { name: "while waiting", abortFirst: false },
  ])("a caller's own abort $name rejects with its reason and leaves connectivity alone", async ({ abortFirst }) => {
    const base = scriptedFetch([]);
    const stand = tokenStand();
    const caller = new AbortController();
    const reason = new Error("user left");
    if (abortFirst) caller.abort(reason);
    const request = createAuthorizedFetch({ tokens: stand.tokens, fetch: base.fetch })("https://api.test/a", {
      signal: caller.signal,
    });
    const settled = request.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(0);
    if (!abortFirst) caller.abort(reason);
    expect(await settled).toBe(reason);
    expect(stand.connectivity).toEqual([]);
  });
});
