import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { elapsedMs, useElapsedTime } from "./use-elapsed-time";

describe("elapsed time", () => {
  beforeEach(() => vi.useFakeTimers({ now: 10_000 }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it.each([
    [1000, 4000, 9999, 3000],
    [1000, undefined, 2500, 1500],
    [5000, undefined, 2000, 0],
    [5000, 4000, 9000, 0],
  ])("from %d to %o at %d is %d ms", (start, end, now, expected) => {
    expect(elapsedMs(start, end, now)).toBe(expected);
  });

  it("refreshes every second while running and stops when ended", () => {
    const { result, rerender } = renderHook(({ end }: { end?: number }) => useElapsedTime(9_000, end), {
      initialProps: {},
    });
    expect(result.current).toBe(1000);
    act(() => vi.advanceTimersByTime(999));
    expect(result.current).toBe(1000);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe(2000);
    rerender({ end: 9_500 });
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current).toBe(500);
  });
});
