// The terminal's road in Chromium on the attach harness page (build it with
// `npm run build:chat-harness`): 50 MB of shell output from a real PTY through the sandbox
// stand-in, the client and xterm, against xterm.write alone of the same bytes and against the
// bare WebSocket; and keystroke echo, key to the echo parsed by xterm, against a bare round trip
// of the same keystroke through the stand-in and the PTY.
// Goals: at least 0.8× the throughput of xterm.write alone; echo within 2× at p50 and p99.
import { loadavg } from "node:os";
import { resolve } from "node:path";

import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { startTerminalSandbox, type TerminalSandbox } from "../../testing/sandbox/terminal-sandbox";
import { serveFolder, type StaticServer } from "../../e2e/ui/static-server";
import { comparisonTable, median } from "../shell/report";
import { launchBareChromium, type BareChromium, type BarePage } from "./bare-chromium";

const BYTES = 50 * 1024 * 1024;
const RUNS = 3;
const KEYS = 300;
// xterm parses a write whole before it yields to the page, so writes this large draw few frames.
const JOINED_WRITE_BYTES = 4 * 1024 * 1024;
const GPU_COMPOSITING = ["--enable-gpu-compositing", "--ignore-gpu-blocklist", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"];

let browser: BareChromium;
let page: BarePage;
let server: StaticServer;
let plane: ControlPlane;
let sandbox: TerminalSandbox;

beforeAll(async () => {
  server = await serveFolder(resolve("dist-chat-harness"), "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self' https://127.0.0.1:* ws://127.0.0.1:*");
  plane = await startControlPlane({ allowedOrigins: [server.origin] });
  // A small replay log: 50 MB of output need not be kept for resumes nobody makes.
  sandbox = await startTerminalSandbox({ replayLimit: 64 });
  scriptAttachSessions(plane, { terminal: sandbox });
  // Headless Chromium composites in software by default, which reads every WebGL frame back on
  // the page's thread (~150 ms a frame here); a desktop web view composites on the GPU. SwiftShader
  // as the compositor's GPU keeps that readback off both sides of the comparison.
  // The control plane's test CA is not the browser's: its certificate errors are ignored.
  browser = await launchBareChromium("/usr/bin/chromium", ["--no-sandbox", "--ignore-certificate-errors", ...GPU_COMPOSITING]);
  page = await browser.open(`${server.origin}/terminal.html`, { width: 1000, height: 700 }, "window.terminalBench");
});
afterAll(async () => {
  await browser?.close();
  await sandbox?.close();
  await server?.close();
  await plane?.close();
});

type Bench = typeof import("../../e2e/chat/harness/terminal-bench.ts");
const config = () => ({ baseUrl: plane.origin, runId: "run_bench" });

it("carries 50 MB of shell output and echoes keystrokes", async () => {
  const endToEnd: number[] = [];
  const alone: number[] = [];
  const aloneJoined: number[] = [];
  const socket: number[] = [];
  const loads: string[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    // The machine's load beside each run: the ratios move with it on a shared machine.
    loads.push(loadavg()[0]?.toFixed(1) ?? "?");
    const [full, write, joinedWrite] = await page.evaluate(
      async ({ cfg, bytes, join }) => {
        const bench = (window as unknown as { terminalBench: Bench }).terminalBench;
        const measured = await bench.throughputEndToEnd(cfg, bytes);
        return [measured.ms, await bench.throughputEmulatorAlone(measured.chunks), await bench.throughputEmulatorAlone(measured.chunks, join)];
      },
      { cfg: config(), bytes: BYTES, join: JOINED_WRITE_BYTES },
    );
    endToEnd.push(full);
    alone.push(write);
    aloneJoined.push(joinedWrite);
    socket.push(await page.evaluate(({ cfg, bytes }) => (window as unknown as { terminalBench: Bench }).terminalBench.throughputSocketAlone(cfg, bytes), { cfg: config(), bytes: BYTES }));
  }
  const rate = (ms: number) => BYTES / 1024 / 1024 / (ms / 1000);
  const echo = await page.evaluate(({ cfg, keys }) => (window as unknown as { terminalBench: Bench }).terminalBench.echoEndToEnd(cfg, keys), { cfg: config(), keys: KEYS });
  const rawEcho = await page.evaluate(({ cfg, keys }) => (window as unknown as { terminalBench: Bench }).terminalBench.echoSocketAlone(cfg, keys), { cfg: config(), keys: KEYS });

  const renderers = await page.evaluate(() => (window as unknown as { terminalBench: Bench }).terminalBench.renderersUsed());
  console.info(
    [
      `Renderer of every measured emulator: ${renderers.join(", ")}; load average at each run: ${loads.join(", ")}`,
      comparisonTable("Terminal output, 50 MB (median of 3)", "xterm.write alone", [
        { what: "throughput", unit: "MB/s", product: rate(median(endToEnd)), baseline: rate(median(alone)), compare: "ratio", goal: "≥ 0.80×" },
      ]),
      comparisonTable("", "xterm.write alone, the chunks joined into 4 MB writes", [
        { what: "throughput", unit: "MB/s", product: rate(median(endToEnd)), baseline: rate(median(aloneJoined)), compare: "ratio", goal: "(reference)" },
      ]),
      comparisonTable("", "bare WebSocket", [
        { what: "throughput", unit: "MB/s", product: rate(median(endToEnd)), baseline: rate(median(socket)), compare: "ratio", goal: "(reference)" },
      ]),
      comparisonTable(`Keystroke echo (${KEYS} keys)`, "bare ws round trip", [
        { what: "p50", unit: "ms", product: echo.p50, baseline: rawEcho.p50, compare: "ratio", goal: "≤ 2×" },
        { what: "p99", unit: "ms", product: echo.p99, baseline: rawEcho.p99, compare: "ratio", goal: "≤ 2×" },
      ]),
    ].join("\n\n"),
  );
  expect(endToEnd.every(Number.isFinite)).toBe(true);
});
