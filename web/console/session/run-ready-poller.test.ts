import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { pollDelay, RunReadyPoller, type PolledRunStatus, type RunReadyPollerOptions } from "./run-ready-poller.ts";

beforeEach(() => void vi.useFakeTimers({ now: 0 }));
afterEach(() => void vi.useRealTimers());

function poll(answers: (PolledRunStatus | null | Error)[], overrides: Partial<RunReadyPollerOptions> = {}) {
  const calls: number[] = [];
  const poller = new RunReadyPoller({
    runId: "r1",
    initialStatus: "queued",
    enabled: true,
    fetchStatus: async () => {
      calls.push(Date.now());
      const answer = answers.length > 1 ? answers.shift() : answers[0];
      if (answer instanceof Error) throw answer;
      return answer;
    },
    ...overrides,
  });
  return { poller, calls };
}

describe("RunReadyPoller", () => {
  it("spaces its polls 0, 250, 375, 563, 844, 1266 and then 1500 ms apart", async () => {
    expect([1, 2, 3, 4, 5, 6, 7].map(pollDelay)).toEqual([250, 375, 563, 844, 1_266, 1_500, 1_500]);
    const { calls } = poll([{ status: "provisioning" }]);
    await vi.advanceTimersByTimeAsync(250 + 375 + 563 + 844 + 1_266 + 1_500 + 1_500);
    const gaps = calls.map((at, index) => at - (calls[index - 1] ?? 0));
    expect(gaps).toEqual([0, 250, 375, 563, 844, 1_266, 1_500, 1_500]);
  });

  it.each([
    [undefined, true],
    [null, true],
    ["running", true],
    ["paused", true],
    ["cancelled", true],
    ["succeeded", true],
    ["failed", true],
    ["queued", false],
    ["provisioning", false],
    ["unspecified", false],
  ])("with initial status %s is open from the start: %s", async (initialStatus, open) => {
    const { poller, calls } = poll([{ status: "queued" }], { initialStatus });
    expect(poller.state.open).toBe(open);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.length).toBe(open ? 0 : 1);
    poller.dispose();
  });

  it("opens at once without polling when disabled", () => {
    const { poller, calls } = poll([{ status: "queued" }], { enabled: false });
    expect(poller.state).toMatchObject({ open: true, timedOut: false });
    expect(calls).toEqual([]);
  });

  it("keeps each answer's detail and opens on an attachable status", async () => {
    const changes: unknown[] = [];
    const { poller, calls } = poll(
      [new Error("down"), null, { status: "provisioning", bootDetail: "Pulling image" }, { status: "running", failureReason: "" }],
      { onChange: (state) => changes.push(state) },
    );
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls.length).toBe(4);
    expect(changes).toEqual([
      { open: false, status: "provisioning", bootDetail: "Pulling image", failureReason: "", timedOut: false },
      { open: true, status: "running", bootDetail: "", failureReason: "", timedOut: false },
    ]);
    expect(poller.state.open).toBe(true);
  });

  it("gives up after five minutes and opens timed out, even while a request hangs", async () => {
    const { poller } = poll([], { fetchStatus: () => new Promise(() => {}) });
    await vi.advanceTimersByTimeAsync(299_999);
    expect(poller.state.open).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(poller.state).toMatchObject({ open: true, timedOut: true });
  });

  it("stops polling when disposed", async () => {
    const { poller, calls } = poll([{ status: "queued" }]);
    await vi.advanceTimersByTimeAsync(0);
    poller.dispose();
    await vi.advanceTimersByTimeAsync(400_000);
    expect(calls).toEqual([0]);
    expect(poller.state.open).toBe(false);
  });
});
