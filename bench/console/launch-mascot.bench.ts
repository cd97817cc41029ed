import { bench, describe } from "vitest";

import { mascotFrame } from "../../web/console/launch/dither-mascot";

// The largest grid the mascot draws.
const columns = 360;
const rows = 200;
const alpha = new Float32Array(columns * rows);
const tone = new Uint8Array(columns * rows);
let t = 0;

describe("one mascot frame at 360 × 200 cells (baseline: a plain loop filling the same alpha buffer)", () => {
  bench("plain fill", () => {
    t += 1 / 24;
    for (let index = 0; index < alpha.length; index += 1) alpha[index] = (index % 7) * t;
  });
  bench("mascotFrame", () => {
    t += 1 / 24;
    mascotFrame("pilot", "working", t, columns, rows, alpha, tone);
  });
});
