// What a captured event from the probe's built bundle must carry, in either engine.
import { expect } from "vitest";

import type { ErrorEvent } from "../../web/diagnostics/diagnostics-types.ts";

export const THROWERS = ["named", "anonymous", "method", "async", "cause"] as const;

const EXPECTED_TYPE: Record<(typeof THROWERS)[number], string> = {
  named: "TypeError",
  anonymous: "TypeError",
  method: "RangeError",
  async: "RangeError",
  cause: "Error",
};

/** Frames name the bundle by path alone, with real positions, in app, and no native frames. */
export function expectBundleFrames(name: (typeof THROWERS)[number], event: ErrorEvent | null): void {
  expect(event, name).not.toBeNull();
  expect(event!.type).toBe(EXPECTED_TYPE[name]);
  const bundleFrames = event!.frames.filter((frame) => /^\/assets\/index-[\w-]+\.js$/.test(frame.file));
  expect(bundleFrames.length, JSON.stringify(event!.frames)).toBeGreaterThan(0);
  for (const frame of bundleFrames) {
    expect(frame.line).toBeGreaterThan(0);
    expect(frame.column).toBeGreaterThan(0);
    expect(frame.inApp).toBe(true);
  }
  for (const frame of event!.frames) {
    expect(frame.file).not.toMatch(/^[a-z][a-z0-9+.-]*:\/\//i);
    expect(frame.file).not.toBe("[native code]");
  }
  // JavaScriptCore's stack text holds only frames, so the cause is known by its frames there.
  if (name === "cause") expect(event!.rawStack.split("\n\nCaused by: ")).toHaveLength(2);
}
