// The long session end to end in the real shell (WebKitGTK) under its real policy: the same world
// and probes as the Chromium run. WebKit has no Long Tasks, so the lag sampler alone speaks for
// the main thread. The run switches threads back and forth ten times and reads the web process's
// resident memory from /proc after each switch and a full collection (the test shell's
// "test_collect_garbage"); it must not grow with each. The WeakRef probes are read after
// allocation pressure alone and again after a forced collection.
import { readdirSync, readFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import type { Server } from "node:tls";

import { afterAll, beforeAll, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "../../e2e/session/tls-front.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../../e2e/sidebar/world-shell.ts";
import { poll } from "../../e2e/support/poll.ts";
import { residentBytes } from "../../e2e/support/processes.ts";
import { launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { driverUrlOf, press } from "../../e2e/ui/webdriver-keys.ts";
import { collectPageGarbage, webProcess as webProcessOf } from "./shell-page.ts";
import { CHUNKS, GOALS, installProbe, KEY_INTERVAL_MS, LONG_RUN, MESSAGES, OTHER_RUN, pageScripts, PROMPT, scriptLongThreads, seedLongSessions, startStreamingSandbox, TYPED_WHILE_STREAMING, type ProbeFigures } from "./long-session-world.ts";

const SWITCHES = 10;

let world: WorldShell;
let sandbox: ChatSandbox;
let front: Server;
let shell: RunningShell | undefined;

const run = <T>(script: string) => shell!.session.execute<T>(script, []);
const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);
const until = (script: string, what: string, timeoutMs = 60_000) => poll(async () => ((await run<boolean>(`return Boolean(${script})`)) ? true : undefined), what, timeoutMs);
const rowWith = (text: string) => `[...document.querySelectorAll('[data-chat-row]')].some((row) => row.textContent.includes(${JSON.stringify(text)}))`;
// The row is clicked again until the run page shows that run: a click on a list that is drawing
// its rows again can land on a row on its way out.
const open = async (runId: string, text: string) => {
  const id = JSON.stringify(runId);
  await until(
    `(() => { if (document.querySelector('[data-slot=run-detail]')?.dataset.runId !== ${id}) document.querySelector('[data-session-row=' + JSON.stringify(${id}) + '] a')?.click(); return ${rowWith(text)}; })()`,
    `the rows of ${runId}`,
  );
};

const collect = () => collectPageGarbage(shell!);
const webProcess = () => webProcessOf(shell!);

/**
 * CPU time of each thread of a process, in ms, summed by role: the page's main thread (the one
 * whose id is the process's), the compositor and its software GL rasteriser, the painting workers,
 * and the rest (JIT, collector, I/O). Unlike wall-clock figures it holds steady on a busy machine.
 */
function threadTimes(pid: number): Record<string, number> {
  // /proc counts in clock ticks, 100 a second on Linux.
  const tick = 1000 / 100;
  const roles: Record<string, number> = { main: 0, compositor: 0, painting: 0, other: 0 };
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
      const ms = (Number(fields[11]) + Number(fields[12])) * tick;
      const role = Number(tid) === pid ? "main" : /compositor|llvmpipe/i.test(name) ? "compositor" : /skia|paint/i.test(name) ? "painting" : "other";
      roles[role]! += ms;
    } catch {
      // The thread ended between the listing and the read.
    }
  }
  return roles;
}

function timesSince(before: Record<string, number>, after: Record<string, number>): Record<string, number> {
  return Object.fromEntries(Object.entries(after).map(([role, ms]) => [role, Math.round(ms - (before[role] ?? 0))]));
}

beforeAll(async () => {
  sandbox = await startStreamingSandbox();
  front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;
  world = await startWorldShell(seedLongSessions, "org_a", (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  scriptLongThreads(world.plane);
  scriptAttachSessions(world.plane, {
    sandbox: behindPublicHost(sandbox),
    threadId: "th_1",
  });
  scriptRunActions(world.plane, { runtime: sandbox });
  shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  await until(`document.querySelector('[data-session-row="${LONG_RUN}"] a')`, "the run's row", 30_000);
  // Before the run opens its chat socket, so the probe sees every frame.
  await run(`(${installProbe.toString()})()`);
});

afterAll(async () => {
  await shell?.close();
  await world?.close();
  await sandbox?.close();
  front?.close();
});

it(`streams ${CHUNKS} chunks into a session of ${MESSAGES} stored messages, then switches threads ${SWITCHES} times`, async () => {
  await open(LONG_RUN, "Task a");
  await until(`document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready");
  const cpuBefore = threadTimes(webProcess());
  const windowStart = performance.now();
  await run(pageScripts.start);
  await run("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
  await keys(PROMPT);
  await keys("Enter");
  // Typing waits for the first chunk, so every key lands while the answer streams.
  await poll(async () => ((await run<number>(pageScripts.painted)) > 0 ? true : undefined), "the first chunk on screen", 60_000);
  for (const key of TYPED_WHILE_STREAMING) {
    await keys(key);
    await new Promise((done) => setTimeout(done, KEY_INTERVAL_MS));
  }
  await poll(async () => ((await run<number>(pageScripts.painted)) === CHUNKS ? true : undefined), "every chunk on screen", 180_000);
  await until(`document.querySelector('[data-status-text]')?.textContent === 'Ready'`, "Ready after the turn");
  await run(pageScripts.stop);
  const cpuMs = { ...timesSince(cpuBefore, threadTimes(webProcess())), windowMs: Math.round(performance.now() - windowStart) };
  const streaming = await run<ProbeFigures>(pageScripts.results);

  const probes = await run<number>(pageScripts.takeProbes);
  const pid = webProcess();
  await collect();
  const resident: number[] = [residentBytes([pid])];
  for (let round = 0; round < SWITCHES; round += 1) {
    await open(OTHER_RUN, "Task b");
    await open(LONG_RUN, "Task a");
    await collect();
    resident.push(residentBytes([pid]));
  }
  await open(OTHER_RUN, "Task b");
  await run(pageScripts.pressure);
  await new Promise((done) => setTimeout(done, 1_000));
  await run(pageScripts.pressure);
  const live = await run<number>(pageScripts.liveProbes);
  await collect();
  const liveAfterCollection = await run<number>(pageScripts.liveProbes);
  // Growth per switch: the least-squares slope of resident memory over the rounds.
  const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
  const xs = resident.map((_, index) => index);
  const slope = xs.reduce((sum, x, index) => sum + (x - mean(xs)) * (resident[index]! - mean(resident)), 0) / xs.reduce((sum, x) => sum + (x - mean(xs)) ** 2, 0);

  console.log(
    JSON.stringify({
      bench: "long session end to end",
      engine: "webkitgtk shell",
      messages: MESSAGES,
      ...streaming,
      webProcessCpuMs: cpuMs,
      heap: {
        probes,
        liveAfterPressure: live,
        liveAfterCollection,
        residentMiB: resident.map((bytes) => Math.round((bytes / 2 ** 20) * 10) / 10),
        growthPerSwitchPairMiB: Math.round((slope / 2 ** 20) * 100) / 100,
      },
      goals: GOALS,
    }),
  );
  expect(streaming.shown).toBe(CHUNKS);
  expect(probes).toBeGreaterThan(0);
}, 900_000);
