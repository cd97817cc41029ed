// Screenshot preparation in headless Chromium, which encodes WebP itself.
import { afterAll, beforeAll, describe, it } from "vitest";

import { openProbeInChromium, type ChromiumProbe } from "./chromium-probe.ts";
import type { PreparedSummary } from "./probe/main.ts";
import { expectNoisyResult, FILE_CASES } from "./screenshot-cases.ts";

type Probe = {
  prepare(base64: string, type: string, name: string): Promise<PreparedSummary>;
  prepareNoise(width: number, height: number): Promise<PreparedSummary & { sourceSize: number }>;
};

describe("screenshot preparation in Chromium", () => {
  let probe: ChromiumProbe;

  beforeAll(async () => {
    probe = await openProbeInChromium("default-src 'self'; img-src 'self' data: blob:");
  });
  afterAll(async () => {
    await probe?.close();
  });

  it.each(FILE_CASES)("$name", async (file) => {
    const result = await probe.page.evaluate(
      ([base64, type, name]) => (window as unknown as { __diagnosticsProbe: Probe }).__diagnosticsProbe.prepare(base64!, type!, name!),
      [file.bytes.toString("base64"), file.type, file.name],
    );
    file.expect(result);
  });

  it("scales a noisy PNG over 4 MiB to 2560 px and encodes it as WebP", async () => {
    const result = await probe.page.evaluate(() => (window as unknown as { __diagnosticsProbe: Probe }).__diagnosticsProbe.prepareNoise(3000, 1200));
    expectNoisyResult(result, "image/webp");
  });
});
