// Typing and drawing while a reply streams, in the real shell (WebKitGTK) under its real policy:
// the same world, probe and rounds as the Chromium run. The bare page (the markdown renderer
// alone drawing the same chunks on the same schedule) runs in WebKitGTK's own MiniBrowser at the
// console's view size.
import type { AddressInfo } from "node:net";
import { resolve } from "node:path";
import type { Server } from "node:tls";

import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "../../e2e/session/tls-front.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../../e2e/sidebar/world-shell.ts";
import { poll } from "../../e2e/support/poll.ts";
import { launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { buildTestPage } from "../../e2e/support/test-page-build.ts";
import { serveFolder, type StaticServer } from "../../e2e/ui/static-server.ts";
import { driverUrlOf, press } from "../../e2e/ui/webdriver-keys.ts";
import { startBareStream, type BareStream } from "./bare-stream.ts";
import { CHUNKS, KEY_INTERVAL_MS, LONG_RUN, MESSAGES, PROMPT, scriptLongThreads, seedLongSessions, startStreamingSandbox } from "./long-session-world.ts";
import { alternatedRounds, installStreamingProbe, streamingProbeScripts, type StreamingSamples } from "./streaming-probe.ts";
import { chunkToken } from "./transcript-inputs.ts";

const ROUNDS = Number(process.env.MZX_BENCH_ROUNDS ?? 5);
const TYPED = "typing along";
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

let world: WorldShell;
let sandbox: ChatSandbox;
let front: Server;
let shell: RunningShell | undefined;
let browser: RunningShell | undefined;
let bareServer: StaticServer;
let bareStream: BareStream;

const run = <T>(target: RunningShell, script: string) => target.session.execute<T>(script, []);
const until = (target: RunningShell, script: string, what: string, timeoutMs = 60_000) =>
  poll(async () => ((await run<boolean>(target, `return Boolean(${script})`)) ? true : undefined), what, timeoutMs);
const replyShows = (token: string) =>
  `[...document.querySelectorAll('[data-chat-row][data-message-role="assistant"]')].at(-1)?.textContent.includes(${JSON.stringify(token)})`;
const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);

beforeAll(async () => {
  await buildTestPage("bench/transcript/bare-stream-page/vite.config.ts");
  sandbox = await startStreamingSandbox();
  front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;
  world = await startWorldShell(seedLongSessions, "org_a", (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  scriptLongThreads(world.plane);
  scriptAttachSessions(world.plane, { sandbox: behindPublicHost(sandbox), threadId: "th_1" });
  scriptRunActions(world.plane, { runtime: sandbox });
  shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  await until(shell, `document.querySelector('[data-session-row="${LONG_RUN}"] a')`, "the run's row", 30_000);
  await run(shell, `(${installStreamingProbe.toString()})()`);
  await until(shell, `(() => { document.querySelector('[data-session-row="${LONG_RUN}"] a')?.click(); return document.querySelector('[data-chat-row]'); })()`, "the run's rows");

  bareStream = await startBareStream(CHUNKS);
  bareServer = await serveFolder(resolve("build/bare-stream-page"), "default-src 'self'; connect-src ws://127.0.0.1:*; style-src 'self' 'unsafe-inline'");
  browser = await launchShell({ binary: miniBrowser, waitForLoad: false, args: [] });
  const [width, height] = await run<[number, number]>(shell, "return [innerWidth, innerHeight]");
  const [bareWidth, bareHeight] = await run<[number, number]>(browser, "return [innerWidth, innerHeight]");
  const rect = await browser.session.windowRect();
  await browser.session.setWindowRect({ width: rect.width + width - bareWidth, height: rect.height + height - bareHeight });
  await browser.session.navigate(`${bareServer.origin}/index.html?ws=${bareStream.port}`);
  await until(browser, "document.title === 'ready'", "the bare page");
  await run(browser, `(${installStreamingProbe.toString()})()`);
}, 300_000);

afterAll(async () => {
  await browser?.close();
  await shell?.close();
  await world?.close();
  await sandbox?.close();
  front?.close();
  await bareServer?.close();
  await bareStream?.close();
});

async function typeKeys(): Promise<void> {
  for (const key of TYPED) {
    await keys(key);
    await new Promise((done) => setTimeout(done, KEY_INTERVAL_MS));
  }
}

const focusComposer = `const box = document.querySelector('textarea[aria-label="Message"]'); box.focus();`;

async function idleTyping(): Promise<StreamingSamples> {
  await run(shell!, `${focusComposer} box.select(); document.execCommand('delete');`);
  await run(shell!, streamingProbeScripts.start);
  await typeKeys();
  await new Promise((done) => setTimeout(done, 100));
  return run<StreamingSamples>(shell!, streamingProbeScripts.take);
}

async function streaming(): Promise<StreamingSamples> {
  await run(shell!, `${focusComposer} box.select(); document.execCommand('delete');`);
  await keys(PROMPT);
  await run(shell!, streamingProbeScripts.start);
  await keys("Enter");
  // Typing waits for the first chunk, so every key lands while the answer streams.
  await until(shell!, replyShows(chunkToken(0)), "the first chunk on screen");
  await typeKeys();
  await until(shell!, replyShows(chunkToken(CHUNKS - 1)), "every chunk on screen", 180_000);
  const samples = await run<StreamingSamples>(shell!, streamingProbeScripts.take);
  await until(shell!, `document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready after the turn");
  return samples;
}

async function bareStreaming(): Promise<StreamingSamples> {
  await run(browser!, `${streamingProbeScripts.start} window.bareStream.restart();`);
  await until(browser!, `!document.querySelector('[data-chat-row]').hasAttribute('data-streaming')`, "the bare reply's end", 180_000);
  return run<StreamingSamples>(browser!, streamingProbeScripts.take);
}

it(`types and draws while ${CHUNKS} chunks stream into a session of ${MESSAGES} messages, against its baselines`, async () => {
  await until(shell!, `document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready");
  const figures = await alternatedRounds(ROUNDS, { idle: idleTyping, streaming, bare: bareStreaming });
  console.log(JSON.stringify({ bench: "typing and drawing while a reply streams", engine: "webkitgtk shell", messages: MESSAGES, chunks: CHUNKS, ...figures }));
  expect(figures.keystrokeMs.streaming.samples).toBeGreaterThan(0);
  expect(figures.frameRenderMs.bare.samples).toBeGreaterThan(0);
}, 1_800_000);
