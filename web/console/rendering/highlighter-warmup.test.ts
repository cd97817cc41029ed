import { describe, expect, it } from "vitest";

import { warmUpHighlighterWhenIdle, type WarmupClock, type WarmupSteps } from "./highlighter-warmup.ts";

type Kind = "frame" | "timer" | "idle";

/** A clock whose callbacks run only when the test says, one kind at a time. */
function manualClock(withIdle: boolean) {
  let next = 1;
  const queued = new Map<number, { kind: Kind; run: () => void }>();
  const add = (kind: Kind, run: () => void) => {
    queued.set(next, { kind, run });
    return next++;
  };
  const clock: WarmupClock = {
    requestAnimationFrame: (run) => add("frame", run),
    cancelAnimationFrame: (handle) => void queued.delete(handle),
    setTimeout: (run) => add("timer", run),
    clearTimeout: (handle) => void queued.delete(handle),
    ...(withIdle ? { requestIdleCallback: (run: () => void) => add("idle", run), cancelIdleCallback: (handle: number) => void queued.delete(handle) } : {}),
  };
  return {
    clock,
    pending: () => [...queued.values()].map((entry) => entry.kind),
    /** Runs what is queued of `kind`, then lets settled promises continue. */
    async run(kind: Kind) {
      for (const [handle, entry] of [...queued]) {
        if (entry.kind !== kind) continue;
        queued.delete(handle);
        entry.run();
      }
      for (let turn = 0; turn < 5; turn += 1) await Promise.resolve();
    },
  };
}

function recordingSteps(fail: readonly string[] = []) {
  const ran: string[] = [];
  const steps: WarmupSteps = {
    async start() {
      ran.push("highlighter");
      return ["typescript", "rust", "go"].map((id) => async () => {
        ran.push(id);
        if (fail.includes(id)) throw new Error(`${id} did not load`);
      });
    },
  };
  return { ran, steps };
}

describe("highlighter warm-up", () => {
  it.each([
    { engine: "with idle callbacks", withIdle: true, idle: "idle" as const },
    { engine: "without idle callbacks (timers)", withIdle: false, idle: "timer" as const },
  ])("starts only after the next frame is drawn, then loads one grammar per idle period ($engine)", async ({ withIdle, idle }) => {
    const time = manualClock(withIdle);
    const { ran, steps } = recordingSteps();
    warmUpHighlighterWhenIdle(time.clock, steps);
    expect(time.pending()).toEqual(["frame"]);
    await time.run("frame");
    // The frame is drawn once a task after its callback runs.
    expect(ran).toEqual([]);
    await time.run("timer");
    expect(ran).toEqual([]);
    await time.run(idle);
    expect(ran).toEqual(["highlighter"]);
    await time.run(idle);
    expect(ran).toEqual(["highlighter", "typescript"]);
    await time.run(idle);
    await time.run(idle);
    expect(ran).toEqual(["highlighter", "typescript", "rust", "go"]);
    expect(time.pending()).toEqual([]);
  });

  it("goes on past a grammar that fails to load", async () => {
    const time = manualClock(true);
    const { ran, steps } = recordingSteps(["rust"]);
    warmUpHighlighterWhenIdle(time.clock, steps);
    await time.run("frame");
    await time.run("timer");
    for (let period = 0; period < 4; period += 1) await time.run("idle");
    expect(ran).toEqual(["highlighter", "typescript", "rust", "go"]);
  });

  it.each(["frame", "timer", "idle"] as const)("stops for good when stopped while waiting for the %s", async (stage) => {
    const time = manualClock(true);
    const { ran, steps } = recordingSteps();
    const stop = warmUpHighlighterWhenIdle(time.clock, steps);
    const order: Kind[] = ["frame", "timer", "idle"];
    for (const kind of order.slice(0, order.indexOf(stage))) await time.run(kind);
    stop();
    expect(time.pending()).toEqual([]);
    for (const kind of order) await time.run(kind);
    expect(ran).toEqual([]);
  });

  it("loads nothing more once stopped between grammars", async () => {
    const time = manualClock(true);
    const { ran, steps } = recordingSteps();
    const stop = warmUpHighlighterWhenIdle(time.clock, steps);
    await time.run("frame");
    await time.run("timer");
    await time.run("idle");
    await time.run("idle");
    stop();
    for (let period = 0; period < 3; period += 1) await time.run("idle");
    expect(ran).toEqual(["highlighter", "typescript"]);
  });
});
