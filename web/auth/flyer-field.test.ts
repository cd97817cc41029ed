import { describe, expect, it } from "vitest";

import { FLYERS, makeFieldLines, makeFlyers, parkMiller } from "./flyer-field.ts";

describe("parkMiller", () => {
  it("is the minimal-standard generator", () => {
    // The published check: from seed 1, the 10,000th state is 1043618065.
    const draw = parkMiller(1);
    let value = 0;
    for (let i = 0; i < 10_000; i += 1) value = draw();
    expect(Math.round(value * 2147483647)).toBe(1043618065);
    expect(parkMiller(7)()).toBe(117649 / 2147483647);
  });
});

describe("makeFlyers", () => {
  it("builds the first flyer from the first five draws of seed 7", () => {
    expect(FLYERS[0]).toEqual({ x: 1142, y: 241, drift: -64, scale: 0.5, opacity: 0.04, duration: 46, delay: -33.6 });
  });

  it("gives the same field at every start", () => {
    expect(makeFlyers()).toEqual(FLYERS);
    expect(FLYERS).toHaveLength(22);
  });

  it("keeps every flyer inside its ranges", () => {
    for (const flyer of FLYERS) {
      expect(flyer.x).toBeGreaterThanOrEqual(0);
      expect(flyer.x).toBeLessThanOrEqual(1240);
      expect(Math.abs(flyer.drift)).toBeLessThanOrEqual(110);
      expect(flyer.scale).toBeGreaterThanOrEqual(0.5);
      expect(flyer.scale).toBeLessThanOrEqual(3.1);
      expect(flyer.duration).toBeGreaterThanOrEqual(20);
      expect(flyer.delay).toBeLessThanOrEqual(0);
      expect(flyer.delay).toBeGreaterThanOrEqual(-46);
    }
  });

  it("rounds halves up", () => {
    const draws = [0, 620.5 / 1240, 0.5 / 832, 0.5, 0.05 / 46];
    const flyer = makeFlyers(() => draws.shift()!, 1)[0]!;
    // 620.5 and 0.5 go up to 621 and 1; a delay of -0.05 goes up to -0.
    expect(flyer).toMatchObject({ x: 621, y: 1, drift: 0, scale: 0.5, opacity: 0.04, duration: 46 });
    expect(flyer.delay).toBeCloseTo(0, 10);
  });
});

describe("makeFieldLines", () => {
  it("draws 35 pairs of diagonals from below the field", () => {
    const lines = makeFieldLines();
    expect(lines).toHaveLength(70);
    expect(lines[0]).toEqual({ x1: -1344, y1: 900, x2: -244, y2: 250 });
    expect(lines[1]).toEqual({ x1: -1344, y1: 900, x2: -2444, y2: 250 });
    expect(lines[69]).toEqual({ x1: 2464, y1: 900, x2: 1364, y2: 250 });
  });
});
