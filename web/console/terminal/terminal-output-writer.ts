// Feeds output bytes to the emulator without outrunning its parser: one write is in flight at a
// time, and what arrives meanwhile waits here and goes on joined (at most the high-water mark per
// write), so the emulator never discards a burst, nothing is lost, and a flood of small frames
// becomes a few large writes.

export interface WritableTerminal {
  write(data: Uint8Array | string, callback?: () => void): void;
}

export const OUTPUT_HIGH_WATER_BYTES = 4 * 1024 * 1024;

export class TerminalOutputWriter {
  #pending = 0;
  #waiting: Uint8Array[] = [];
  #idle: (() => void)[] = [];
  #disposed = false;

  constructor(
    private readonly terminal: WritableTerminal,
    private readonly highWater = OUTPUT_HIGH_WATER_BYTES,
  ) {}

  /** Bytes handed to the emulator and not yet parsed, plus those still held here. */
  get backlog(): number {
    return this.#pending + this.#waiting.reduce((total, chunk) => total + chunk.length, 0);
  }

  write(bytes: Uint8Array): void {
    if (this.#disposed || bytes.length === 0) return;
    if (this.#waiting.length > 0 || this.#pending > 0) this.#waiting.push(bytes);
    else this.#hand(bytes);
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
  }

  dispose(): void {
    this.#disposed = true;
    this.#waiting = [];
    for (const resolve of this.#idle.splice(0)) resolve();
  }

  /** What waits, joined into one write of at most the high-water mark (a larger chunk alone). */
  #takeWaiting(): Uint8Array {
    let count = 0;
    let size = 0;
    for (const chunk of this.#waiting) {
      if (count > 0 && size + chunk.length > this.highWater) break;
      count += 1;
      size += chunk.length;
    }
    const taken = this.#waiting.splice(0, count);
    if (taken.length === 1) return taken[0] as Uint8Array;
    const joined = new Uint8Array(size);
    let offset = 0;
    for (const chunk of taken) {
      joined.set(chunk, offset);
      offset += chunk.length;
    }
    return joined;
  }

  #hand(bytes: Uint8Array): void {
    this.#pending += bytes.length;
    this.terminal.write(bytes, () => {
      this.#pending -= bytes.length;
      if (!this.#disposed && this.#waiting.length > 0 && this.#pending === 0) this.#hand(this.#takeWaiting());
      if (this.backlog === 0) for (const resolve of this.#idle.splice(0)) resolve();
    });
  }
}
