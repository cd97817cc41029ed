import { pageTimers, type Timers } from "../../api/transport/timers.ts";

export interface BatchingQueueOptions<T> {
  readonly flushMs: number;
  readonly onFlush: (items: T[]) => void;
  readonly scheduler?: Timers;
  /** Decides when a flush whose window ended runs; a flush asked for directly runs at once. */
  readonly gate?: (flush: () => void) => void;
}

/** Holds items from the first push for `flushMs`, then hands them over in one list. */
export class BatchingQueue<T> {
  readonly #options: BatchingQueueOptions<T>;
  readonly #scheduler: Timers;
  #items: T[] = [];
  #timer: unknown;
  #timerSet = false;
  #disposed = false;

  constructor(options: BatchingQueueOptions<T>) {
    this.#options = options;
    this.#scheduler = options.scheduler ?? pageTimers;
  }

  get pending(): number {
    return this.#items.length;
  }

  push(item: T): void {
    if (this.#disposed) return;
    this.#items.push(item);
    // The window runs from the first push: later pushes never move it.
    if (this.#timerSet) return;
    this.#timerSet = true;
    this.#timer = this.#scheduler.setTimeout(() => {
      this.#timerSet = false;
      const { gate } = this.#options;
      if (gate) gate(() => this.flush());
      else this.flush();
    }, this.#options.flushMs);
  }

  flush(): void {
    if (this.#timerSet) {
      this.#scheduler.clearTimeout(this.#timer);
      this.#timerSet = false;
    }
    if (this.#items.length === 0) return;
    const items = this.#items;
    this.#items = [];
    this.#options.onFlush(items);
  }

  dispose(): void {
    this.flush();
    this.#disposed = true;
  }
}
