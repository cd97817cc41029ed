// The console's routes in headless Chromium against the control-plane stand-in, with tabs already
// in browser storage: the tab strip by keyboard and mouse, and the shortcut sheet's "?" key.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { seedTabsWorld, TAB_RUN_TITLES } from "./tabs-world.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");
const tab = (id: string, url: string) => ({ id, history: [url], index: 0 });
const storedTabs = {
  v: 1,
  tabs: [tab("a", "/projects/p1"), tab("b", "/projects/p1/runs/r1"), tab("c", "/projects/p2/runs/r2")],
  activeId: "b",
};

/** Runs as the document's first script: the stored tabs, once per test. */
function seedTabs(stored: unknown): void {
  if (sessionStorage.getItem("mzx-e2e-seeded") !== null) return;
  localStorage.setItem("mirtolex.console.tabs.v1", JSON.stringify(stored));
  sessionStorage.setItem("mzx-e2e-seeded", "1");
}

describe("tabs, toasts and the shortcut sheet in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let address: string;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  const focused = () =>
    page.evaluate(() => {
      const element = document.activeElement as HTMLElement | null;
      return element?.dataset.tabId ?? element?.dataset.slot ?? element?.tagName ?? "";
    });
  const tabIds = () =>
    page.evaluate(() => [...document.querySelectorAll<HTMLElement>("[data-slot=window-tab-button]")].map((b) => b.dataset.tabId));
  /** Waits until the strip holds one tab other than `replaced`, and gives its id. */
  const soleTabReplacing = async (replaced: string) => {
    let sole: string | undefined;
    await expect
      .poll(async () => {
        const ids = await tabIds();
        sole = ids.length === 1 && ids[0] !== replaced ? ids[0] : undefined;
        return sole;
      })
      .toBeDefined();
    return sole!;
  };
  const activeTabId = () =>
    page.evaluate(() => document.querySelector<HTMLElement>("[data-slot=window-tab][data-active] [data-slot=window-tab-button]")?.dataset.tabId);

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    const world = newWorld();
    seedTabsWorld(world);
    serveWorld(plane, world);
    address = `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      ignoreHTTPSErrors: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    });
    page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(seedTabs, storedTabs);
  });
  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await page.evaluate(() => sessionStorage.clear()).catch(() => undefined);
    await page.goto(address);
    await page.locator("[data-slot=window-tab]").nth(2).waitFor();
  });

  it("restores the stored tabs with the active one first in the keyboard order", async () => {
    await expect.poll(() => tabIds()).toEqual(["a", "b", "c"]);
    await expect.poll(() => activeTabId()).toBe("b");
    const order = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("[data-slot=window-tab-button]")].map((b) => b.tabIndex),
    );
    expect(order).toEqual([-1, 0, -1]);
    // Session tabs take their run's title once the control plane answers.
    await expect
      .poll(() => page.locator("[data-slot=window-tab-title]").allTextContents())
      .toEqual(["New session", TAB_RUN_TITLES.r1, TAB_RUN_TITLES.r2]);
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-slot=run-detail]")?.getAttribute("data-run-id"))).toBe("r1");
    await expect.poll(() => page.getByRole("tablist", { name: "Open tabs" }).count()).toBe(1);
  });

  it("moves the focus with the arrows, Home and End, wrapping, and closes with Delete", async () => {
    await page.locator("[data-tab-id=b]").focus();
    const steps: Array<[string, string]> = [
      ["ArrowRight", "c"],
      ["ArrowRight", "a"],
      ["ArrowLeft", "c"],
      ["Home", "a"],
      ["End", "c"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => focused(), { message: key }).toBe(expected);
    }
    // Delete closes the focused tab; the focus goes to the new active tab once its page shows.
    await page.keyboard.press("Delete");
    await expect.poll(() => tabIds()).toEqual(["a", "b"]);
    await expect.poll(focused).toBe("b");
    await page.keyboard.press("Backspace");
    await expect.poll(() => tabIds()).toHaveLength(1);
    await expect.poll(async () => (await focused()) === (await activeTabId())).toBe(true);
  });

  it("closes a tab on a middle click without activating it", async () => {
    await page.locator("[data-tab-id=c]").click({ button: "middle" });
    await expect.poll(() => tabIds()).toEqual(["a", "b"]);
    await expect.poll(() => activeTabId()).toBe("b");
  });

  it("after closing the last tab of a project puts the focus on its fresh composer tab", async () => {
    for (const id of ["c", "a"]) await page.locator(`[data-tab-id=${id}]`).click({ button: "middle" });
    await page.locator("[data-tab-id=b]").focus();
    await page.keyboard.press("Delete");
    // The closed session's project gets a composer tab, which takes the focus.
    const composer = await soleTabReplacing("b");
    await expect.poll(focused).toBe(composer);
    await expect.poll(() => page.locator("[data-slot=window-tab-title]").allTextContents()).toEqual(["New session"]);
    // Closing it by its close button leaves a fresh composer of the project, focused in turn.
    await page.getByRole("button", { name: "Close New session" }).click();
    const fresh = await soleTabReplacing(composer);
    await expect.poll(focused).toBe(fresh);
  });

  it("cycles and selects tabs with the keyboard, even from a text field", async () => {
    await page.evaluate(() => document.body.append(Object.assign(document.createElement("textarea"), { id: "typing" })));
    await page.locator("#typing").focus();
    await page.keyboard.press("Control+Tab");
    await expect.poll(() => activeTabId()).toBe("c");
    await page.keyboard.press("Control+Tab");
    await expect.poll(() => activeTabId()).toBe("a");
    await page.keyboard.press("Control+Shift+Tab");
    await expect.poll(() => activeTabId()).toBe("c");
    await page.keyboard.press("Control+1");
    await expect.poll(() => activeTabId()).toBe("a");
    await page.keyboard.press("Control+9");
    await expect.poll(() => activeTabId()).toBe("c");
    await page.keyboard.press("Control+w");
    await expect.poll(() => tabIds()).toEqual(["a", "b"]);
    await page.keyboard.press("Control+Shift+T");
    await expect.poll(() => tabIds()).toEqual(["a", "b", "c"]);
    await expect.poll(() => page.locator("#typing").evaluate((field) => field === document.activeElement)).toBe(true);
  });

  it("opens the shortcut sheet on ? outside a text field only", async () => {
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.id = "probe";
      document.body.append(input);
    });
    await page.locator("#probe").focus();
    await page.keyboard.press("Shift+Slash");
    await expect.poll(() => page.locator("#probe").inputValue()).toBe("?");
    expect(await page.getByRole("dialog", { name: "Keyboard shortcuts" }).count()).toBe(0);
    await page.locator("#probe").blur();
    await page.keyboard.press("Shift+Slash");
    const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await sheet.waitFor();
    const tabRows = await sheet.getByRole("list", { name: "Tabs and windows" }).evaluate((list) =>
      [...list.querySelectorAll("li")].map((row) => {
        const groups = [...row.querySelectorAll("[data-slot=kbd-group]")].map((group) =>
          [...group.querySelectorAll("[data-slot=kbd] > [aria-hidden=true]")].map((cap) => cap.textContent).join("+"),
        );
        return `${row.firstElementChild?.textContent} ${groups.join(" to ")}`;
      }),
    );
    expect(tabRows).toEqual([
      "New tab Ctrl+T",
      "Close tab Ctrl+W",
      "Reopen closed tab Ctrl+Shift+T",
      "Next tab Ctrl+Tab",
      "Previous tab Ctrl+Shift+Tab",
      "Go to tab 1 to 9 Ctrl+1 to Ctrl+9",
      "Close window Ctrl+Shift+W",
    ]);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    await page.evaluate(() => window.dispatchEvent(new Event("mzx:keyboard-shortcuts")));
    await sheet.waitFor();
  });
});
