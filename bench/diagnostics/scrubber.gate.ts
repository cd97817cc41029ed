// The scrubber's speed goals, checked in CI as ratios within one run: each adversarial text at
// 1 MiB takes at most 3x ordinary text of that size, and at most 8x its own 256 KiB form (linear
// shows 4x, a quadratic pattern 16x; a loaded machine's collector pushes linear past 6x). Cases are timed in interleaved rounds and the fastest round of
// each is kept, so a burst of load on a shared machine slows every case alike or none.
import { afterAll, describe, expect, it } from "vitest";

import { scrubText } from "../../web/diagnostics/secret-scrubber.ts";
import { ADVERSARIAL_UNITS, adversarialText, benignText, SIZES } from "./scrubber-inputs.ts";

const ROUNDS = 15;
const GOALS = { againstBenign: 3, growth: 8 };

const inputs = new Map<string, string>();
for (const [sizeName, size] of Object.entries(SIZES)) {
  inputs.set(`benign ${sizeName}`, benignText(size));
  for (const group of Object.keys(ADVERSARIAL_UNITS)) inputs.set(`${group} ${sizeName}`, adversarialText(group, size));
}

const fastest = new Map<string, number>();
for (let round = 0; round < ROUNDS; round++) {
  for (const [name, text] of inputs) {
    const started = performance.now();
    scrubText(text);
    const elapsed = performance.now() - started;
    fastest.set(name, Math.min(fastest.get(name) ?? Infinity, elapsed));
  }
}

const lines: string[] = [];
afterAll(() => console.log(lines.join("\n")));

describe("scrubText on adversarial input", () => {
  const benign = fastest.get("benign 1 MiB")!;
  lines.push(`benign: 256 KiB ${fastest.get("benign 256 KiB")!.toFixed(1)} ms, 1 MiB ${benign.toFixed(1)} ms`);
  it.each(Object.keys(ADVERSARIAL_UNITS))("%s stays linear and near ordinary text", (group) => {
    const large = fastest.get(`${group} 1 MiB`)!;
    const small = fastest.get(`${group} 256 KiB`)!;
    lines.push(
      `${group}: 1 MiB ${large.toFixed(1)} ms = ${(large / benign).toFixed(2)}x benign, ${(large / small).toFixed(2)}x 256 KiB`,
    );
    expect(large / benign).toBeLessThanOrEqual(GOALS.againstBenign);
    expect(large / small).toBeLessThanOrEqual(GOALS.growth);
  });
});
