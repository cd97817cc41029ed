// The terminal transport without a browser: 50 MB of shell output through the sandbox stand-in to
// a bare `ws` client in its own process, against the same command read straight off a PTY in this
// process. Tells whether the stand-in or the PTY limits what the page can be given.
import { fork } from "node:child_process";
import { loadavg } from "node:os";
import { resolve } from "node:path";

import { spawn } from "@lydell/node-pty";
import { afterAll, beforeAll, expect, it } from "vitest";

import { startTerminalSandbox, type TerminalSandbox } from "../../testing/sandbox/terminal-sandbox";
import { comparisonTable, median } from "../shell/report";

const BYTES = 50 * 1024 * 1024;
const RUNS = 3;
const command = `yes 'terminal output line 0123456789 abcdefghijklmnopqrstuvwxyz' | head -c ${BYTES}; echo; printf '\\102ENCH-END\\n'\r`;

let sandbox: TerminalSandbox;
beforeAll(async () => {
  sandbox = await startTerminalSandbox({ replayLimit: 64 });
});
afterAll(() => sandbox?.close());

/** Milliseconds from the command to the marker, read off a PTY with nothing else on the way. */
async function ptyAlone(): Promise<{ ms: number; reads: number }> {
  const shell = spawn("bash", ["--norc", "--noprofile"], { name: "xterm-256color", cols: 100, rows: 30, cwd: process.cwd(), encoding: null, env: { PATH: process.env.PATH ?? "/usr/bin:/bin", TERM: "xterm-256color", LANG: "C.UTF-8", PS1: "$ " } });
  let started = 0;
  let reads = 0;
  let tail = "";
  const ms = await new Promise<number>((done) => {
    shell.onData((chunk) => {
      if (started === 0) return;
      const bytes = chunk as unknown as Buffer;
      reads += 1;
      const seen = tail + bytes.subarray(Math.max(0, bytes.length - 256)).toString("latin1");
      tail = seen.slice(-16);
      if (seen.includes("BENCH-END")) done(performance.now() - started);
    });
    setTimeout(() => {
      started = performance.now();
      shell.write(command);
    }, 300);
  });
  shell.kill();
  return { ms, reads };
}

let attach = 0;
/** Milliseconds from the command to the marker at a bare client in another process. */
async function throughStandIn(): Promise<{ ms: number; frames: number }> {
  attach += 1;
  const binding = { runId: "run_bench", attachSessionId: `as_bench_${attach}`, runtimeId: `rt_bench_${attach}`, assignmentGeneration: 1 };
  const jwt = sandbox.mintToken(binding, 60_000);
  const client = fork(resolve("bench/terminal/stand-in-client.mjs"), [sandbox.attachUrl(binding.runId, binding.attachSessionId), jwt, JSON.stringify({ ...binding, routeKind: "human_terminal" }), String(BYTES)]);
  return new Promise((done, fail) => {
    client.once("message", (result) => done(result as { ms: number; frames: number }));
    client.once("exit", (code) => fail(new Error(`stand-in client exited with ${code}`)));
  });
}

it("carries 50 MB from the PTY through the stand-in to a bare client", async () => {
  const pty: number[] = [];
  const standIn: number[] = [];
  const frames: number[] = [];
  const reads: number[] = [];
  const loads: string[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    loads.push(loadavg()[0]?.toFixed(1) ?? "?");
    // Order-balanced: the machine's load drifts between the two halves of a run.
    const pair = run % 2 === 0 ? [ptyAlone, throughStandIn] : [throughStandIn, ptyAlone];
    for (const measure of pair) {
      const result = await measure();
      if ("reads" in result) (pty.push(result.ms), reads.push(result.reads));
      else (standIn.push(result.ms), frames.push(result.frames));
    }
  }
  const rate = (ms: number) => BYTES / 1024 / 1024 / (ms / 1000);
  console.info(
    [
      `Load average at each run: ${loads.join(", ")}; PTY reads ${median(reads)}, stand-in frames ${median(frames)} (medians)`,
      comparisonTable("Terminal transport, 50 MB (median of 3)", "PTY alone", [
        { what: "throughput", unit: "MB/s", product: rate(median(standIn)), baseline: rate(median(pty)), compare: "ratio", goal: "(reference)" },
      ]),
    ].join("\n\n"),
  );
  expect(standIn.every(Number.isFinite)).toBe(true);
});
