import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ButtonFeedback, resetDelaysOf, type ButtonStatus } from "./button-feedback";
import { browserTimers } from "./timers";

function delay(ms: number, fail = false): Promise<void> {
  return new Promise((resolve, reject) => setTimeout(() => (fail ? reject(new Error("boom")) : resolve()), ms));
}

/** Records each status with the fake time it was entered. */
function harness(resetDelays?: number) {
  const changes: [number, ButtonStatus][] = [];
  const start = Date.now();
  const onError = vi.fn();
  const feedback = new ButtonFeedback({
    timers: browserTimers,
    resetDelays: resetDelaysOf(resetDelays),
    onStatus: (status) => changes.push([Date.now() - start, status]),
    onError,
  });
  return { feedback, changes, onError };
}

describe("ButtonFeedback", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each<[string, () => unknown, [number, ButtonStatus][]]>([
    ["a 100 ms action skips loading", () => delay(100), [[100, "success"], [2100, "idle"]]],
    ["a 200 ms action shows loading 150-550 ms", () => delay(200), [[150, "loading"], [550, "success"], [2550, "idle"]]],
    ["a 1 s action shows loading until it settles", () => delay(1000), [[150, "loading"], [1000, "success"], [3000, "idle"]]],
    ["a rejected action fails", () => delay(50, true), [[50, "error"], [4050, "idle"]]],
    ["a throwing handler fails at once", () => { throw new Error("sync"); }, [[0, "error"], [4000, "idle"]]],
    ["a plain result gives no feedback", () => 42, []],
  ])("%s", async (_, handler, expected) => {
    const { feedback, changes } = harness();
    feedback.click(handler);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(changes).toEqual(expected);
  });

  it("ignores clicks while an action is pending and reports errors once", async () => {
    const { feedback, changes, onError } = harness();
    const handler = vi.fn(() => delay(300, true));
    feedback.click(handler);
    await vi.advanceTimersByTimeAsync(100);
    feedback.click(handler);
    await vi.advanceTimersByTimeAsync(1000);
    expect(handler).toHaveBeenCalledTimes(1);
    expect(onError).toHaveBeenCalledTimes(1);
    expect((feedback.lastError as Error).message).toBe("boom");
    expect(changes.slice(0, 2)).toEqual([[150, "loading"], [550, "error"]]);
  });

  it("keeps an error under the pointer until 600 ms after it leaves", async () => {
    const { feedback, changes } = harness();
    feedback.setHovered(true);
    feedback.click(() => delay(10, true));
    await vi.advanceTimersByTimeAsync(6000);
    expect(feedback.current).toBe("error");
    feedback.setHovered(false);
    await vi.advanceTimersByTimeAsync(599);
    expect(feedback.current).toBe("error");
    await vi.advanceTimersByTimeAsync(1);
    expect(changes).toEqual([[10, "error"], [6600, "idle"]]);
  });

  it("keeps an error while focused, restarting the leave delay when the pointer returns", async () => {
    const { feedback } = harness(1000);
    feedback.setFocused(true);
    feedback.click(() => Promise.reject(new Error("x")));
    await vi.advanceTimersByTimeAsync(2000);
    feedback.setFocused(false);
    await vi.advanceTimersByTimeAsync(300);
    feedback.setHovered(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(feedback.current).toBe("error");
    feedback.setHovered(false);
    await vi.advanceTimersByTimeAsync(600);
    expect(feedback.current).toBe("idle");
  });

  it("a reset cancels timers and ignores the running action", async () => {
    const { feedback, changes } = harness();
    feedback.click(() => delay(500));
    await vi.advanceTimersByTimeAsync(200);
    feedback.reset();
    await vi.advanceTimersByTimeAsync(5000);
    expect(changes).toEqual([[150, "loading"], [200, "idle"]]);
    expect(feedback.isPending).toBe(false);
  });

  it.each([
    [undefined, { success: 2000, error: 4000 }],
    [500, { success: 500, error: 500 }],
    [{ error: 100 }, { success: 2000, error: 100 }],
  ] as const)("reset delays %o are %o", (given, expected) => {
    expect(resetDelaysOf(given)).toEqual(expected);
  });
});
