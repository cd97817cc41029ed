// Opening and switching big sessions in headless Chromium, on the console's routes under the
// product's policy, each figure next to its 2-message baseline in the same run (alternated,
// medians and the ratio printed): a session opened from the sidebar of a freshly loaded console, a switch pair between two
// sessions in the sidebar, and the JS heap after a collection over many switch pairs (the slope
// of a least-squares fit). Figures only: the goals are printed beside them, never asserted.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import type { ControlPlane } from "../../testing/control-plane/index.ts";
import { newWorld, serveWorld } from "../../e2e/sidebar/sidebar-world.ts";
import type { StaticServer } from "../../e2e/ui/static-server.ts";
import { launchChromiumProfile } from "../../e2e/support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../../e2e/support/console-page.ts";
import {
  bigRun,
  figure,
  installSettleProbe,
  lastPrompt,
  MEMORY_PAIRS,
  mib,
  OPEN_SIZES,
  PAIRS,
  scriptOpenSwitchThreads,
  seedOpenSwitch,
  settleScripts,
  slope,
  SMALL_A,
  SMALL_B,
} from "./open-switch-world.ts";

const pageFolder = resolve("build/sidebar-page");

let plane: ControlPlane;
let server: StaticServer;
let profile: string;
let context: BrowserContext;
let page: Page;

const script = <T>(body: string) => page.evaluate(`(() => { ${body} })()`) as Promise<T>;

async function upAfter(what: string): Promise<number> {
  let elapsed: number | null = null;
  await expect.poll(async () => (elapsed = await script<number | null>(settleScripts.elapsed)), { timeout: 120_000, interval: 25, message: what }).not.toBeNull();
  return elapsed!;
}

/** A click on the session's row in the sidebar until its first screen is up. */
async function switchTo(runId: string): Promise<number> {
  await script(settleScripts.want(runId));
  await page.locator(`[data-session-row="${runId}"] a`).click();
  return upAfter(`switched to ${runId}`);
}

/** The same click in a freshly loaded console, whose caches hold no thread yet. */
async function open(runId: string): Promise<number> {
  await page.goto(consoleAddress(server, plane, "/projects/p1"));
  await page.locator(`[data-session-row="${runId}"] a`).waitFor();
  return switchTo(runId);
}

async function heapAfterCollection(): Promise<number> {
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

beforeAll(async () => {
  // Vitest runs with NODE_ENV "test", which would bundle React's development build.
  const environment = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ configFile: resolve("e2e/sidebar/page/vite.config.ts"), mode: "production", logLevel: "warn" });
  } finally {
    process.env.NODE_ENV = environment;
  }
  ({ server, plane } = await serveConsolePage(pageFolder));
  const world = newWorld();
  seedOpenSwitch(world);
  serveWorld(plane, world);
  scriptOpenSwitchThreads(plane);
  ({ profile, context, page } = await launchChromiumProfile("mzx-open-switch-", { width: 1200, height: 800 }));
  await page.addInitScript(installSettleProbe);
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  await plane?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

it(`opens sessions of ${OPEN_SIZES.join(" and ")} messages and switches between two, beside 2-message sessions`, async () => {
  const figures = [];
  // One unmeasured open of each warms the caches both sides share (the page's files, the fonts).
  await open(SMALL_A);
  for (const size of OPEN_SIZES) await open(bigRun(size));
  for (const size of OPEN_SIZES) {
    const big: number[] = [];
    const small: number[] = [];
    for (let pair = 0; pair < PAIRS; pair += 1) {
      // Alternated, the order swapped every pair.
      if (pair % 2 === 0) {
        small.push(await open(SMALL_A));
        big.push(await open(bigRun(size)));
      } else {
        big.push(await open(bigRun(size)));
        small.push(await open(SMALL_A));
      }
    }
    figures.push(figure(`open a ${size}-message session`, big, small, size >= 50_000 ? 1.6 : 1.3));
  }

  const [size] = OPEN_SIZES as [number];
  const pairOf = async (a: string, b: string) => (await switchTo(b)) + (await switchTo(a));
  await open(bigRun(size));
  await pairOf(bigRun(size), bigRun(size, "b"));
  await pairOf(SMALL_A, SMALL_B);
  const big: number[] = [];
  const small: number[] = [];
  for (let pair = 0; pair < PAIRS; pair += 1) {
    big.push(await pairOf(bigRun(size), bigRun(size, "b")));
    small.push(await pairOf(SMALL_A, SMALL_B));
  }
  figures.push(figure(`switch between two ${size}-message sessions (a pair)`, big, small, 1.3));
  // The first screen is the end of the thread.
  await page.locator("[data-chat-row]", { hasText: lastPrompt(2, "a") }).first().waitFor();

  // Memory: the heap after a collection, once per switch pair; its growth is the fit's slope.
  const memory = async (a: string, b: string) => {
    await pairOf(a, b);
    const heap = [await heapAfterCollection()];
    for (let pair = 0; pair < MEMORY_PAIRS; pair += 1) {
      await pairOf(a, b);
      heap.push(await heapAfterCollection());
    }
    return heap;
  };
  const bigHeap = await memory(bigRun(size), bigRun(size, "b"));
  const smallHeap = await memory(SMALL_A, SMALL_B);
  const memoryFigure = {
    figure: `JS heap per switch pair over ${MEMORY_PAIRS} pairs (${size} messages)`,
    growthPerPairMiB: mib(slope(bigHeap)),
    baselineGrowthPerPairMiB: mib(slope(smallHeap)),
    goal: "<= 0.2 MiB a pair",
    heapMiB: { first: mib(bigHeap[0]!), last: mib(bigHeap.at(-1)!), baselineFirst: mib(smallHeap[0]!), baselineLast: mib(smallHeap.at(-1)!) },
  };
  console.log(JSON.stringify({ bench: "open and switch", engine: "chromium", pairs: PAIRS, figures: [...figures, memoryFigure] }, null, 1));
}, 1_800_000);
