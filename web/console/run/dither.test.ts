import { describe, expect, it } from "vitest";

import {
  BloomFilter,
  bloomColour,
  bayerThreshold,
  ditherAlpha,
  gaussianWeights,
  FrameLoop,
  GLASS_BACKDROP,
  gridSize,
  hueToRgb,
  renderFrame,
  SCENE_BACKDROPS,
  SESSION_BACKDROP,
  fillColor,
  type DitherLayer,
  type FrameSource,
} from "./dither.ts";

/** A clock, an animation-frame queue at 60 Hz and, if asked, timers, all advanced by hand. */
function fakeClock(withTimers = false) {
  let now = 0;
  let next = 1;
  let framesRun = 0;
  const queued = new Map<number, (time: number) => void>();
  const timers = new Map<number, { at: number; run: () => void }>();
  const source: FrameSource = {
    now: () => now,
    requestFrame: (callback) => {
      queued.set(next, callback);
      return next++;
    },
    cancelFrame: (handle) => void queued.delete(handle),
    ...(withTimers
      ? {
          setTimer: (run: () => void, ms: number) => {
            timers.set(next, { at: now + ms, run });
            return next++;
          },
          clearTimer: (handle: number) => void timers.delete(handle),
        }
      : {}),
  };
  const run = (ms: number) => {
    const end = now + ms;
    while (now + 1_000 / 60 <= end) {
      now += 1_000 / 60;
      for (const [handle, timer] of [...timers]) {
        if (timer.at > now) continue;
        timers.delete(handle);
        timer.run();
      }
      const callbacks = [...queued.values()];
      queued.clear();
      framesRun += callbacks.length;
      for (const callback of callbacks) callback(now);
    }
    now = end;
  };
  return { source, run, pending: () => queued.size + timers.size, framesRun: () => framesRun };
}

function loopWithClock(conditions: { still?: boolean; halted?: boolean }, fps = 12, withTimers = false) {
  const frames = fakeClock(withTimers);
  const state = { still: conditions.still ?? false, halted: conditions.halted ?? false };
  const times: number[] = [];
  const loop = new FrameLoop(fps, 0.5, (t) => times.push(t), { still: () => state.still, halted: () => state.halted }, frames.source);
  return { loop, frames, state, times };
}

describe.each([
  { clock: "animation frames alone", withTimers: false },
  { clock: "animation frames and timers", withTimers: true },
])("frame loop ($clock)", ({ withTimers }) => {
  const loopWith = (conditions: { still?: boolean; halted?: boolean }) => loopWithClock(conditions, 12, withTimers);
  const fakeFrames = () => fakeClock(withTimers);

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

  it("tells each frame the time of the next while animating, which is the time that frame then shows", () => {
    const frames = fakeFrames();
    const state = { still: false, halted: false };
    const drawn: { t: number; next: number | undefined }[] = [];
    const loop = new FrameLoop(12, 0.5, (t, next) => drawn.push({ t, next }), { still: () => state.still, halted: () => state.halted }, frames.source);
    frames.run(30);
    loop.redraw();
    frames.run(1_000);
    expect(drawn.length).toBeGreaterThan(10);
    for (let at = 1; at < drawn.length; at += 1) expect(drawn[at]!.t).toBe(drawn[at - 1]!.next);
    // Slots are a twelfth of a second of the page clock, at half speed.
    expect(drawn[2]!.t - drawn[1]!.t).toBeCloseTo(0.5 / 12, 6);
    state.still = true;
    loop.redraw();
    expect(drawn.at(-1)).toEqual({ t: 0, next: undefined });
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

describe("frame loop with timers", () => {
  it("asks for about one animation frame per slot, where frames alone ask for every one", () => {
    const counts = [false, true].map((withTimers) => {
      const { loop, frames, times } = loopWithClock({}, 12, withTimers);
      loop.redraw();
      frames.run(2_000);
      return { drawn: times.length, asked: frames.framesRun() };
    });
    expect(counts[0]!.asked).toBeGreaterThanOrEqual(119);
    expect(counts[1]!.drawn).toBe(counts[0]!.drawn);
    expect(counts[1]!.asked).toBeLessThanOrEqual(counts[1]!.drawn + 2);
  });

  it("leaves no timer behind when stopped or halted", () => {
    const { loop, frames, state } = loopWithClock({}, 12, true);
    loop.redraw();
    frames.run(500);
    loop.stop();
    expect(frames.pending()).toBe(0);
    loop.update();
    frames.run(500);
    state.halted = true;
    loop.update();
    expect(frames.pending()).toBe(0);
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

describe("the bloom", () => {
  it.each([
    { name: "grey only brightens", colour: [100, 100, 100], look: { brightness: 1.35, saturation: 1.4 }, shown: [135, 135, 135] },
    { name: "brightness clamps before saturation", colour: [200, 0, 0], look: { brightness: 1.5, saturation: 1 }, shown: [255, 0, 0] },
    { name: "saturation follows the CSS matrix", colour: [100, 50, 0], look: { brightness: 1, saturation: 2 }, shown: [143, 43, 0] },
  ])("colour: $name", ({ colour, look, shown }) => {
    expect(bloomColour(colour as [number, number, number], { blur: 3, ...look })).toEqual(shown);
  });

  it.each([0.75, 1.25, 3.75])("weighs a Gaussian of deviation %s to three deviations, summing to one", (sigma) => {
    const weights = gaussianWeights(sigma);
    expect(weights.length - 1).toBe(Math.ceil(3 * sigma));
    expect(weights.reduce((sum, weight, at) => sum + (at === 0 ? weight : 2 * weight), 0)).toBeCloseTo(1, 5);
    expect(weights[1]! / weights[0]!).toBeCloseTo(Math.exp(-1 / (2 * sigma * sigma)), 5);
  });

  const SIZE = 21;
  const frameWith = (cells: readonly { column: number; row: number; rgba: readonly number[] }[]) => {
    const pixels = new Uint8ClampedArray(SIZE * SIZE * 4);
    for (const { column, row, rgba } of cells) pixels.set(rgba, (row * SIZE + column) * 4);
    return pixels;
  };
  const bloomed = (layer: Pick<DitherLayer, "fill" | "accent" | "cell">, pixels: Uint8ClampedArray, blur = 3) => {
    const target = new Uint8ClampedArray(pixels.length);
    new BloomFilter(layer, { blur, brightness: 1.35, saturation: 1.4 }, SIZE, SIZE).apply(pixels, target);
    return target;
  };
  const alphaAt = (pixels: Uint8ClampedArray, column: number, row: number) => pixels[(row * SIZE + column) * 4 + 3]!;
  const green = { fill: "green", cell: 4 } as const;

  it("spreads a cell's alpha by the blur in cells, keeping its sum inside the frame and losing what falls past an edge", () => {
    const middle = bloomed(green, frameWith([{ column: 10, row: 10, rgba: [...fillColor("green"), 200] }]), 8);
    const weights = gaussianWeights(2);
    expect(alphaAt(middle, 10, 10)).toBe(Math.round(200 * weights[0]! ** 2));
    expect(alphaAt(middle, 12, 9)).toBe(Math.round(200 * weights[2]! * weights[1]!));
    expect([alphaAt(middle, 8, 10), alphaAt(middle, 10, 8), alphaAt(middle, 10, 12)]).toEqual([alphaAt(middle, 12, 10), alphaAt(middle, 12, 10), alphaAt(middle, 12, 10)]);
    const total = (pixels: Uint8ClampedArray) => pixels.reduce((sum, value, at) => (at % 4 === 3 ? sum + value : sum), 0);
    expect(Math.abs(total(middle) - 200)).toBeLessThan(12);
    const corner = bloomed(green, frameWith([{ column: 0, row: 0, rgba: [...fillColor("green"), 200] }]), 8);
    expect(total(corner)).toBeLessThan(200 * 0.4);
    // The glow is the layer's colour brightened and saturated wherever it reaches.
    expect([...middle.subarray((10 * SIZE + 13) * 4, (10 * SIZE + 13) * 4 + 3)]).toEqual(bloomColour(fillColor("green"), { blur: 8, brightness: 1.35, saturation: 1.4 }));
  });

  it("blurs a layer of two colours as premultiplied colour, and one colour alone the same way as its alpha only", () => {
    const cells = [
      { column: 9, row: 10, rgba: [255, 0, 0, 255] },
      { column: 11, row: 10, rgba: [0, 0, 255, 255] },
    ];
    const two = bloomed({ fill: [255, 0, 0], accent: [0, 0, 255], cell: 4 }, frameWith(cells));
    const between = [...two.subarray((10 * SIZE + 10) * 4, (10 * SIZE + 10) * 4 + 4)];
    expect(between[0]).toBe(between[2]);
    expect(between[1]).toBeLessThan(between[0]!);
    const lit = frameWith([{ column: 10, row: 10, rgba: [...fillColor("green"), 180] }, { column: 3, row: 4, rgba: [...fillColor("green"), 90] }]);
    const single = bloomed(green, lit);
    const general = bloomed({ ...green, accent: "green" }, lit);
    // Where next to nothing reaches, the colour is too faint to tell (and rounds apart).
    const seen = (pixels: Uint8ClampedArray) => [...pixels].map((value, at) => (pixels[at - (at % 4) + 3]! < 8 ? 0 : value));
    expect(seen(single).every((value, at) => Math.abs(value - seen(general)[at]!) <= 1)).toBe(true);
  });
});
