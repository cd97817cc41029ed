import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import { TimerSlot } from "../chat/attach-scheduler.ts";
import { systemClock, type Clock } from "./page-environment.ts";

export const PollerTimings = {
  firstDelayMs: 250,
  growth: 1.5,
  maxDelayMs: 1_500,
  giveUpMs: 300_000,
} as const;

/** Statuses in which the run's channel may be opened (or there is nothing to wait for). */
const OPEN_STATUSES: ReadonlySet<string> = new Set(["running", "paused", "cancelled", "succeeded", "failed"]);

export interface PolledRunStatus {
  readonly status: string;
  readonly bootDetail?: string;
  readonly failureReason?: string;
}

export interface RunReadyState {
  readonly open: boolean;
  readonly status: string | null;
  readonly bootDetail: string;
  readonly failureReason: string;
  readonly timedOut: boolean;
}

export interface RunReadyPollerOptions {
  readonly runId: string;
  readonly initialStatus?: string | null;
  /** Off for a read-only view, which opens at once. */
  readonly enabled: boolean;
  readonly fetchStatus: (runId: string) => Promise<PolledRunStatus | null | undefined>;
  readonly now?: Clock;
  readonly timers?: Timers;
  readonly onChange?: (state: RunReadyState) => void;
}

/** The wait before the next poll once `attempts` polls were made. */
export function pollDelay(attempts: number): number {
  return Math.min(PollerTimings.maxDelayMs, Math.round(PollerTimings.firstDelayMs * PollerTimings.growth ** (attempts - 1)));
}

export function isOpenRunStatus(status: string | null | undefined): boolean {
  return status === null || status === undefined || status === "" || OPEN_STATUSES.has(status);
}

/** Waits until a run can be attached, polling its status with a growing delay for at most five minutes. */
export class RunReadyPoller {
  readonly #options: RunReadyPollerOptions;
  readonly #now: Clock;
  readonly #next: TimerSlot;
  readonly #deadline: TimerSlot;
  #state: RunReadyState;
  #attempts = 0;
  #startedAt = 0;
  #stopped = false;

  constructor(options: RunReadyPollerOptions) {
    this.#options = options;
    this.#now = options.now ?? systemClock;
    const timers = options.timers ?? pageTimers;
    this.#next = new TimerSlot(timers);
    this.#deadline = new TimerSlot(timers);
    const initial = options.initialStatus ?? null;
    const open = !options.enabled || isOpenRunStatus(initial);
    this.#state = { open, status: initial, bootDetail: "", failureReason: "", timedOut: false };
    if (open) return;
    this.#startedAt = this.#now();
    this.#deadline.set(() => this.#finish({ timedOut: true }), PollerTimings.giveUpMs);
    void this.#poll();
  }

  get state(): RunReadyState {
    return this.#state;
  }

  dispose(): void {
    this.#stopped = true;
    this.#next.clear();
    this.#deadline.clear();
  }

  async #poll(): Promise<void> {
    this.#attempts += 1;
    let answer: PolledRunStatus | null | undefined;
    try {
      answer = await this.#options.fetchStatus(this.#options.runId);
    } catch {
      answer = undefined;
    }
    if (this.#stopped || this.#state.open) return;
    if (answer && typeof answer.status === "string") {
      const open = OPEN_STATUSES.has(answer.status);
      this.#set({ status: answer.status, bootDetail: answer.bootDetail ?? "", failureReason: answer.failureReason ?? "", open });
      if (open) return this.dispose();
    }
    if (this.#now() - this.#startedAt >= PollerTimings.giveUpMs) return this.#finish({ timedOut: true });
    this.#next.set(() => void this.#poll(), pollDelay(this.#attempts));
  }

  #finish(change: Partial<RunReadyState>): void {
    this.dispose();
    this.#set({ ...change, open: true });
  }

  #set(change: Partial<RunReadyState>): void {
    const next = { ...this.#state, ...change };
    const same = (Object.keys(next) as (keyof RunReadyState)[]).every((key) => next[key] === this.#state[key]);
    if (same) return;
    this.#state = next;
    this.#options.onChange?.(next);
  }
}
