// "Show all" on 100,000 coloured lines of command output in headless Chromium, against the same
// text stripped of its colours in one <pre> text node in the same run (goal: at most 3× in time
// and memory). Time runs from the click to the end of the next frame. Memory is taken after
// collection, with the output shown minus before mounting (the texts already made): the JS heap,
// and the renderer's private memory, which also holds the engine's DOM and layout of the lines.
// Sizes: MZX_BENCH_OUTPUT_LINES, MZX_BENCH_ROUNDS.
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { resolve } from "node:path";

import { chromium, type Browser, type Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import { serveFolder, type StaticServer } from "../../e2e/ui/static-server.ts";

const LINES = Number(process.env.MZX_BENCH_OUTPUT_LINES ?? 100_000);
const ROUNDS = Number(process.env.MZX_BENCH_ROUNDS ?? 5);

type Kind = "product" | "baseline";
interface BenchWindow {
  prepareBench(lines: number): Promise<void>;
  mountBench(kind: Kind): Promise<void>;
  showAllBench(): Promise<{ elapsed: number; textLength: number; shownChars: number; nodes: number }>;
}

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
  await build({ configFile: resolve("bench/console/command-output-page/vite.config.ts") });
  server = await serveFolder(resolve("build/command-output-bench-page"), "default-src 'self'; style-src 'self' 'unsafe-inline'");
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function heapAfterCollection(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

/** Private memory of the renderer processes, read from /proc. */
async function rendererPrivateBytes(pids: readonly number[]): Promise<number> {
  let total = 0;
  for (const pid of pids) {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    for (const match of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB$/gm)) total += Number(match[1]) * 1024;
  }
  return total;
}

async function rendererPids(): Promise<number[]> {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = (await cdp.send("SystemInfo.getProcessInfo")) as { processInfo: { type: string; id: number }[] };
  await cdp.detach();
  return processInfo.filter((each) => each.type === "renderer").map((each) => each.id);
}

async function measure(kind: Kind) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  try {
    await page.goto(`${server.origin}/index.html`);
    await expect.poll(() => page.title()).toBe("ready");
    await page.evaluate((lines) => (window as unknown as BenchWindow).prepareBench(lines), LINES);
    const pids = await rendererPids();
    const before = await heapAfterCollection(page);
    const privateBefore = await rendererPrivateBytes(pids);
    await page.evaluate((which) => (window as unknown as BenchWindow).mountBench(which), kind);
    const shown = await page.evaluate(() => (window as unknown as BenchWindow).showAllBench());
    const after = await heapAfterCollection(page);
    const privateAfter = await rendererPrivateBytes(pids);
    return { ...shown, heap: after - before, renderer: privateAfter - privateBefore };
  } finally {
    await context.close();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const ratio = (ours: number, baseline: number) => Math.round((ours / baseline) * 100) / 100;

it("Show all on coloured output against the stripped text in one <pre>", async () => {
  const runs: Record<Kind, { elapsed: number[]; heap: number[]; renderer: number[]; nodes: number[] }> = {
    product: { elapsed: [], heap: [], renderer: [], nodes: [] },
    baseline: { elapsed: [], heap: [], renderer: [], nodes: [] },
  };
  const load = [loadavg()[0]!];
  for (let round = 0; round < ROUNDS; round += 1) {
    // Alternate the order so drift in the machine's load hits both.
    for (const kind of round % 2 === 0 ? (["baseline", "product"] as const) : (["product", "baseline"] as const)) {
      const result = await measure(kind);
      if (kind === "baseline") expect(result.shownChars).toBe(result.textLength);
      runs[kind].elapsed.push(result.elapsed);
      runs[kind].heap.push(result.heap);
      runs[kind].renderer.push(result.renderer);
      runs[kind].nodes.push(result.nodes);
    }
  }
  load.push(loadavg()[0]!);
  const figures = {
    bench: "Show all on coloured command output",
    lines: LINES,
    rounds: ROUNDS,
    loadAverage: load.map((value) => Math.round(value * 100) / 100),
    productMs: median(runs.product.elapsed),
    baselineMs: median(runs.baseline.elapsed),
    timeRatio: ratio(median(runs.product.elapsed), median(runs.baseline.elapsed)),
    productHeapBytes: median(runs.product.heap),
    baselineHeapBytes: median(runs.baseline.heap),
    // A text node's string leaves the JS heap for the engine's own memory, so the baseline's JS heap
    // can shrink; the renderer's memory counts both sides whole.
    heapRatio: median(runs.baseline.heap) > 0 ? ratio(median(runs.product.heap), median(runs.baseline.heap)) : null,
    productRendererBytes: median(runs.product.renderer),
    baselineRendererBytes: median(runs.baseline.renderer),
    rendererRatio: ratio(median(runs.product.renderer), median(runs.baseline.renderer)),
    productNodes: median(runs.product.nodes),
    baselineNodes: median(runs.baseline.nodes),
    goal: "<= 3 in time and heap",
  };
  console.log(JSON.stringify(figures));
  expect(figures.productNodes).toBeGreaterThan(0);
}, 900_000);
