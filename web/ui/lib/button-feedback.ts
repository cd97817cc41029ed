import type { Timers } from "./timers";

export type ButtonStatus = "idle" | "loading" | "success" | "error";

export interface ResetDelays {
  success: number;
  error: number;
}

export const loadingDelayMs = 150;
export const minimumLoadingMs = 400;
export const errorLeaveDelayMs = 600;
export const defaultResetDelays: ResetDelays = { success: 2_000, error: 4_000 };

export function resetDelaysOf(value: number | Partial<ResetDelays> | undefined): ResetDelays {
  if (typeof value === "number") return { success: value, error: value };
  return { ...defaultResetDelays, ...value };
}

export interface ButtonFeedbackOptions {
  timers: Timers;
  resetDelays?: ResetDelays;
  onStatus: (status: ButtonStatus) => void;
  onError?: (error: unknown) => void;
}

/**
 * The async feedback of a button: loading only for actions slower than 150 ms, shown for at
 * least 400 ms, then success or error until the reset delay; an error under the pointer or
 * the focus stays until 600 ms after both have gone.
 */
export class ButtonFeedback {
  private status: ButtonStatus = "idle";
  private generation = 0;
  private pending = false;
  private loadingShownAt: number | undefined;
  private timers = new Set<unknown>();
  private hovered = false;
  private focused = false;
  private holdingError = false;
  private leaveTimer: unknown;
  private error: unknown;
  resetDelays: ResetDelays;

  constructor(private readonly options: ButtonFeedbackOptions) {
    this.resetDelays = options.resetDelays ?? defaultResetDelays;
  }

  get current(): ButtonStatus {
    return this.status;
  }

  get lastError(): unknown {
    return this.error;
  }

  get isPending(): boolean {
    return this.pending;
  }

  /** A click: runs the handler unless an action is pending, and tracks a returned promise. */
  click(handler: (() => unknown) | undefined): void {
    if (this.pending || !handler) return;
    let result: unknown;
    try {
      result = handler();
    } catch (error) {
      this.track(Promise.reject(error));
      return;
    }
    if (isThenable(result)) this.track(result);
  }

  track(action: PromiseLike<unknown>): void {
    const generation = ++this.generation;
    this.cancelTimers();
    this.pending = true;
    this.loadingShownAt = undefined;
    this.after(loadingDelayMs, () => {
      this.loadingShownAt = this.options.timers.now();
      this.set("loading");
    });
    action.then(
      () => this.settle(generation, "success", undefined),
      (error: unknown) => this.settle(generation, "error", error),
    );
  }

  setHovered(hovered: boolean): void {
    this.hovered = hovered;
    this.onPresenceChange();
  }

  setFocused(focused: boolean): void {
    this.focused = focused;
    this.onPresenceChange();
  }

  /** Cancels every timer and returns to idle; results of running actions are then ignored. */
  reset(): void {
    this.generation++;
    this.pending = false;
    this.cancelTimers();
    this.set("idle");
  }

  private settle(generation: number, outcome: "success" | "error", error: unknown): void {
    if (generation !== this.generation) return;
    this.cancelTimers();
    const shownAt = this.loadingShownAt;
    const wait = shownAt === undefined ? 0 : Math.max(0, minimumLoadingMs - (this.options.timers.now() - shownAt));
    const finish = () => {
      if (generation !== this.generation) return;
      this.pending = false;
      if (outcome === "error") {
        this.error = error;
        this.options.onError?.(error);
      }
      this.set(outcome);
      this.after(outcome === "success" ? this.resetDelays.success : this.resetDelays.error, () => {
        if (outcome === "error" && (this.hovered || this.focused)) this.holdingError = true;
        else this.set("idle");
      });
    };
    if (wait === 0) finish();
    else this.after(wait, finish);
  }

  private onPresenceChange(): void {
    if (!this.holdingError) return;
    if (this.leaveTimer !== undefined) {
      this.forget(this.leaveTimer);
      this.leaveTimer = undefined;
    }
    if (this.hovered || this.focused) return;
    this.leaveTimer = this.after(errorLeaveDelayMs, () => {
      this.leaveTimer = undefined;
      this.set("idle");
    });
  }

  private set(status: ButtonStatus): void {
    if (status !== "error") this.holdingError = false;
    if (status === this.status) return;
    this.status = status;
    this.options.onStatus(status);
  }

  private after(ms: number, callback: () => void): unknown {
    const handle = this.options.timers.setTimeout(() => {
      this.timers.delete(handle);
      callback();
    }, ms);
    this.timers.add(handle);
    return handle;
  }

  private forget(handle: unknown): void {
    this.options.timers.clearTimeout(handle);
    this.timers.delete(handle);
  }

  private cancelTimers(): void {
    for (const handle of this.timers) this.options.timers.clearTimeout(handle);
    this.timers.clear();
    this.leaveTimer = undefined;
    this.holdingError = false;
  }
}

function isThenable(value: unknown): value is PromiseLike<unknown> {
  return typeof value === "object" && value !== null && typeof (value as { then?: unknown }).then === "function";
}
