import type { Timers } from "./timers";

export const defaultShowDelayMs = 150;
export const defaultMinimumShownMs = 400;

/**
 * Whether to show a busy indicator for a flag: only once the flag has been on for the delay,
 * and once shown for at least the minimum duration.
 */
export class DelayedVisibility {
  private visible = false;
  private shownAt = 0;
  private timer: unknown;
  private flag = false;

  constructor(
    private readonly timers: Timers,
    private readonly onChange: (visible: boolean) => void,
    private readonly delayMs = defaultShowDelayMs,
    private readonly minimumMs = defaultMinimumShownMs,
  ) {}

  get isVisible(): boolean {
    return this.visible;
  }

  update(flag: boolean): void {
    if (flag === this.flag) return;
    this.flag = flag;
    this.clear();
    if (flag && !this.visible) {
      this.timer = this.timers.setTimeout(() => this.show(), this.delayMs);
    } else if (!flag && this.visible) {
      const left = this.minimumMs - (this.timers.now() - this.shownAt);
      if (left <= 0) this.hide();
      else this.timer = this.timers.setTimeout(() => this.hide(), left);
    }
  }

  dispose(): void {
    this.clear();
  }

  private show(): void {
    this.timer = undefined;
    this.visible = true;
    this.shownAt = this.timers.now();
    this.onChange(true);
  }

  private hide(): void {
    this.timer = undefined;
    this.visible = false;
    this.onChange(false);
  }

  private clear(): void {
    if (this.timer !== undefined) this.timers.clearTimeout(this.timer);
    this.timer = undefined;
  }
}
