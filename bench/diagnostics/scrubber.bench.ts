// scrubText over texts built to make a rescanning pattern quadratic, against ordinary text of
// the same size; the goals are checked by check-scrubber-goals.mjs from this file's results.
import { bench, describe } from "vitest";

import { scrubText } from "../../web/diagnostics/secret-scrubber.ts";
import { ADVERSARIAL_UNITS, adversarialText, benignText, SIZES } from "./scrubber-inputs.ts";

const options = { time: 400, iterations: 12, warmupIterations: 3, warmupTime: 0 };

for (const [sizeName, size] of Object.entries(SIZES)) {
  describe(`benign ${sizeName}`, () => {
    const text = benignText(size);
    bench("scrubText", () => void scrubText(text), options);
  });
  for (const group of Object.keys(ADVERSARIAL_UNITS)) {
    describe(`${group} ${sizeName}`, () => {
      const text = adversarialText(group, size);
      bench("scrubText", () => void scrubText(text), options);
    });
  }
}
