// Input first, flush after: a streaming flush that falls due while the user types waits until the
// engine has dispatched the pending input and drawn the frame that shows it, so a keystroke never
// queues behind a transcript update. The wait is bounded, so a reply never stalls behind typing.

/** Runs `flush` now or once input has had its turn. */
export type FlushGate = (flush: () => void) => void;

/** What the gate needs to know of the page's input and frames. */
export interface InputSignals {
  /** Input the engine holds and has not dispatched yet, where the engine can tell. */
  inputPending(): boolean;
  /** An input event arrived since the last frame was drawn. */
  inputAwaitingFrame(): boolean;
  /** Runs `run` in a task after the next frame has been drawn. */
  afterNextFrame(run: () => void): void;
  /** Runs `run` in a task of its own, after the events already queued. */
  nextTask(run: () => void): void;
}

// Each wait is at most a frame; a few of them keep a flush within about 60 ms of its time.
export const MAX_FLUSH_DEFERRALS = 4;

export const flushAtOnce: FlushGate = (flush) => flush();

export function inputFirstGate(signals: InputSignals, maxDeferrals = MAX_FLUSH_DEFERRALS): FlushGate {
  return (flush) => {
    let deferred = 0;
    const attempt = () => {
      if (deferred < maxDeferrals) {
        if (signals.inputPending()) {
          deferred += 1;
          signals.nextTask(attempt);
          return;
        }
        if (signals.inputAwaitingFrame()) {
          deferred += 1;
          signals.afterNextFrame(attempt);
          return;
        }
      }
      flush();
    };
    attempt();
  };
}

interface Scheduling {
  isInputPending?: (options?: { includeContinuous?: boolean }) => boolean;
}

// The events that start a keystroke's or a click's way to the screen.
const INPUT_EVENTS = ["keydown", "beforeinput", "input", "pointerdown", "compositionupdate"] as const;

/** The page's signals, listening on `target` from the first call on. */
export function pageInputSignals(target: Window = window): InputSignals {
  let awaiting = false;
  let watching = 0;
  const afterNextFrame = (run: () => void) => target.requestAnimationFrame(() => target.setTimeout(run, 0));
  const heard = () => {
    awaiting = true;
    const mine = (watching += 1);
    afterNextFrame(() => {
      if (mine === watching) awaiting = false;
    });
  };
  for (const name of INPUT_EVENTS) target.addEventListener(name, heard, { capture: true, passive: true });
  const scheduling = (target.navigator as Navigator & { scheduling?: Scheduling }).scheduling;
  return {
    inputPending: () => scheduling?.isInputPending?.() === true,
    inputAwaitingFrame: () => awaiting,
    afterNextFrame,
    nextTask: (run) => void target.setTimeout(run, 0),
  };
}

let pageGate: FlushGate | null = null;

/** The page's one gate; where there is no window, flushes run at once. */
export function pageFlushGate(): FlushGate {
  if (typeof window === "undefined" || typeof window.requestAnimationFrame !== "function") return flushAtOnce;
  pageGate ??= inputFirstGate(pageInputSignals(window));
  return pageGate;
}
