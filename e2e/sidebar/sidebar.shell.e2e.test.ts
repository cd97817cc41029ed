// The projects shell in the real shell under its real policy: the page reaches the control-plane
// stand-in through a test proxy (the test shell routes the API hosts there and accepts the
// stand-in's certificate for them), signed in from a session in the real keyring.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { seedSidebarWorld } from "./sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "./world-shell.ts";

describe("the sidebar in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);
  // The driver answers null for a script's undefined; poll waits for a value.
  const until = (script: string, what: string, args: unknown[] = []) =>
    poll(async () => ((await run<boolean | null>(script, args)) ? true : undefined), what);
  const shown = (selector: string) => until("return Boolean(document.querySelector(arguments[0]))", selector, [selector]);
  const gone = (selector: string) => until("return !document.querySelector(arguments[0])", `no ${selector}`, [selector]);
  const sidebarWidth = () => run<number>("return Math.round(document.getElementById('sidebar').getBoundingClientRect().width)");

  async function launch(ready = "[data-session-row]"): Promise<void> {
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    try {
      await shown(ready);
    } catch (failure) {
      const text = await run<string>("return document.body.innerText").catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)}; tunnels to ${[...world.tunnel.hosts].join(", ")}`);
    }
  }

  beforeAll(async () => {
    world = await startWorldShell(seedSidebarWorld);
    await launch();
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("boots to the first project through the API hosts of its policy", async () => {
    expect([...world.tunnel.hosts].every((host) => host.endsWith(".api.mirtolex.com:443"))).toBe(true);
    await expect.poll(() => run<string>("return document.querySelector('[data-org-project-switcher]').getAttribute('aria-label')")).toBe(
      "Project: Web console in Acme. Change project",
    );
  });

  it("answers mod+B and mod+K, and the rail is a window-drag area outside its buttons", async () => {
    await keys("Control+b");
    await shown("[data-sidebar-rail]");
    const rail = await run<{ drag: boolean; control: boolean }>(`
      const rail = document.querySelector("[data-sidebar-rail]");
      const box = rail.getBoundingClientRect();
      const spot = document.elementFromPoint(box.left + box.width / 2, box.bottom - 20);
      return { drag: Boolean(spot && spot.closest("[data-mzx-drag-region]")), control: Boolean(spot && spot.closest("button, a")) };`);
    expect(rail).toEqual({ drag: true, control: false });
    await keys("Control+b");
    await shown("[data-sidebar-expanded]");

    await keys("Control+k");
    await shown("[data-quick-search] input");
    await run("document.querySelector('[data-quick-search] input').focus()");
    await keys("invoice");
    await until("return [...document.querySelectorAll('[cmdk-item]')].some((item) => item.textContent.includes('Invoice export'))", "the search hit");
    await keys("Enter");
    await shown('[data-slot="session-view"]');
  });

  it("closes the search palette with a second mod+K while its input has focus, and opens it again with a third", async () => {
    await keys("Control+k");
    await shown("[data-quick-search] input");
    await until("return document.activeElement === document.querySelector('[data-quick-search] input')", "the search input focused");
    await keys("inv");
    await keys("Control+k");
    await gone("[data-quick-search]");
    await keys("Control+k");
    await shown("[data-quick-search] input");
    await keys("Escape");
    await gone("[data-quick-search]");
  });

  it("keeps the sidebar's width and collapse flag after a restart", async () => {
    await run("document.querySelector('[aria-label=\"Resize sidebar\"]').focus()");
    await keys("End");
    try {
      await poll(async () => ((await sidebarWidth()) === 408 ? true : undefined), "the sidebar at 408", 5_000);
    } catch (failure) {
      const seen = await run<string>("return JSON.stringify({ width: document.getElementById('sidebar').getBoundingClientRect().width, window: innerWidth, focused: document.activeElement && document.activeElement.outerHTML.slice(0, 200) })");
      throw new Error(`${String(failure)}: ${seen}`);
    }
    await shell!.close();
    shell = undefined;
    await launch();
    await expect.poll(() => sidebarWidth()).toBe(408);
    await keys("Control+b");
    await shown("[data-sidebar-rail]");
    await shell!.close();
    shell = undefined;
    await launch("[data-sidebar-rail]");
    await expect.poll(() => sidebarWidth()).toBeLessThan(232);
  });
});
