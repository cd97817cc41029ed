import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ReconnectWatchdog, type ReconnectWatchdogOptions } from "./reconnect-watchdog.ts";
import { FakeWindow } from "./test-support/fake-window.ts";

interface Harness {
  watchdog: ReconnectWatchdog;
  window: FakeWindow;
  fetches: number[];
  reported: string[];
  reconnects: number[];
  answer: { status: string } | null | Error;
  reconnectAnswer: boolean;
  visible: boolean;
}

function start(overrides: Partial<ReconnectWatchdogOptions> = {}): Harness {
  const window = new FakeWindow();
  const harness = { window, fetches: [], reported: [], reconnects: [], answer: { status: "running" }, reconnectAnswer: true, visible: true } as unknown as Harness;
  harness.watchdog = new ReconnectWatchdog({
    runId: "r1",
    phase: "reconnecting",
    enabled: true,
    reconnect: () => {
      harness.reconnects.push(Date.now());
      return harness.reconnectAnswer;
    },
    fetchStatus: async (runId) => {
      expect(runId).toBe("r1");
      harness.fetches.push(Date.now());
      // The answer is read when it arrives, so a test may set it after the request went out.
      await Promise.resolve();
      const answer = harness.answer;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    onStatus: (status) => harness.reported.push(status),
    events: window,
    isVisible: () => harness.visible,
    ...overrides,
  });
  return harness;
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("ReconnectWatchdog", () => {
  it("stays quiet for the first 10 seconds of reconnecting, then checks every 5 seconds", async () => {
    const h = start();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(h.fetches).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.fetches).toEqual([10_000]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.fetches).toEqual([10_000, 15_000, 20_000, 25_000]);
    expect(h.reported).toEqual(["running", "running", "running", "running"]);
  });

  it("checks at once in the error phase", async () => {
    const h = start({ phase: "error" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetches).toEqual([0]);
  });

  it("reconnects at most once per 15 seconds, counting only reconnects that went out", async () => {
    const h = start({ phase: "error" });
    h.reconnectAnswer = false;
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.reconnects).toEqual([0, 5_000]);
    h.reconnectAnswer = true;
    await vi.advanceTimersByTimeAsync(35_000);
    // Sent at 10 s; the next may go at 25 s or later, and then at 40 s.
    expect(h.reconnects).toEqual([0, 5_000, 10_000, 25_000, 40_000]);
  });

  it.each([
    ["queued", false],
    ["provisioning", false],
    ["running", true],
  ])("reports %s and reconnects only for running (%s)", async (status, reconnects) => {
    const h = start({ phase: "error" });
    h.answer = { status };
    await vi.advanceTimersByTimeAsync(0);
    expect(h.reported).toEqual([status]);
    expect(h.reconnects.length > 0).toBe(reconnects);
  });

  it.each(["cancelled", "succeeded", "failed"])("stops for good once the run is %s", async (status) => {
    const h = start({ phase: "error" });
    h.answer = { status };
    await vi.advanceTimersByTimeAsync(60_000);
    h.window.dispatch("online");
    h.watchdog.setPhase("reconnecting");
    h.watchdog.setPhase("error");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.fetches).toEqual([0]);
    expect(h.reported).toEqual([status]);
    expect(h.reconnects).toEqual([]);
  });

  it("treats failed and empty status reads as no answer and keeps checking", async () => {
    const h = start({ phase: "error" });
    h.answer = new Error("offline");
    await vi.advanceTimersByTimeAsync(0);
    h.answer = null;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.fetches).toEqual([0, 5_000]);
    expect(h.reported).toEqual([]);
    expect(h.reconnects).toEqual([]);
  });

  it("keeps one status request in flight", async () => {
    let release: (value: { status: string }) => void = () => {};
    const h = start({ phase: "error", fetchStatus: () => new Promise((resolve) => (release = resolve)) });
    await vi.advanceTimersByTimeAsync(0);
    h.window.dispatch("online");
    h.window.dispatch("pageshow");
    await vi.advanceTimersByTimeAsync(30_000);
    release({ status: "running" });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.reported).toEqual(["running"]);
    expect(h.reconnects).toEqual([30_000]);
  });

  it("does nothing while the phase is not watched or it is disabled, and restarts the quiet period on each change", async () => {
    const h = start({ phase: "ready" });
    await vi.advanceTimersByTimeAsync(20_000);
    h.watchdog.setPhase("reconnecting");
    await vi.advanceTimersByTimeAsync(6_000);
    h.watchdog.setPhase("connecting");
    h.watchdog.setPhase("reconnecting");
    await vi.advanceTimersByTimeAsync(9_000);
    expect(h.fetches).toEqual([]);
    h.watchdog.setEnabled(false);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.fetches).toEqual([]);
    h.watchdog.setEnabled(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetches).toEqual([55_000]);
  });

  it.each([
    ["pageshow", true, true],
    ["online", true, true],
    ["visibilitychange", true, true],
    ["visibilitychange", false, false],
  ])("a %s event (visible %s) ends the quiet period at once: %s", async (event, visible, checks) => {
    const h = start();
    await vi.advanceTimersByTimeAsync(1_000);
    h.visible = visible;
    h.window.dispatch(event);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetches).toEqual(checks ? [1_000] : []);
  });

  it("a wake event while the channel is fine only moves the quiet period", async () => {
    const h = start({ phase: "ready" });
    await vi.advanceTimersByTimeAsync(1_000);
    h.window.dispatch("online");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetches).toEqual([]);
    h.watchdog.setPhase("reconnecting");
    await vi.advanceTimersByTimeAsync(0);
    expect(h.fetches).toEqual([]);
  });

  it("stops and forgets its listeners when disposed, even with a check in flight", async () => {
    let release: (value: { status: string }) => void = () => {};
    const h = start({ phase: "error", fetchStatus: () => new Promise((resolve) => (release = resolve)) });
    await vi.advanceTimersByTimeAsync(0);
    h.watchdog.dispose();
    release({ status: "running" });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.reported).toEqual([]);
    expect(h.reconnects).toEqual([]);
    expect(h.window.listenerCount()).toBe(0);
  });
});
