import { describe, expect, it } from "vitest";

import {
  bayerThreshold,
  ditherAlpha,
  FrameLoop,
  GLASS_BACKDROP,
  gridSize,
  hueToRgb,
  renderFrame,
  SCENE_BACKDROPS,
  SESSION_BACKDROP,
  type DitherLayer,
  type FrameSource,
} from "./dither.ts";

/** A clock and an animation-frame queue the test advances by hand, at 60 Hz. */
function fakeFrames() {
  let now = 0;
  let next = 1;
  const queued = new Map<number, (time: number) => void>();
  const source: FrameSource = {
    now: () => now,
    requestFrame: (callback) => {
      queued.set(next, callback);
      return next++;
    },
    cancelFrame: (handle) => void queued.delete(handle),
  };
  const run = (ms: number) => {
    const end = now + ms;
    while (now + 1_000 / 60 <= end) {
      now += 1_000 / 60;
      const callbacks = [...queued.values()];
      queued.clear();
      for (const callback of callbacks) callback(now);
    }
    now = end;
  };
  return { source, run, pending: () => queued.size };
}

function loopWith(conditions: { still?: boolean; halted?: boolean }, fps = 12) {
  const frames = fakeFrames();
  const state = { still: conditions.still ?? false, halted: conditions.halted ?? false };
  const times: number[] = [];
  const loop = new FrameLoop(fps, 0.5, (t) => times.push(t), { still: () => state.still, halted: () => state.halted }, frames.source);
  return { loop, frames, state, times };
}

describe("frame loop", () => {
  it("draws at most the layer's rate, with time advancing at its speed", () => {
    const { loop, frames, times } = loopWith({});
    loop.redraw();
    frames.run(2_000);
    expect(times.length).toBeGreaterThanOrEqual(23);
    expect(times.length).toBeLessThanOrEqual(25);
    expect(times.at(-1)).toBeCloseTo(1, 1);
  });

  it.each([
    ["still (reduced motion or speed 0)", { still: true }],
    ["halted (hidden, off screen or unfocused)", { halted: true }],
  ])("draws exactly one frame while %s", (_name, conditions) => {
    const { loop, frames, times } = loopWith(conditions);
    loop.redraw();
    frames.run(3_000);
    expect(times).toHaveLength(1);
    expect(frames.pending()).toBe(0);
  });

  it("stops when halted, resumes on update, and redraws once on resize while still", () => {
    const { loop, frames, state, times } = loopWith({});
    loop.redraw();
    frames.run(1_000);
    const before = times.length;
    state.halted = true;
    frames.run(1_000);
    expect(times.length).toBe(before);
    expect(frames.pending()).toBe(0);
    state.halted = false;
    loop.update();
    frames.run(1_000);
    expect(times.length).toBeGreaterThan(before + 10);

    const still = loopWith({ still: true });
    still.loop.redraw();
    still.loop.redraw();
    still.frames.run(1_000);
    expect(still.times).toEqual([0, 0]);
  });

  it("draws layers started at different moments in the same animation frames", () => {
    const frames = fakeFrames();
    const drawnAt: number[][] = [[], []];
    const conditions = { still: () => false, halted: () => false };
    const start = (index: number) => new FrameLoop(12, 0.5, () => drawnAt[index]!.push(frames.source.now()), conditions, frames.source).redraw();
    start(0);
    frames.run(40);
    start(1);
    frames.run(1_000);
    // After its first frame, which it draws at once, the later layer keeps to the earlier one's.
    const [first, second] = drawnAt.map((times) => times.slice(1));
    expect(second!.length).toBeGreaterThanOrEqual(11);
    expect(second!.every((time) => first!.includes(time))).toBe(true);
  });
});

describe("dithering", () => {
  it("uses the 4 x 4 Bayer thresholds and the strong and faint alphas", () => {
    expect([bayerThreshold(0, 0), bayerThreshold(1, 0), bayerThreshold(0, 1), bayerThreshold(7, 7)]).toEqual([0.5 / 16, 8.5 / 16, 12.5 / 16, 5.5 / 16]);
    expect(ditherAlpha(0.5, 0, 0, 1)).toBeCloseTo(0.35 + 0.325);
    expect(ditherAlpha(0.5, 0, 1, 0.5)).toBeCloseTo(0.025);
  });

  it.each([
    [100, 100, 4, { columns: 25, rows: 25 }],
    [4_000, 3_000, 4, { columns: 320, rows: 200 }],
    [3, 3, 5, { columns: 4, rows: 4 }],
  ])("a %dx%d area at cell %d is %o", (width, height, cell, grid) => {
    expect(gridSize(width, height, cell)).toEqual(grid);
  });

  it.each([
    [0, [239, 57, 57]],
    [120, [57, 239, 57]],
    [240, [57, 57, 239]],
  ])("hue %d is %o", (hue, rgb) => {
    expect(hueToRgb(hue)).toEqual(rgb);
  });

  const layers: [string, DitherLayer][] = [
    ...SESSION_BACKDROP.map((layer, index): [string, DitherLayer] => [`session ${index}`, layer]),
    ...GLASS_BACKDROP.map((layer, index): [string, DitherLayer] => [`glass ${index}`, layer]),
    ...Object.entries(SCENE_BACKDROPS).map(([name, scene]): [string, DitherLayer] => [name, scene[0]!]),
  ];
  it.each(layers)("%s: two frames at one time are equal, and time moves them", (_name, layer) => {
    const frame = (t: number) => {
      const pixels = new Uint8ClampedArray(64 * 40 * 4);
      renderFrame(layer, pixels, 64, 40, t);
      return pixels;
    };
    expect(frame(12.5)).toEqual(frame(12.5));
    expect(frame(12.5)).not.toEqual(frame(40));
    expect(frame(3).some((value, index) => index % 4 === 3 && value > 0)).toBe(true);
  });
});
