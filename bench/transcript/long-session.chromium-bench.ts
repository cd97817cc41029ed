// The long session end to end in headless Chromium, on the console's routes under the product's
// policy: with MZX_BENCH_MESSAGES stored messages open, the sandbox stand-in streams
// MZX_BENCH_CHUNKS chunks 5 ms apart through the ACP SDK agent. Prints the event-loop lag and busy
// share (Long Tasks beside them as a cross-check), chunk-to-screen latency and main-thread time
// per flush, then the heap after switching to the other thread (collected through the DevTools
// protocol; the WeakRef probes on the old thread's rows and records must be empty).
import { rmSync, writeFileSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { newWorld, serveWorld } from "../../e2e/sidebar/sidebar-world.ts";
import type { StaticServer } from "../../e2e/ui/static-server.ts";
import { CHUNKS, GOALS, installProbe, KEY_INTERVAL_MS, LONG_RUN, MESSAGES, OTHER_RUN, pageScripts, PROMPT, scriptLongThreads, seedLongSessions, startStreamingSandbox, TYPED_WHILE_STREAMING, type ProbeFigures } from "./long-session-world.ts";
import { launchChromiumProfile } from "../../e2e/support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../../e2e/support/console-page.ts";

const pageFolder = resolve("build/sidebar-page");
const PROFILE = process.env.MZX_BENCH_PROFILE;

let plane: ControlPlane;
let server: StaticServer;
let sandbox: ChatSandbox;
let profile: string;
let context: BrowserContext;
let page: Page;

const script = <T>(body: string) => page.evaluate(`(() => { ${body} })()`) as Promise<T>;

async function heapAfterCollection(): Promise<number> {
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  await cdp.detach();
  return usedSize;
}

beforeAll(async () => {
  // MZX_BENCH_PROFILE names a file for a CPU profile of the streaming, taken from an unminified build.
  // Vitest runs with NODE_ENV "test", which would bundle React's development build.
  const environment = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ configFile: resolve("e2e/sidebar/page/vite.config.ts"), mode: "production", logLevel: "warn", ...(PROFILE ? { build: { minify: false } } : {}) });
  } finally {
    process.env.NODE_ENV = environment;
  }
  ({ server, plane } = await serveConsolePage(pageFolder));
  const world = newWorld();
  seedLongSessions(world);
  serveWorld(plane, world);
  scriptLongThreads(plane);
  sandbox = await startStreamingSandbox();
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  scriptRunActions(plane, { runtime: sandbox });
  ({ profile, context, page } = await launchChromiumProfile("mzx-long-session-", { width: 1200, height: 800 }));
  await page.addInitScript(installProbe);
  await page.goto(consoleAddress(server, plane, `/projects/p1/runs/${LONG_RUN}`));
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  await sandbox?.close();
  await plane?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

it(`streams ${CHUNKS} chunks into a session of ${MESSAGES} stored messages, then releases it on a switch`, async () => {
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 60_000 }).toBe("Ready");
  await page.locator("[data-chat-row]").first().waitFor();
  const profiler = PROFILE ? await context.newCDPSession(page) : undefined;
  await profiler?.send("Profiler.enable");
  await profiler?.send("Profiler.start");
  await script(pageScripts.start);
  const composer = page.getByRole("textbox", { name: "Message" });
  await composer.fill(PROMPT);
  await composer.press("Enter");
  // Typing waits for the first chunk, so every key lands while the answer streams.
  await expect.poll(() => script<number>(pageScripts.painted), { timeout: 60_000, interval: 20 }).toBeGreaterThan(0);
  for (const key of TYPED_WHILE_STREAMING) {
    await page.keyboard.press(key === " " ? "Space" : key);
    await page.waitForTimeout(KEY_INTERVAL_MS);
  }
  await expect.poll(() => script<number>(pageScripts.painted), { timeout: 120_000, interval: 250 }).toBe(CHUNKS);
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 30_000 }).toBe("Ready");
  await script(pageScripts.stop);
  if (profiler && PROFILE) writeFileSync(PROFILE, JSON.stringify((await profiler.send("Profiler.stop")).profile));
  const streaming = await script<ProbeFigures>(pageScripts.results);

  const probes = await script<number>(pageScripts.takeProbes);
  const heapBefore = await heapAfterCollection();
  await page.locator(`[data-session-row="${OTHER_RUN}"] a`).click();
  await page.locator("[data-chat-row]", { hasText: "Task b" }).first().waitFor({ timeout: 60_000 });
  const heapAfter = await heapAfterCollection();
  const live = await script<number>(pageScripts.liveProbes);

  console.log(
    JSON.stringify({
      bench: "long session end to end",
      engine: "chromium",
      messages: MESSAGES,
      ...streaming,
      heap: { probes, liveAfterSwitch: live, usedBeforeSwitch: heapBefore, usedAfterSwitch: heapAfter },
      goals: GOALS,
    }),
  );
  expect(streaming.shown).toBe(CHUNKS);
  expect(probes).toBeGreaterThan(0);
}, 600_000);
