import { describe, expect, it } from "vitest";

import { TerminalOutputWriter } from "./terminal-output-writer.ts";

/** An emulator that parses when told to, as xterm does between frames. */
class SlowTerminal {
  readonly written: number[] = [];
  readonly callbacks: (() => void)[] = [];
  write(data: Uint8Array | string, callback?: () => void): void {
    this.written.push(...(typeof data === "string" ? [data.length] : Array.from(data).filter((_, i) => i % 2 === 0)));
    if (callback) this.callbacks.push(callback);
  }
  parse(): void {
    this.callbacks.shift()?.();
  }
}

describe("the output writer", () => {
  it("keeps one write in flight and hands what waited on in order, joined up to the mark", async () => {
    const terminal = new SlowTerminal();
    const writer = new TerminalOutputWriter(terminal, 4);
    for (let value = 1; value <= 5; value += 1) writer.write(new Uint8Array([value, value]));
    expect(terminal.written).toEqual([1]);
    expect(writer.backlog).toBe(10);
    const idle = writer.whenIdle();
    terminal.parse();
    expect(terminal.written).toEqual([1, 2, 3]);
    expect(terminal.callbacks).toHaveLength(1);
    while (terminal.callbacks.length > 0) terminal.parse();
    expect(terminal.written).toEqual([1, 2, 3, 4, 5]);
    await idle;
    expect(writer.backlog).toBe(0);
  });

  it("writes nothing after dispose and drops what it held on clear", () => {
    const terminal = new SlowTerminal();
    const writer = new TerminalOutputWriter(terminal, 1);
    writer.write(new Uint8Array([1]));
    writer.write(new Uint8Array([2]));
    writer.clear();
    terminal.parse();
    writer.dispose();
    writer.write(new Uint8Array([3]));
    expect(terminal.written).toEqual([1]);
  });
});
