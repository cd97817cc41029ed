// Typing and drawing while a reply streams, in headless Chromium on the console's routes under the
// product's policy, with MZX_BENCH_MESSAGES stored messages open and MZX_BENCH_CHUNKS chunks
// streamed 5 ms apart by the ACP SDK agent. Two figures, each against its baseline in the same
// run, alternated over MZX_BENCH_ROUNDS rounds (medians of the rounds' medians):
// - keystroke to paint while the reply streams, against keystrokes into the same idle session;
// - the render of a frame that shows the reply (style, layout, paint), against a bare page whose
//   markdown renderer alone draws the same chunks on the same schedule.
import { rmSync } from "node:fs";
import { loadavg } from "node:os";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { newWorld, serveWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { serveFolder, type StaticServer } from "../../e2e/ui/static-server.ts";
import { launchChromiumProfile } from "../../e2e/support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../../e2e/support/console-page.ts";
import { poll } from "../../e2e/support/poll.ts";
import { buildTestPage } from "../../e2e/support/test-page-build.ts";
import { startBareStream, type BareStream } from "./bare-stream.ts";
import { CHUNKS, KEY_INTERVAL_MS, LONG_RUN, MESSAGES, PROMPT, scriptLongThreads, seedLongSessions, startStreamingSandbox } from "./long-session-world.ts";
import { alternatedRounds, installStreamingProbe, streamingProbeScripts, type StreamingSamples } from "./streaming-probe.ts";
import { chunkToken } from "./transcript-inputs.ts";

const ROUNDS = Number(process.env.MZX_BENCH_ROUNDS ?? 5);
const TYPED = "typing along";

let plane: ControlPlane;
let server: StaticServer;
let bareServer: StaticServer;
let bareStream: BareStream;
let sandbox: ChatSandbox;
let profile: string;
let context: BrowserContext;
let page: Page;
let bare: Page;

const script = <T>(target: Page, body: string) => target.evaluate(`(() => { ${body} })()`) as Promise<T>;
const lastToken = chunkToken(CHUNKS - 1);

beforeAll(async () => {
  // Vitest runs with NODE_ENV "test", which would bundle React's development build.
  const environment = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  try {
    await build({ configFile: resolve("e2e/sidebar/page/vite.config.ts"), mode: "production", logLevel: "warn" });
    await buildTestPage("bench/transcript/bare-stream-page/vite.config.ts");
  } finally {
    process.env.NODE_ENV = environment;
  }
  ({ server, plane } = await serveConsolePage(resolve("build/sidebar-page")));
  const world = newWorld();
  seedLongSessions(world);
  serveWorld(plane, world);
  scriptLongThreads(plane);
  sandbox = await startStreamingSandbox();
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  scriptRunActions(plane, { runtime: sandbox });
  bareStream = await startBareStream(CHUNKS);
  bareServer = await serveFolder(resolve("build/bare-stream-page"), "default-src 'self'; connect-src ws://127.0.0.1:*; style-src 'self' 'unsafe-inline'");
  ({ profile, context, page } = await launchChromiumProfile("mzx-streaming-input-", { width: 1200, height: 800 }));
  await context.addInitScript(installStreamingProbe);
  await page.goto(consoleAddress(server, plane, `/projects/p1/runs/${LONG_RUN}`));
  bare = await context.newPage();
  await bare.setViewportSize({ width: 1200, height: 800 });
  await bare.goto(`${bareServer.origin}/index.html?ws=${bareStream.port}`);
  await poll(async () => ((await bare.title()) === "ready" ? true : undefined), "the bare page");
}, 300_000);

afterAll(async () => {
  await context?.close();
  await server?.close();
  await bareServer?.close();
  await bareStream?.close();
  await sandbox?.close();
  await plane?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const replyShows = (target: Page, token: string) =>
  target.evaluate((wanted) => [...document.querySelectorAll('[data-chat-row][data-message-role="assistant"]')].at(-1)?.textContent?.includes(wanted) ?? false, token);

async function typeKeys(): Promise<void> {
  for (const key of TYPED) {
    await page.keyboard.press(key === " " ? "Space" : key);
    await page.waitForTimeout(KEY_INTERVAL_MS);
  }
}

async function idleTyping(): Promise<StreamingSamples> {
  const composer = page.getByRole("textbox", { name: "Message" });
  await composer.fill("");
  await page.bringToFront();
  await composer.focus();
  await script(page, streamingProbeScripts.start);
  await typeKeys();
  await page.waitForTimeout(100);
  return script<StreamingSamples>(page, streamingProbeScripts.take);
}

async function streaming(): Promise<StreamingSamples> {
  const composer = page.getByRole("textbox", { name: "Message" });
  await page.bringToFront();
  await composer.fill(PROMPT);
  await script(page, streamingProbeScripts.start);
  await composer.press("Enter");
  // Typing waits for the first chunk, so every key lands while the answer streams.
  await expect.poll(() => replyShows(page, chunkToken(0)), { timeout: 60_000, interval: 20 }).toBe(true);
  await typeKeys();
  await expect.poll(() => replyShows(page, lastToken), { timeout: 120_000, interval: 100 }).toBe(true);
  const samples = await script<StreamingSamples>(page, streamingProbeScripts.take);
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 30_000 }).toBe("Ready");
  return samples;
}

async function bareStreaming(): Promise<StreamingSamples> {
  await bare.bringToFront();
  await script(bare, `${streamingProbeScripts.start} window.bareStream.restart();`);
  await expect.poll(() => bare.evaluate(() => document.querySelector("[data-chat-row]")!.hasAttribute("data-streaming")), { timeout: 120_000, interval: 100 }).toBe(false);
  return script<StreamingSamples>(bare, streamingProbeScripts.take);
}

it(`types and draws while ${CHUNKS} chunks stream into a session of ${MESSAGES} messages, against its baselines`, async () => {
  await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 60_000 }).toBe("Ready");
  await page.locator("[data-chat-row]").first().waitFor();
  const load = [loadavg()[0]!];
  const figures = await alternatedRounds(ROUNDS, { idle: idleTyping, streaming, bare: bareStreaming });
  load.push(loadavg()[0]!);
  console.log(
    JSON.stringify({
      bench: "typing and drawing while a reply streams",
      engine: "chromium",
      messages: MESSAGES,
      chunks: CHUNKS,
      loadAverage: load.map((value) => Math.round(value * 100) / 100),
      ...figures,
    }),
  );
  expect(figures.keystrokeMs.streaming.samples).toBeGreaterThan(0);
  expect(figures.frameRenderMs.bare.samples).toBeGreaterThan(0);
}, 1_800_000);
