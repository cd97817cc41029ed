import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DelayedVisibility } from "./delayed-visibility";
import { browserTimers } from "./timers";

describe("DelayedVisibility", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Each step: [time the flag changes, new flag]; the result lists [time, visible] changes.
  it.each<[string, [number, boolean][], [number, boolean][]]>([
    ["on and off within 150 ms never shows", [[0, true], [149, false]], []],
    ["shown at 150 ms stays 400 ms", [[0, true], [200, false]], [[150, true], [550, false]]],
    ["a long flag hides at once when turned off", [[0, true], [1000, false]], [[150, true], [1000, false]]],
    ["turned back on before the minimum stays shown", [[0, true], [200, false], [300, true], [2000, false]], [[150, true], [2000, false]]],
  ])("%s", (_, steps, expected) => {
    const changes: [number, boolean][] = [];
    const start = Date.now();
    const visibility = new DelayedVisibility(browserTimers, (visible) => changes.push([Date.now() - start, visible]));
    for (const [at, flag] of steps) {
      vi.advanceTimersByTime(at - (Date.now() - start));
      visibility.update(flag);
    }
    vi.advanceTimersByTime(5000);
    expect(changes).toEqual(expected);
  });
});
