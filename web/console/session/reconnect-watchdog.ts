import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import { TimerSlot } from "../chat/attach-scheduler.ts";
import { pageIsVisible, pageWindowEvents, systemClock, type Clock, type PageEventTarget } from "./page-environment.ts";

export const WatchdogTimings = {
  /** "reconnecting" may last this long before the run is asked about. */
  quietMs: 10_000,
  /** The longest wait between two looks, and the wait after a check. */
  spacingMs: 5_000,
  /** The shortest time between two reconnects that went out. */
  reconnectSpacingMs: 15_000,
} as const;

const WATCHED_PHASES: ReadonlySet<string> = new Set(["error", "reconnecting"]);
const FINAL_STATUSES: ReadonlySet<string> = new Set(["cancelled", "succeeded", "failed"]);

export interface WatchedRunStatus {
  readonly status: string;
}

export interface ReconnectWatchdogOptions {
  readonly runId: string;
  /** The channel phase: "error" and "reconnecting" are watched, anything else is not. */
  readonly phase: string;
  readonly enabled: boolean;
  /** Answers whether a reconnect went out. */
  readonly reconnect: () => boolean;
  readonly fetchStatus: (runId: string) => Promise<WatchedRunStatus | null | undefined>;
  readonly onStatus: (status: string) => void;
  readonly now?: Clock;
  readonly timers?: Timers;
  readonly events?: PageEventTarget | null;
  readonly isVisible?: () => boolean;
}

/**
 * Watches a broken channel: once it has been down for a while, asks the control plane whether
 * the run still lives and reconnects while it runs; stops for good once the run has finished.
 */
export class ReconnectWatchdog {
  readonly #options: ReconnectWatchdogOptions;
  readonly #now: Clock;
  readonly #timer: TimerSlot;
  readonly #events: PageEventTarget | null;
  #phase: string;
  #phaseSince: number;
  #enabled: boolean;
  #checking = false;
  #finished = false;
  #disposed = false;
  #lastReconnectAt = Number.NEGATIVE_INFINITY;

  constructor(options: ReconnectWatchdogOptions) {
    this.#options = options;
    this.#now = options.now ?? systemClock;
    this.#timer = new TimerSlot(options.timers ?? pageTimers);
    this.#events = options.events === undefined ? pageWindowEvents() : options.events;
    this.#phase = options.phase;
    this.#phaseSince = this.#now();
    this.#enabled = options.enabled;
    this.#events?.addEventListener("pageshow", this.#onWake);
    this.#events?.addEventListener("online", this.#onWake);
    this.#events?.addEventListener("visibilitychange", this.#onVisibility);
    this.#look();
  }

  /** Follows the channel phase; the quiet period starts again on every change. */
  setPhase(phase: string): void {
    if (this.#disposed || phase === this.#phase) return;
    this.#phase = phase;
    this.#phaseSince = this.#now();
    this.#timer.clear();
    this.#look();
  }

  setEnabled(enabled: boolean): void {
    if (this.#disposed || enabled === this.#enabled) return;
    this.#enabled = enabled;
    this.#timer.clear();
    this.#look();
  }

  dispose(): void {
    if (this.#disposed) return;
    this.#disposed = true;
    this.#timer.clear();
    this.#events?.removeEventListener("pageshow", this.#onWake);
    this.#events?.removeEventListener("online", this.#onWake);
    this.#events?.removeEventListener("visibilitychange", this.#onVisibility);
  }

  get #active(): boolean {
    return !this.#disposed && !this.#finished && this.#enabled && WATCHED_PHASES.has(this.#phase);
  }

  #look = (): void => {
    if (!this.#active || this.#checking) return;
    const elapsed = this.#now() - this.#phaseSince;
    if (this.#phase === "error" || elapsed >= WatchdogTimings.quietMs) {
      void this.#check();
      return;
    }
    this.#timer.set(this.#look, Math.min(WatchdogTimings.spacingMs, WatchdogTimings.quietMs - elapsed));
  };

  async #check(): Promise<void> {
    this.#checking = true;
    this.#timer.clear();
    let answer: WatchedRunStatus | null | undefined;
    try {
      answer = await this.#options.fetchStatus(this.#options.runId);
    } catch {
      answer = undefined;
    }
    this.#checking = false;
    if (this.#disposed) return;
    const status = answer?.status;
    if (typeof status === "string" && status !== "") {
      this.#options.onStatus(status);
      if (FINAL_STATUSES.has(status)) {
        this.#finished = true;
        this.#timer.clear();
        return;
      }
      if (status === "running" && this.#active && this.#now() - this.#lastReconnectAt >= WatchdogTimings.reconnectSpacingMs) {
        if (this.#options.reconnect()) this.#lastReconnectAt = this.#now();
      }
    }
    if (this.#active) this.#timer.set(this.#look, WatchdogTimings.spacingMs);
  }

  #onVisibility = (): void => {
    if ((this.#options.isVisible ?? pageIsVisible)()) this.#onWake();
  };

  #onWake = (): void => {
    if (this.#disposed) return;
    // Coming back counts as having waited: the run is asked about at once.
    this.#phaseSince = Math.min(this.#phaseSince, this.#now() - WatchdogTimings.quietMs);
    if (!this.#active || this.#checking) return;
    void this.#check();
  };
}
