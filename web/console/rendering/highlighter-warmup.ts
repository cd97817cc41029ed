// Warms the shared code highlighter after the page's first paint, a grammar at a time in idle
// time, so the first screen never waits for it and a code block rarely does. Imports nothing of
// the highlighter itself: its code is fetched only once the warm-up starts.

/** What the warm-up needs of the page's window, injectable for tests. */
export interface WarmupClock {
  requestAnimationFrame(callback: () => void): number;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(handle: number): void;
  cancelAnimationFrame(handle: number): void;
  requestIdleCallback?(callback: () => void, options?: { timeout: number }): number;
  cancelIdleCallback?(handle: number): void;
}

export interface WarmupSteps {
  /** Loads the highlighter; answers the steps that follow (one grammar each). */
  start(): Promise<readonly (() => Promise<unknown>)[]>;
}

// An engine without idle callbacks (WebKit) gets a short timer instead; a busy page still yields
// between steps, and an idle one is warm within a second either way.
const IDLE_TIMEOUT_MS = 1_000;
const FALLBACK_DELAY_MS = 50;

const highlighterSteps: WarmupSteps = {
  async start() {
    const module = await import("./highlighter.ts");
    const core = await module.loadHighlighter();
    return module.PRELOADED_GRAMMARS.map((id) => () => module.ensureGrammar(core, id));
  },
};

/**
 * Starts the warm-up once the frame after this call has been drawn, and runs each step in an idle
 * period of its own; failures are ignored. Answers the function that stops it.
 */
export function warmUpHighlighterWhenIdle(clock: WarmupClock = window, steps: WarmupSteps = highlighterSteps): () => void {
  let stopped = false;
  let cancelPending: () => void = () => {};
  const whenIdle = (run: () => void) => {
    if (clock.requestIdleCallback) {
      const handle = clock.requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
      cancelPending = () => clock.cancelIdleCallback?.(handle);
    } else {
      const handle = clock.setTimeout(run, FALLBACK_DELAY_MS);
      cancelPending = () => clock.clearTimeout(handle);
    }
  };
  const runSteps = (pending: readonly (() => Promise<unknown>)[]) => {
    const [next, ...rest] = pending;
    if (stopped || !next) return;
    whenIdle(() => {
      if (stopped) return;
      void next().then(
        () => runSteps(rest),
        () => runSteps(rest),
      );
    });
  };
  // A timer set from a frame's callback runs once that frame is drawn.
  const frame = clock.requestAnimationFrame(() => {
    const afterPaint = clock.setTimeout(() => {
      whenIdle(() => {
        if (stopped) return;
        steps.start().then(runSteps, () => {});
      });
    }, 0);
    cancelPending = () => clock.clearTimeout(afterPaint);
  });
  cancelPending = () => clock.cancelAnimationFrame(frame);
  return () => {
    stopped = true;
    cancelPending();
  };
}
