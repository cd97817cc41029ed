// The scroller in headless Chromium, each against a baseline in the same run: find in conversation
// per keystroke over 10,000 messages beside a plain indexOf scan of the same texts (goal: at most
// 2x), and opening 5,000 rows until settled beside the same rows drawn without virtualisation
// (goal: at most 0.2x in time and heap). Sizes: MZX_BENCH_MESSAGES, MZX_BENCH_ROWS.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import { serveFolder, type StaticServer } from "../../../e2e/ui/static-server.ts";

const MESSAGES = Number(process.env.MZX_BENCH_MESSAGES ?? 10_000);
const ROWS = Number(process.env.MZX_BENCH_ROWS ?? 5_000);
const ROUNDS = 3;

let server: StaticServer;
let profile: string;
let context: BrowserContext;

beforeAll(async () => {
  await build({ configFile: resolve("bench/console/scroller/page/vite.config.ts") });
  server = await serveFolder(resolve("build/scroller-bench-page"), "default-src 'self'; style-src 'self' 'unsafe-inline'");
  profile = mkdtempSync(join(tmpdir(), "mzx-scroller-bench-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1200, height: 800 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
  });
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function freshPage(query = ""): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${server.origin}/index.html${query}`);
  await expect.poll(() => page.title()).toBe("ready");
  return page;
}

async function heapAfterCollection(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

const ratio = (ours: number, baseline: number) => Math.round((ours / baseline) * 100) / 100;

it("find in conversation per keystroke against a plain indexOf scan", async () => {
  const page = await freshPage(process.env.MZX_BENCH_HIGHLIGHTS === "off" ? "?highlights=off" : "");
  const result = (await page.evaluate(
    ([count, rounds]) => (window as unknown as { runSearchBench(count: number, typed: string, rounds: number): Promise<unknown> }).runSearchBench(count, "review needle", rounds),
    [MESSAGES, ROUNDS] as const,
  )) as { keystrokes: number; ours: { median: number; mean: number }; baseline: { median: number; mean: number }; counter: string };
  console.log(
    JSON.stringify({
      bench: "ChatSearch per keystroke",
      messages: MESSAGES,
      ...result,
      ratioMedian: ratio(result.ours.median, result.baseline.median),
      ratioMean: ratio(result.ours.mean, result.baseline.mean),
      goal: "<= 2",
    }),
  );
  expect(result.keystrokes).toBeGreaterThan(0);
  await page.close();
}, 600_000);

it("opening rows until settled against the same rows without virtualisation", async () => {
  const runs: Record<"virtual" | "plain", { elapsed: number[]; heap: number[]; nodes: number[] }> = {
    virtual: { elapsed: [], heap: [], nodes: [] },
    plain: { elapsed: [], heap: [], nodes: [] },
  };
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const kind of ["plain", "virtual"] as const) {
      const page = await freshPage();
      const before = await heapAfterCollection(page);
      const result = (await page.evaluate(
        ([which, count]) => (window as unknown as { runOpenBench(kind: string, count: number): Promise<unknown> }).runOpenBench(which, count),
        [kind, ROWS] as const,
      )) as { elapsed: number; nodes: number };
      const after = await heapAfterCollection(page);
      runs[kind].elapsed.push(result.elapsed);
      runs[kind].heap.push(after - before);
      runs[kind].nodes.push(result.nodes);
      await page.close();
    }
  }
  const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
  const figures = {
    bench: "open rows until settled",
    rows: ROWS,
    virtualMs: median(runs.virtual.elapsed),
    plainMs: median(runs.plain.elapsed),
    timeRatio: ratio(median(runs.virtual.elapsed), median(runs.plain.elapsed)),
    virtualHeapBytes: median(runs.virtual.heap),
    plainHeapBytes: median(runs.plain.heap),
    heapRatio: ratio(median(runs.virtual.heap), median(runs.plain.heap)),
    virtualNodes: median(runs.virtual.nodes),
    plainNodes: median(runs.plain.nodes),
    goal: "<= 0.2",
  };
  console.log(JSON.stringify(figures));
  expect(figures.virtualNodes).toBeLessThan(figures.plainNodes);
}, 900_000);
