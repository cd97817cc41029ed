import { bench, describe } from "vitest";

import { GLASS_BACKDROP, gridSize, renderFrame, SESSION_BACKDROP, type DitherLayer } from "../../web/console/run/dither";

// A full window of 1,920 × 1,200 at cell 4: the grid's 320 × 200 ceiling.
const { columns, rows } = gridSize(1_920, 1_200, 4);
const pixels = new Uint8ClampedArray(columns * rows * 4);
let t = 0;

const frame = (layers: readonly DitherLayer[]) => {
  t += 1 / 12;
  for (const layer of layers) renderFrame(layer, pixels, columns, rows, t);
};

describe("one session backdrop frame over a full-window grid (baseline: filling the cell buffer with a constant)", () => {
  bench("fill with a constant", () => {
    pixels.fill(128);
  });
  bench("session backdrop frame", () => frame(SESSION_BACKDROP));
});

describe("one glass backdrop frame over a full-window grid (baseline: filling the cell buffer with a constant)", () => {
  bench("fill with a constant", () => {
    pixels.fill(128);
  });
  bench("glass backdrop frame", () => frame(GLASS_BACKDROP));
});
