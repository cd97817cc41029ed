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
import { installSettleProbe, measureOpenAndSwitch, OPEN_SIZES, PAIRS, scriptOpenSwitchThreads, seedOpenSwitch, settleScripts } from "./open-switch-world.ts";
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
  const figures = await measureOpenAndSwitch(
    {
      open,
      switchTo,
      memory: async () => {
        await collectPageGarbage(shell!);
        return residentBytes([webProcess(shell!)]);
      },
      shown: async () => {},
    },
    "web process resident memory",
  );
  console.log(JSON.stringify({ bench: "open and switch", engine: "webkitgtk shell", pairs: PAIRS, figures }, null, 1));
}, 2_400_000);
