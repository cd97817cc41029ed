import { pageTimers, type Timers } from "../../api/transport/timers.ts";

/** The timers an attach client runs on; tests pass a fake clock. */
export type AttachScheduler = Timers;

export const pageAttachScheduler: AttachScheduler = pageTimers;

/** One named timer slot: setting it again first clears what was there. */
export class TimerSlot {
  #handle: unknown;
  #set = false;

  constructor(private readonly scheduler: AttachScheduler) {}

  get active(): boolean {
    return this.#set;
  }

  set(callback: () => void, ms: number): void {
    this.clear();
    this.#set = true;
    this.#handle = this.scheduler.setTimeout(() => {
      this.#set = false;
      this.#handle = undefined;
      callback();
    }, ms);
  }

  clear(): void {
    if (!this.#set) return;
    this.scheduler.clearTimeout(this.#handle);
    this.#set = false;
    this.#handle = undefined;
  }
}
