// The sign-in backdrop's geometry: the same field at every start, from a fixed seed.

export const FIELD_WIDTH = 1280;
export const FIELD_HEIGHT = 832;
export const FLYER_COUNT = 22;
export const BRAND_DIAMOND = "M24 7 L44 17 L24 27 L4 17 Z";

const MODULUS = 2147483647;
const MULTIPLIER = 16807;

/** The minimal-standard Park–Miller generator; each draw lies in (0, 1). */
export function parkMiller(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * MULTIPLIER) % MODULUS;
    return state / MODULUS;
  };
}

export interface Flyer {
  readonly x: number;
  readonly y: number;
  readonly drift: number;
  readonly scale: number;
  readonly opacity: number;
  /** Seconds. */
  readonly duration: number;
  /** Seconds; negative, so each flyer starts part-way through its flight. */
  readonly delay: number;
}

export interface FieldLine {
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
}

const toPlaces = (value: number, places: number) => Math.round(value * 10 ** places) / 10 ** places;

export function makeFlyers(random: () => number = parkMiller(7), count = FLYER_COUNT): Flyer[] {
  return Array.from({ length: count }, () => {
    const k = random();
    const x = Math.round(random() * 1240);
    const y = Math.round(random() * FIELD_HEIGHT);
    const drift = Math.round((random() - 0.5) * 220);
    const delay = toPlaces(-46 * random(), 1);
    return {
      x,
      y,
      drift,
      scale: toPlaces(0.5 + 2.6 * k, 2),
      opacity: toPlaces(0.04 + 0.12 * k, 3),
      duration: toPlaces(46 - 26 * k, 1),
      delay,
    };
  });
}

/** 35 pairs of diagonals behind the flyers. */
export function makeFieldLines(): FieldLine[] {
  const lines: FieldLine[] = [];
  for (let i = 0; i <= 34; i += 1) {
    const n = (i - 12) * 112;
    lines.push({ x1: n, y1: 900, x2: n + 1100, y2: 250 }, { x1: n, y1: 900, x2: n - 1100, y2: 250 });
  }
  return lines;
}

export const FLYERS: readonly Flyer[] = Object.freeze(makeFlyers());
export const FIELD_LINES: readonly FieldLine[] = Object.freeze(makeFieldLines());
