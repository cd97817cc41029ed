// Feeds output bytes to the emulator without outrunning its parser: one write is in flight at a
// time, and what arrives meanwhile waits here and goes on in slices of a bounded size, one slice per
// task. The emulator parses a write whole before it yields, and the page's WebSocket is read on the
// same thread, so small slices keep the socket drained while a flood is parsed. Nothing is lost,
// and a flood of small frames still becomes fewer, larger writes.

export interface WritableTerminal {
  write(data: Uint8Array | string, callback?: () => void): void;
}

/** Runs a callback in a later task, after the tasks already queued (socket messages among them). */
export type NextTask = (run: () => void) => void;

// About 2 ms of parsing here: the socket is read between slices.
export const OUTPUT_SLICE_BYTES = 64 * 1024;

/** A task through a message channel: unlike a timer, a chain of them is never clamped. */
export function messageChannelTask(): NextTask {
  let channel: MessageChannel | undefined;
  const queued: (() => void)[] = [];
  return (run) => {
    if (!channel) {
      channel = new MessageChannel();
      channel.port1.onmessage = () => queued.shift()?.();
    }
    queued.push(run);
    channel.port2.postMessage(null);
  };
}

export interface OutputWriterOptions {
  readonly sliceBytes?: number;
  readonly nextTask?: NextTask;
}

export class TerminalOutputWriter {
  #pending = 0;
  #waiting: Uint8Array[] = [];
  #waitingBytes = 0;
  #idle: (() => void)[] = [];
  #disposed = false;
  #handScheduled = false;
  readonly #sliceBytes: number;
  readonly #nextTask: NextTask;

  constructor(
    private readonly terminal: WritableTerminal,
    options: OutputWriterOptions = {},
  ) {
    this.#sliceBytes = Math.max(1, options.sliceBytes ?? OUTPUT_SLICE_BYTES);
    this.#nextTask = options.nextTask ?? messageChannelTask();
  }

  /** Bytes handed to the emulator and not yet parsed, plus those still held here. */
  get backlog(): number {
    return this.#pending + this.#waitingBytes;
  }

  write(bytes: Uint8Array): void {
    if (this.#disposed || bytes.length === 0) return;
    this.#waiting.push(bytes);
    this.#waitingBytes += bytes.length;
    if (this.#pending === 0 && !this.#handScheduled) this.#hand();
  }

  /** Writes a text once everything before it is written. */
  writeText(text: string): void {
    this.write(new TextEncoder().encode(text));
  }

  /** Resolves once the emulator has parsed everything written so far. */
  whenIdle(): Promise<void> {
    if (this.backlog === 0) return Promise.resolve();
    return new Promise((resolve) => this.#idle.push(resolve));
  }

  /** Drops what is held, as a reset of the screen does. */
  clear(): void {
    this.#waiting = [];
    this.#waitingBytes = 0;
  }

  dispose(): void {
    this.#disposed = true;
    this.clear();
    for (const resolve of this.#idle.splice(0)) resolve();
  }

  /** The next slice of what waits: small chunks joined, a large one cut (without a copy). */
  #takeSlice(): Uint8Array {
    const first = this.#waiting[0] as Uint8Array;
    if (first.length >= this.#sliceBytes) {
      const slice = first.subarray(0, this.#sliceBytes);
      if (first.length === this.#sliceBytes) this.#waiting.shift();
      else this.#waiting[0] = first.subarray(this.#sliceBytes);
      this.#waitingBytes -= slice.length;
      return slice;
    }
    let count = 0;
    let size = 0;
    for (const chunk of this.#waiting) {
      if (count > 0 && size + chunk.length > this.#sliceBytes) break;
      count += 1;
      size += chunk.length;
    }
    const taken = this.#waiting.splice(0, count);
    this.#waitingBytes -= size;
    if (taken.length === 1) return first;
    const joined = new Uint8Array(size);
    let offset = 0;
    for (const chunk of taken) {
      joined.set(chunk, offset);
      offset += chunk.length;
    }
    return joined;
  }

  #hand(): void {
    this.#handScheduled = false;
    if (this.#disposed || this.#waiting.length === 0) return;
    const bytes = this.#takeSlice();
    this.#pending += bytes.length;
    this.terminal.write(bytes, () => {
      this.#pending -= bytes.length;
      if (!this.#disposed && this.#waiting.length > 0) {
        // Handing on from inside the callback would let the emulator parse on without yielding.
        this.#handScheduled = true;
        this.#nextTask(() => this.#hand());
      }
      if (this.backlog === 0) for (const resolve of this.#idle.splice(0)) resolve();
    });
  }
}
