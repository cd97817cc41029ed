import { describe, expect, it } from "vitest";

import { TerminalOutputWriter } from "./terminal-output-writer.ts";

/** An emulator that parses when told to, as xterm does between frames. */
class SlowTerminal {
  readonly writes: number[][] = [];
  readonly callbacks: (() => void)[] = [];
  write(data: Uint8Array | string, callback?: () => void): void {
    this.writes.push(typeof data === "string" ? [data.length] : Array.from(data));
    if (callback) this.callbacks.push(callback);
  }
  parse(): void {
    this.callbacks.shift()?.();
  }
}

/** Later tasks, run when the test says so. */
class Tasks {
  readonly queued: (() => void)[] = [];
  readonly next = (run: () => void) => void this.queued.push(run);
  run(): void {
    this.queued.shift()?.();
  }
}

const bytes = (...values: number[]) => new Uint8Array(values);

describe("the output writer", () => {
  it("keeps one write in flight and hands on in later tasks, small chunks joined and large ones cut", async () => {
    const terminal = new SlowTerminal();
    const tasks = new Tasks();
    const writer = new TerminalOutputWriter(terminal, { sliceBytes: 4, nextTask: tasks.next });
    writer.write(bytes(1));
    writer.write(bytes(2, 3));
    writer.write(bytes(4, 5));
    writer.write(bytes(6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    expect(terminal.writes).toEqual([[1]]);
    expect(writer.backlog).toBe(15);
    const idle = writer.whenIdle();

    terminal.parse();
    // The next slice waits for a task of its own, so the emulator yields between slices.
    expect(terminal.writes).toHaveLength(1);
    expect(tasks.queued).toHaveLength(1);
    const expected = [[1], [2, 3, 4, 5], [6, 7, 8, 9], [10, 11, 12, 13], [14, 15]];
    for (let step = 2; step <= expected.length; step += 1) {
      tasks.run();
      expect(terminal.writes).toEqual(expected.slice(0, step));
      terminal.parse();
    }
    expect(tasks.queued).toHaveLength(0);
    await idle;
    expect(writer.backlog).toBe(0);

    // Output at a typing pace goes straight to the emulator.
    writer.write(bytes(16));
    expect(terminal.writes.at(-1)).toEqual([16]);
  });

  it("writes nothing after dispose and drops what it held on clear", () => {
    const terminal = new SlowTerminal();
    const tasks = new Tasks();
    const writer = new TerminalOutputWriter(terminal, { sliceBytes: 1, nextTask: tasks.next });
    writer.write(bytes(1));
    writer.write(bytes(2));
    writer.write(bytes(3));
    terminal.parse();
    writer.clear();
    tasks.run();
    writer.dispose();
    writer.write(bytes(4));
    tasks.run();
    expect(terminal.writes).toEqual([[1]]);
  });
});
