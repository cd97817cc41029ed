// One streamed chunk to its paint in headless Chromium, on the console's routes under the product's
// policy: a reply streamed into a session of MZX_BENCH_CHUNK_MESSAGES stored messages beside the
// same reply into a 2-message session, alternated over MZX_BENCH_PAIRS pairs (the order swapped
// every pair); medians of each turn's median chunk and their ratio printed. Figures only: the goal
// is printed beside them, never asserted.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { newWorld, serveWorld } from "../../e2e/sidebar/sidebar-world.ts";
import type { StaticServer } from "../../e2e/ui/static-server.ts";
import { launchChromiumProfile } from "../../e2e/support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../../e2e/support/console-page.ts";
import { BIG_MESSAGES, chunkScripts, measureChunkToScreen, scriptChunkThreads, seedChunkSessions, TURN_CHUNKS } from "./chunk-to-screen-world.ts";
import { installProbe, PROMPT, startStreamingSandbox } from "./long-session-world.ts";
import { PAIRS } from "./open-switch-world.ts";

const pageFolder = resolve("build/sidebar-page");

let plane: ControlPlane;
let server: StaticServer;
let sandbox: ChatSandbox;
let profile: string;
let context: BrowserContext;
let page: Page;

const script = <T>(body: string) => page.evaluate(`(() => { ${body} })()`) as Promise<T>;

/** Shows the session from the sidebar, streams one reply into it and answers its median chunk. */
async function streamInto(runId: string): Promise<number> {
  await page.locator(`[data-session-row="${runId}"] a`).click();
  await page.locator(`[data-slot="session-view"][data-run-id="${runId}"] [data-chat-row]`).first().waitFor({ timeout: 60_000 });
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 60_000 }).toBe("Ready");
  await script(chunkScripts.start);
  const composer = page.getByRole("textbox", { name: "Message" });
  await composer.fill(PROMPT);
  await composer.press("Enter");
  await expect.poll(() => script<number>("return window.__mzxProbe.painted.filter((t) => t !== undefined).length;"), { timeout: 120_000, interval: 100 }).toBe(TURN_CHUNKS);
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 30_000 }).toBe("Ready");
  await script(chunkScripts.stop);
  return (await script<number | null>(chunkScripts.median))!;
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
  seedChunkSessions(world);
  serveWorld(plane, world);
  scriptChunkThreads(plane);
  sandbox = await startStreamingSandbox(TURN_CHUNKS);
  scriptAttachSessions(plane, { sandbox, threadId: "th-chunks" });
  scriptRunActions(plane, { runtime: sandbox });
  ({ profile, context, page } = await launchChromiumProfile("mzx-chunk-to-screen-", { width: 1200, height: 800 }));
  await page.addInitScript(installProbe);
  await page.goto(consoleAddress(server, plane, "/projects/p1"));
});

afterAll(async () => {
  await context?.close();
  await server?.close();
  await sandbox?.close();
  await plane?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

it(`streams a reply of ${TURN_CHUNKS} chunks into a ${BIG_MESSAGES}-message session beside a 2-message one`, async () => {
  const measured = await measureChunkToScreen(streamInto);
  console.log(JSON.stringify({ bench: "chunk to screen", engine: "chromium", pairs: PAIRS, chunks: TURN_CHUNKS, figures: [measured] }, null, 1));
}, 1_800_000);
