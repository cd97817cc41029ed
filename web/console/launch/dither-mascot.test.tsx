import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { DitherMascot } from "./DitherMascot.tsx";
import { bobOffset, ditheredAlpha, eyesClosed, gridSize, mascotFrame } from "./dither-mascot.ts";

describe("mascot frames", () => {
  it.each([
    [30, 30, { columns: 30, rows: 30 }],
    [90, 45, { columns: 60, rows: 30 }],
    [400, 200, { columns: 160, rows: 80 }],
    [2000, 1000, { columns: 360, rows: 200 }],
    [2, 2, { columns: 4, rows: 4 }],
  ])("a %i × %i px element draws a grid of %j", (width, height, grid) => {
    expect(gridSize(width, height)).toEqual(grid);
  });

  it("dithers only wide grids, against the 4 × 4 Bayer matrix", () => {
    expect(ditheredAlpha(0.4, 0, 0, false)).toBe(0.4);
    expect(ditheredAlpha(0.4, 0, 0, true)).toBeCloseTo(0.35 + 0.65 * 0.4);
    expect(ditheredAlpha(0.4, 1, 0, true)).toBeCloseTo(0.04);
  });

  it("bobs, blinks and sleeps by mood", () => {
    expect(bobOffset("idle", 0)).toBe(0);
    expect(bobOffset("celebrate", 0.5)).toBeLessThanOrEqual(0);
    expect(eyesClosed("asleep", 2)).toBe(true);
    expect(eyesClosed("idle", 4.3 - 0.7 + 0.1)).toBe(true);
    expect(eyesClosed("idle", 1)).toBe(false);
  });

  it("fills every cell with an alpha in [0, 1]", () => {
    const alpha = new Float32Array(64 * 32);
    const tone = new Uint8Array(64 * 32);
    mascotFrame("pilot", "waiting", 1.1, 64, 32, alpha, tone);
    expect(alpha.every((value) => value >= 0 && value <= 1)).toBe(true);
    expect(alpha.some((value) => value > 0.3)).toBe(true);
  });
});

describe("the mascot's animation", () => {
  let frames: FrameRequestCallback[];
  let intersect: ((entries: { isIntersecting: boolean }[]) => void) | null;
  let hidden: boolean;
  let reduced: boolean;
  let now: number;

  beforeEach(() => {
    frames = [];
    intersect = null;
    hidden = false;
    reduced = false;
    now = 0;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => {
      frames = [];
    });
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: (entries: { isIntersecting: boolean }[]) => void) {
          intersect = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduced && query.includes("reduce"), media: query, addEventListener() {}, removeEventListener() {} }));
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** Runs the pending animation frames for a second at 60 Hz. */
  function runOneSecond() {
    for (let step = 0; step < 60; step += 1) {
      now += 1000 / 60;
      const pending = frames;
      frames = [];
      for (const callback of pending) callback(now);
    }
  }

  function mount() {
    const drawn: number[] = [];
    const view = render(<DitherMascot scene="pilot" mood="working" onFrame={(t) => drawn.push(t)} />);
    return { drawn, view };
  }

  it("draws at most 24 frames a second while on screen and visible", () => {
    const { drawn, view } = mount();
    act(() => intersect!([{ isIntersecting: true }]));
    runOneSecond();
    expect(drawn.length).toBeGreaterThanOrEqual(20);
    expect(drawn.length).toBeLessThanOrEqual(24);
    expect(view.container.querySelector("canvas")!.getAttribute("data-mascot-mood")).toBe("working");
  });

  it("draws nothing off screen or while the document is hidden", () => {
    const { drawn } = mount();
    runOneSecond();
    expect(drawn).toEqual([]);
    hidden = true;
    act(() => intersect!([{ isIntersecting: true }]));
    runOneSecond();
    expect(drawn).toEqual([]);
    hidden = false;
    act(() => document.dispatchEvent(new Event("visibilitychange")));
    runOneSecond();
    expect(drawn.length).toBeGreaterThan(0);
    act(() => intersect!([{ isIntersecting: false }]));
    const before = drawn.length;
    runOneSecond();
    expect(drawn.length).toBe(before);
  });

  it("shows exactly one still frame under reduced motion", () => {
    reduced = true;
    const { drawn } = mount();
    act(() => intersect?.([{ isIntersecting: true }]));
    runOneSecond();
    expect(drawn).toEqual([1.1]);
  });
});
