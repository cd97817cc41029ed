// The real shell against the control-plane stand-in, signed in through a session already in the
// keyring: places opened by links and by the menu's window event become tabs that a restart in
// the same profile brings back, and the tab keys reach the page.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { poll } from "../support/poll.ts";
import { launchShell, localStorageOnDisk, type RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { seedTabsWorld, TAB_RUN_TITLES } from "./tabs-world.ts";

interface ShownTabs {
  readonly titles: string[];
  readonly ids: string[];
  readonly active: string | null;
  readonly location: string | null;
}

describe("tabs in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | null = null;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const shown = () =>
    run<ShownTabs>(`
      const buttons = [...document.querySelectorAll("[data-slot=window-tab-button]")];
      return {
        titles: buttons.map((b) => b.textContent.trim()),
        ids: buttons.map((b) => b.dataset.tabId),
        active: document.querySelector("[data-slot=window-tab][data-active] [data-slot=window-tab-button]")?.dataset.tabId ?? null,
        location: document.querySelector("[data-slot=run-detail]")?.dataset.runId ?? document.querySelector("[data-slot=project-shell]")?.dataset.projectId ?? null,
      };`);
  const showing = (check: (tabs: ShownTabs) => boolean, what: string) =>
    poll(async () => (check(await shown()) ? true : undefined), what);
  const start = async () => {
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    // The first project's page, once the control plane has answered.
    await poll(() => run<boolean | null>("return document.querySelector('[data-slot=project-shell]') ? true : null").then((v) => v ?? undefined), "the console");
  };

  beforeAll(async () => {
    world = await startWorldShell(seedTabsWorld);
    await start();
  });
  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("makes tabs of places opened by links and by the menu's new-tab event", async () => {
    // Landing on the first project makes its composer the first tab.
    await showing((tabs) => tabs.ids.length === 1 && tabs.location === "p1", "the first project's tab");
    for (const link of ["mirtolex-console://projects/p1/runs/r1/terminal", "mirtolex-console://projects/p2/runs/r2", "mirtolex-console://projects/p1/runs/r1"]) {
      expect(await shell!.launchAgain([link])).toBe(0);
    }
    await showing((tabs) => tabs.ids.length === 3, "3 tabs");
    await showing((tabs) => tabs.location === "r1", "the first session again");
    // The line the native menu evaluates.
    await run(`window.dispatchEvent(new Event("mzx:new-tab"))`);
    await showing((tabs) => tabs.ids.length === 4, "4 tabs");
    await showing((tabs) => tabs.titles.join() === ["New session", TAB_RUN_TITLES.r1, TAB_RUN_TITLES.r2, "New session"].join(), "the runs' titles");
    // The new tab is active and the router follows it to its project's page.
    await showing((tabs) => tabs.active === tabs.ids[3] && tabs.location === "p1", "the new tab's page");
  });

  it("answers Ctrl+Tab, Ctrl+Shift+Tab and the digit keys", async () => {
    const driverUrl = driverUrlOf(shell!.driver.spawnargs);
    const key = (chord: string) => press(driverUrl, shell!.session.id, chord);
    const { ids } = await shown();
    const expectActive = (id: string | undefined, what: string) =>
      poll(async () => ((await shown()).active === id ? true : undefined), what, 5_000);
    await key("Control+Tab");
    await expectActive(ids[0], "Ctrl+Tab to wrap to the first tab");
    await key("Control+Shift+Tab");
    await expectActive(ids[3], "Ctrl+Shift+Tab to wrap to the last tab");
    await key("Control+2");
    await expectActive(ids[1], "Ctrl+2");
    await key("Control+1");
    await expectActive(ids[0], "Ctrl+1");
    await key("Control+9");
    await expectActive(ids[3], "Ctrl+9");
    await key("Control+3");
    await expectActive(ids[2], "Ctrl+3");
    await showing((tabs) => tabs.location === "r2", "the second session");
  });

  it("brings back the same tabs, order and active tab after a restart in the same profile", async () => {
    const before = await shown();
    await localStorageOnDisk(world.profile, `"activeId":"${before.active}"`);
    await shell!.close();
    shell = null;
    await start();
    await showing((tabs) => JSON.stringify(tabs) === JSON.stringify(before), `the tabs ${JSON.stringify(before)}`).catch(async (failure) => {
      throw new Error(`${String(failure)}; after the restart: ${JSON.stringify(await shown())}`);
    });
    await expect.poll(() => shown()).toEqual(before);
  });
});
