// Errors thrown from the built probe bundle in headless Chromium (V8's "at" stacks).
import { afterAll, beforeAll, describe, it } from "vitest";

import type { ErrorEvent } from "../../web/diagnostics/diagnostics-types.ts";
import { openProbeInChromium, type ChromiumProbe } from "./chromium-probe.ts";
import { expectBundleFrames, THROWERS } from "./expectations.ts";

describe("captured stacks in Chromium", () => {
  let probe: ChromiumProbe;

  beforeAll(async () => {
    probe = await openProbeInChromium("default-src 'self'");
  });
  afterAll(async () => {
    await probe?.close();
  });

  it.each(THROWERS)("%s", async (name) => {
    const event = await probe.page.evaluate(
      (thrower) =>
        (window as unknown as { __diagnosticsProbe: { capture(n: string): Promise<ErrorEvent | null> } }).__diagnosticsProbe.capture(thrower),
      name,
    );
    expectBundleFrames(name, event);
  });
});
