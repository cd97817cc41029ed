// The real shell, signed in through a session already in the keyring: places opened by links and
// by the menu's window event become tabs that a restart in the same profile brings back, and the
// tab keys reach the page. The control plane is out of reach, so no tab is ever found dead.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { bundleIdentifier: string };
const keyringItem = ["service", deployment.bundleIdentifier, "account", "console.auth.session.v1"];

function storeSession(): void {
  const session = JSON.stringify({
    accessToken: "eyJhbGciOiJub25lIn0.eyJzdWIiOiJlMmUifQ.e2e",
    refreshToken: "refresh-e2e",
    issuedAt: Math.floor(Date.now() / 1000),
  });
  const stored = spawnSync("secret-tool", ["store", "--label=console session", ...keyringItem], { input: session });
  if (stored.status !== 0) throw new Error(`secret-tool store failed: ${stored.stderr}`);
}

interface ShownTabs {
  readonly titles: string[];
  readonly ids: string[];
  readonly active: string | null;
  readonly location: string | null;
}

describe("tabs in the real shell", () => {
  let profile: ShellProfile;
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
  const tabCount = async (count: number) =>
    poll(async () => ((await shown()).ids.length === count ? true : undefined), `${count} tabs`);
  const start = async () => {
    shell = await launchShell({ profile });
    await poll(() => run<boolean | null>("return document.querySelector('[data-slot=projects-shell]') ? true : null").then((v) => v ?? undefined), "the console");
  };

  beforeAll(async () => {
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    storeSession();
    profile = makeProfile();
    await start();
  });
  afterAll(async () => {
    await shell?.close();
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    profile?.remove();
  });

  it("makes tabs of places opened by links and by the menu's new-tab event", async () => {
    for (const link of ["mirtolex-console://projects/p1/runs/r1/terminal", "mirtolex-console://projects/p2/runs/r2", "mirtolex-console://projects/p1/runs/r1"]) {
      expect(await shell!.launchAgain([link])).toBe(0);
    }
    await tabCount(2);
    await poll(async () => ((await shown()).location === "r1" ? true : undefined), "the first session again");
    // The line the native menu evaluates.
    await run(`window.dispatchEvent(new Event("mzx:new-tab"))`);
    await tabCount(3);
    const tabs = await shown();
    expect(tabs.titles).toEqual(["Session", "Session", "New session"]);
    expect(tabs.active).toBe(tabs.ids[2]);
    expect(tabs.location).toBe("p1");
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
    await expectActive(ids[2], "Ctrl+Shift+Tab to wrap to the last tab");
    await key("Control+2");
    await expectActive(ids[1], "Ctrl+2");
    await key("Control+1");
    await expectActive(ids[0], "Ctrl+1");
    await key("Control+9");
    await expectActive(ids[2], "Ctrl+9");
    await key("Control+2");
    await expectActive(ids[1], "Ctrl+2 again");
    expect((await shown()).location).toBe("r2");
  });

  it("brings back the same tabs, order and active tab after a restart in the same profile", async () => {
    const before = await shown();
    await shell!.close();
    shell = null;
    await start();
    await tabCount(before.ids.length);
    expect(await shown()).toEqual(before);
  });
});
