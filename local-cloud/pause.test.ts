import { getEventListeners } from "node:events";

import { describe, expect, it } from "vitest";

import { pause } from "./pause.ts";

describe("a pause", () => {
  it("leaves nothing on the signal once it has waited, however often it waits on one", async () => {
    const signal = new AbortController().signal;
    for (let index = 0; index < 20; index += 1) await pause(1, signal);
    expect(getEventListeners(signal, "abort")).toHaveLength(0);
  });

  it("ends early when the signal aborts, and at once on an aborted one", async () => {
    const controller = new AbortController();
    const started = Date.now();
    const waiting = pause(60_000, controller.signal);
    controller.abort();
    await waiting;
    await pause(60_000, controller.signal);
    expect(Date.now() - started).toBeLessThan(1_000);
  });
});
