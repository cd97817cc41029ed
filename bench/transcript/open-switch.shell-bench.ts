// Opening and switching big sessions in the real shell (WebKitGTK) under its real policy: the same
// world, probe and figures as the Chromium run. Memory is the web process's resident set after a
// full collection in the page's process (the test shell's "test_collect_garbage"), once per
// switch pair; its growth is the slope of a least-squares fit. Figures only, never asserted.
import { afterAll, beforeAll, it } from "vitest";

import { startWorldShell, testShellBinary, type WorldShell } from "../../e2e/sidebar/world-shell.ts";
import { poll } from "../../e2e/support/poll.ts";
import { residentBytes } from "../../e2e/support/processes.ts";
import { launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { TABS_STORAGE_KEY } from "../../web/frame/tabs/tab-store.ts";
import {
  bigRun,
  figure,
  installSettleProbe,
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
import { collectPageGarbage, webProcess } from "./shell-page.ts";

let world: WorldShell;
let shell: RunningShell | undefined;

const run = <T>(script: string) => shell!.session.execute<T>(script, []);
const rowLink = (runId: string) => `document.querySelector('[data-session-row=${JSON.stringify(runId)}] a')`;

async function upAfter(what: string): Promise<number> {
  let elapsed: number | null = null;
  await poll(async () => ((elapsed = await run<number | null>(settleScripts.elapsed)) === null ? undefined : true), what, 120_000);
  return elapsed!;
}

/** A click on the session's row in the sidebar until its first screen is up. */
async function switchTo(runId: string): Promise<number> {
  await poll(async () => ((await run<boolean>(`return Boolean(${rowLink(runId)})`)) ? true : undefined), `the row of ${runId}`, 60_000);
  await run(`${settleScripts.want(runId)} ${rowLink(runId)}.click();`);
  return upAfter(`switched to ${runId}`);
}

/** The same click in a freshly loaded console, started on the projects page with no thread cached. */
async function open(runId: string): Promise<number> {
  await run(`localStorage.removeItem(${JSON.stringify(TABS_STORAGE_KEY)}); location.reload();`);
  await poll(async () => ((await run<boolean>("return Boolean(window.__mzxSettle) === false && document.readyState === 'complete'")) ? true : undefined), "the page to load again", 30_000).catch(() => undefined);
  await poll(async () => ((await run<boolean>("return document.readyState === 'complete'")) ? true : undefined), "the page to load", 30_000);
  await run(`(${installSettleProbe.toString()})()`);
  return switchTo(runId);
}

beforeAll(async () => {
  world = await startWorldShell(seedOpenSwitch);
  scriptOpenSwitchThreads(world.plane);
  shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  await run(`(${installSettleProbe.toString()})()`);
});

afterAll(async () => {
  await shell?.close();
  await world?.close();
});

it(`opens sessions of ${OPEN_SIZES.join(" and ")} messages and switches between two, beside 2-message sessions`, async () => {
  const figures = [];
  await open(SMALL_A);
  for (const size of OPEN_SIZES) await open(bigRun(size));
  for (const size of OPEN_SIZES) {
    const big: number[] = [];
    const small: number[] = [];
    for (let pair = 0; pair < PAIRS; pair += 1) {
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

  const resident = async () => {
    await collectPageGarbage(shell!);
    return residentBytes([webProcess(shell!)]);
  };
  const memory = async (a: string, b: string) => {
    await pairOf(a, b);
    const sizes = [await resident()];
    for (let pair = 0; pair < MEMORY_PAIRS; pair += 1) {
      await pairOf(a, b);
      sizes.push(await resident());
    }
    return sizes;
  };
  const bigResident = await memory(bigRun(size), bigRun(size, "b"));
  const smallResident = await memory(SMALL_A, SMALL_B);
  const memoryFigure = {
    figure: `web process resident memory per switch pair over ${MEMORY_PAIRS} pairs (${size} messages)`,
    growthPerPairMiB: mib(slope(bigResident)),
    baselineGrowthPerPairMiB: mib(slope(smallResident)),
    goal: "<= 0.2 MiB a pair",
    residentMiB: { first: mib(bigResident[0]!), last: mib(bigResident.at(-1)!), baselineFirst: mib(smallResident[0]!), baselineLast: mib(smallResident.at(-1)!) },
  };
  console.log(JSON.stringify({ bench: "open and switch", engine: "webkitgtk shell", pairs: PAIRS, figures: [...figures, memoryFigure] }, null, 1));
}, 2_400_000);
