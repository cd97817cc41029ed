// One streamed chunk to its paint in the real shell (WebKitGTK) under its real policy: the same
// world, probe and figure as the Chromium run, a reply streamed into a session of
// MZX_BENCH_CHUNK_MESSAGES stored messages beside the same reply into a 2-message session,
// alternated. Figures only, never asserted.
import type { AddressInfo } from "node:net";
import type { Server } from "node:tls";

import { afterAll, beforeAll, it } from "vitest";

import { scriptAttachSessions, scriptRunActions } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "../../e2e/session/tls-front.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../../e2e/sidebar/world-shell.ts";
import { poll } from "../../e2e/support/poll.ts";
import { launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { driverUrlOf, press } from "../../e2e/ui/webdriver-keys.ts";
import { BIG_MESSAGES, chunkScripts, measureChunkToScreen, scriptChunkThreads, seedChunkSessions, SMALL_RUN, TURN_CHUNKS } from "./chunk-to-screen-world.ts";
import { installProbe, PROMPT, startStreamingSandbox } from "./long-session-world.ts";
import { PAIRS } from "./open-switch-world.ts";

let world: WorldShell;
let sandbox: ChatSandbox;
let front: Server;
let shell: RunningShell | undefined;

const run = <T>(script: string) => shell!.session.execute<T>(script, []);
const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);
const until = (script: string, what: string, timeoutMs = 60_000) => poll(async () => ((await run<boolean>(`return Boolean(${script})`)) ? true : undefined), what, timeoutMs);

/** Shows the session from the sidebar, streams one reply into it and answers its median chunk. */
async function streamInto(runId: string): Promise<number> {
  const id = JSON.stringify(runId);
  // Clicked again until the run page shows that run: a click can land on a row on its way out.
  await until(
    `(() => { if (document.querySelector('[data-slot=run-detail]')?.dataset.runId !== ${id}) document.querySelector('[data-session-row=' + JSON.stringify(${id}) + '] a')?.click(); return document.querySelector('[data-slot="session-view"][data-run-id=' + JSON.stringify(${id}) + '] [data-chat-row]'); })()`,
    `the rows of ${runId}`,
  );
  await until(`document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready");
  await run(chunkScripts.start);
  await run("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
  await keys(PROMPT);
  await keys("Enter");
  await poll(async () => ((await run<number>("return window.__mzxProbe.painted.filter((t) => t !== undefined).length;")) === TURN_CHUNKS ? true : undefined), "every chunk on screen", 180_000);
  await until(`document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready after the turn");
  await run(chunkScripts.stop);
  return (await run<number | null>(chunkScripts.median))!;
}

beforeAll(async () => {
  sandbox = await startStreamingSandbox(TURN_CHUNKS);
  front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;
  world = await startWorldShell(seedChunkSessions, "org_a", (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  scriptChunkThreads(world.plane);
  scriptAttachSessions(world.plane, { sandbox: behindPublicHost(sandbox), threadId: "th-chunks" });
  scriptRunActions(world.plane, { runtime: sandbox });
  shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  await until(`document.querySelector('[data-session-row="${SMALL_RUN}"] a')`, "the run's row", 30_000);
  // Before a run opens its chat socket, so the probe sees every frame.
  await run(`(${installProbe.toString()})()`);
});

afterAll(async () => {
  await shell?.close();
  await world?.close();
  await sandbox?.close();
  front?.close();
});

it(`streams a reply of ${TURN_CHUNKS} chunks into a ${BIG_MESSAGES}-message session beside a 2-message one`, async () => {
  const measured = await measureChunkToScreen(streamInto);
  console.log(JSON.stringify({ bench: "chunk to screen", engine: "webkitgtk shell", pairs: PAIRS, chunks: TURN_CHUNKS, figures: [measured] }, null, 1));
}, 1_800_000);
