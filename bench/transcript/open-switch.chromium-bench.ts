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
import { installSettleProbe, measureOpenAndSwitch, OPEN_SIZES, PAIRS, scriptOpenSwitchThreads, seedOpenSwitch, settleScripts } from "./open-switch-world.ts";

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
  const figures = await measureOpenAndSwitch(
    {
      open,
      switchTo,
      memory: heapAfterCollection,
      shown: (_runId, prompt) => page.locator("[data-chat-row]", { hasText: prompt }).first().waitFor(),
    },
    "JS heap",
  );
  console.log(JSON.stringify({ bench: "open and switch", engine: "chromium", pairs: PAIRS, figures }, null, 1));
}, 1_800_000);
