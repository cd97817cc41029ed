import { Code, ConnectError } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { isNotFound, pinnedRunPeriod, retryPinnedRun, sessionListPeriod } from "./session-queries.ts";
import { StreamedQueryRegistry, type StreamSink } from "./streamed-query.ts";
import { WakePoller } from "../session/wake-poller.ts";
import { makeRun } from "./test-fixtures.ts";

describe("session list period", () => {
  const quiet = [makeRun({ id: "a", status: "succeeded" })];
  const working = [...quiet, makeRun({ id: "b", status: "provisioning" })];
  const needsYou = [...quiet, makeRun({ id: "c", status: "running", attentionKind: "acp" })];
  it.each([
    ["mine", "live", quiet, 60_000],
    ["mine", "live", working, 60_000],
    ["team", "live", working, 5_000],
    ["team", "live", quiet, 15_000],
    ["mine", "fallback", working, 5_000],
    ["mine", "connecting", needsYou, 5_000],
    ["mine", null, quiet, 15_000],
    ["team", null, undefined, 15_000],
  ] as const)("scope %s, feed %s → %i", (scope, feed, runs, period) => {
    expect(sessionListPeriod(runs, scope, feed)).toBe(period);
  });
});

describe("pinned runs", () => {
  it.each([
    [new ConnectError("gone", Code.NotFound), true],
    [{ code: 5 }, true],
    [{ code: "not_found" }, true],
    [new Error("Run Not Found"), true],
    [new Error("[not_found] run"), true],
    [new ConnectError("denied", Code.PermissionDenied), false],
    [new Error("network down"), false],
    ["something else", false],
  ])("%o is not-found: %s", (error, notFound) => {
    expect(isNotFound(error)).toBe(notFound);
    expect(retryPinnedRun(0, error)).toBe(!notFound);
    expect(retryPinnedRun(1, error)).toBe(false);
  });

  it.each([
    [undefined, 10_000],
    [{ status: "running" }, 10_000],
    [{ status: "paused" }, 10_000],
    [{ status: "succeeded" }, false],
    [{ status: "failed" }, false],
    [{ status: "cancelled" }, false],
    [null, false],
  ] as const)("refetches %o every %s", (run, period) => {
    expect(pinnedRunPeriod(run)).toBe(period);
  });
});

describe("StreamedQuery", () => {
  function fakeCache() {
    const data = new Map<string, unknown>();
    return { data, setQueryData: (key: readonly unknown[], value: unknown) => void data.set(JSON.stringify(key), value) };
  }
  function fakeOpen() {
    const sinks: Array<StreamSink<number>> = [];
    const stops: number[] = [];
    const open = vi.fn((sink: StreamSink<number>) => {
      const index = sinks.push(sink) - 1;
      return () => stops.push(index);
    });
    return { open, sinks, stops };
  }

  it("shares one stream between two users, hands each snapshot with the previous one, and stops with the last", () => {
    const cache = fakeCache();
    const registry = new StreamedQueryRegistry(cache);
    const first = fakeOpen();
    const second = fakeOpen();
    const seenA = vi.fn();
    const seenB = vi.fn();
    const leaveA = registry.join(["inbox"], { open: first.open, onSnapshot: seenA });
    const leaveB = registry.join(["inbox"], { open: second.open, onSnapshot: seenB });
    expect(first.open).toHaveBeenCalledTimes(1);
    expect(second.open).not.toHaveBeenCalled();

    const feedChanges = vi.fn();
    registry.subscribe(feedChanges);
    first.sinks[0]!.status("live");
    first.sinks[0]!.snapshot(1);
    first.sinks[0]!.snapshot(2);
    expect(cache.data.get('["inbox"]')).toBe(2);
    expect(seenB.mock.calls).toEqual([
      [1, undefined],
      [2, 1],
    ]);
    expect(seenA).toHaveBeenCalledTimes(2);
    expect(registry.feedStatus()).toBe("live");
    expect(registry.feedStatus(["inbox"])).toBe("live");
    expect(registry.feedStatus(["other"])).toBeNull();

    leaveA();
    expect(first.stops).toEqual([]);
    // The reopen marker restarts through the earliest remaining user's open.
    registry.reopen(["inbox"], "again");
    expect(first.stops).toEqual([0]);
    expect(second.open).toHaveBeenCalledTimes(1);
    // The stopped stream's late messages count for nothing.
    first.sinks[0]!.status("fallback");
    first.sinks[0]!.snapshot(99);
    expect(registry.feedStatus()).toBe("live");
    expect(cache.data.get('["inbox"]')).toBe(2);

    second.sinks[0]!.status("fallback");
    expect(registry.feedStatus()).toBe("fallback");
    leaveB();
    expect(second.stops).toEqual([0]);
    expect(registry.feedStatus()).toBeNull();
    expect(feedChanges).toHaveBeenCalledTimes(3);
  });

  it("leaves the feed alone when a stream that is not the feed stops", () => {
    const registry = new StreamedQueryRegistry(fakeCache());
    const a = fakeOpen();
    const b = fakeOpen();
    const leaveA = registry.join(["a"], { open: a.open });
    const leaveB = registry.join(["b"], { open: b.open });
    a.sinks[0]!.status("connecting");
    b.sinks[0]!.status("live");
    leaveA();
    expect(registry.feed).toEqual({ key: '["b"]', status: "live" });
    leaveB();
    expect(registry.feed).toBeNull();
    // Leaving twice changes nothing.
    leaveB();
  });

  it("does not restart for the same marker", () => {
    const registry = new StreamedQueryRegistry(fakeCache());
    const a = fakeOpen();
    registry.join(["a"], { open: a.open, reopenMarker: 1 });
    registry.reopen(["a"], 1);
    expect(a.open).toHaveBeenCalledTimes(1);
  });
});

describe("WakePoller", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["wakes at once", [{ status: "ok" }], { status: "done" }, 1],
    ["waits while the sandbox goes to sleep", [{ status: "stopping" }, { status: "stopping" }, { status: "ok" }], { status: "done" }, 3],
    ["passes on an error", [{ status: "stopping" }, { status: "error", error: "No sandbox." }], { status: "failed", error: "No sandbox." }, 2],
  ] as const)("%s", async (_, answers, result, calls) => {
    const wake = vi.fn();
    for (const answer of answers) wake.mockResolvedValueOnce(answer);
    const done = WakePoller(wake);
    await vi.runAllTimersAsync();
    await expect(done).resolves.toEqual(result);
    expect(wake).toHaveBeenCalledTimes(calls);
  });

  it("gives up after 180 seconds, 3 seconds apart, and counts a throw as an error", async () => {
    const wake = vi.fn().mockResolvedValue({ status: "stopping" });
    const done = WakePoller(wake);
    await vi.advanceTimersByTimeAsync(180_000);
    await expect(done).resolves.toEqual({ status: "failed", error: "It is still going to sleep. Open the session to wake it." });
    expect(wake).toHaveBeenCalledTimes(60);
    const thrown = WakePoller(vi.fn().mockRejectedValue(new Error("boom")));
    await expect(thrown).resolves.toEqual({ status: "failed", error: "Open the session to wake it." });
  });
});
