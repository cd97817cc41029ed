// The import dialog and the attachment gallery in Chromium: keys in the dialog, Escape and
// outside clicks refused while an import runs, previews that load only within 160 px of the
// scroller's visible area, and the zoom dialog.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/import-page");
const FIRST = "00000000-0000-4000-8000-000000000000";
const SECOND = "10000000-0000-4000-8000-000000000000";

interface PageHooks {
  fetched: string[];
  opened: string | null;
  releaseCompress(): void;
  open(): void;
}
const hooks = <T>(page: Page, read: (value: PageHooks) => T) =>
  page.evaluate((source) => new Function("hooks", `return (${source})(hooks)`)((window as unknown as { __page: PageHooks }).__page), read.toString()) as Promise<T>;

describe("the import dialog and attachment gallery in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    await buildTestPage("e2e/import/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:");
    profile = mkdtempSync(join(tmpdir(), "mzx-import-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 1000, height: 700 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    });
    page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${server.origin}/index.html`);
    await page.locator("#scroller").waitFor();
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("loads a preview only once its tile is within 160 px of the scroller's view, once", async () => {
    await expect.poll(() => hooks(page, (h) => h.fetched)).toEqual(["near"]);
    const scroller = page.locator("#scroller");
    const gap = () =>
      page.evaluate(() => {
        const view = document.getElementById("scroller")!.getBoundingClientRect();
        const tile = document.querySelector('[data-message="far"] [data-attachment-id]')!.getBoundingClientRect();
        return Math.round(tile.top - view.bottom);
      });
    await scroller.evaluate((element) => (element.scrollTop = 400));
    await expect.poll(() => gap()).toBeGreaterThan(160);
    await page.waitForTimeout(300);
    await expect.poll(() => hooks(page, (h) => h.fetched)).toEqual(["near"]);

    await scroller.evaluate((element) => (element.scrollTop = 520));
    const distance = await gap();
    expect(distance).toBeGreaterThan(0);
    expect(distance).toBeLessThan(160);
    await expect.poll(() => hooks(page, (h) => h.fetched)).toEqual(["near", "far"]);
    await scroller.evaluate((element) => (element.scrollTop = 0));
    await scroller.evaluate((element) => (element.scrollTop = 2000));
    await page.waitForTimeout(200);
    await expect.poll(() => hooks(page, (h) => h.fetched)).toEqual(["near", "far"]);
  });

  it("opens the zoom dialog titled with the name, the image within 75% of the viewport", async () => {
    await page.locator("#scroller").evaluate((element) => (element.scrollTop = 0));
    const trigger = page.locator('[data-message="top"]').getByRole("button", { name: "Click to zoom image" });
    await trigger.waitFor();
    await expect.poll(() => trigger.locator("img").evaluate((image: HTMLImageElement) => image.naturalWidth)).toBe(4);
    await trigger.click();
    const dialog = page.getByRole("dialog", { name: "near.png" });
    await dialog.waitFor();
    const height = await dialog.locator("img").evaluate((image) => getComputedStyle(image).maxHeight);
    expect(height).toBe(`${0.75 * 700}px`);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it("moves through rows with the keys, refuses Escape and outside clicks while importing, then opens the run", async () => {
    await page.evaluate(() => (window as unknown as { __page: PageHooks }).__page.open());
    const dialog = page.getByRole("dialog", { name: "Import a Claude Code session" });
    await dialog.waitFor();
    const input = dialog.getByPlaceholder("Search Claude Code sessions on this computer");
    await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
    const selected = () => dialog.locator('[cmdk-item][data-selected="true"]').getAttribute("data-session-id");
    await expect.poll(selected).toBe(FIRST);
    await page.keyboard.press("ArrowDown");
    await expect.poll(selected).toBe(SECOND);

    // Escape with text clears the search, the dialog stays.
    await input.fill("beta");
    await expect.poll(() => dialog.locator("[cmdk-item]").count()).toBe(1);
    await page.keyboard.press("Escape");
    await expect.poll(() => input.inputValue()).toBe("");
    await expect.poll(() => dialog.isVisible()).toBe(true);

    await input.fill("beta");
    await page.keyboard.press("Enter");
    await expect.poll(() => dialog.locator(`[data-session-id="${SECOND}"]`).textContent()).toContain("Reading…");
    await expect.poll(() => input.isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 690);
    await page.waitForTimeout(300);
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await expect.poll(() => input.inputValue()).toBe("beta");

    await page.evaluate(() => (window as unknown as { __page: PageHooks }).__page.releaseCompress());
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => hooks(page, (h) => h.opened)).toBe("/projects/proj_1/runs/run_1");
  });

  it("closes on Escape with an empty search and on an outside click when idle", async () => {
    for (const close of [() => page.keyboard.press("Escape"), () => page.mouse.click(5, 690)]) {
      await page.evaluate(() => (window as unknown as { __page: PageHooks }).__page.open());
      const dialog = page.getByRole("dialog", { name: "Import a Claude Code session" });
      await dialog.waitFor();
      await dialog.locator("[cmdk-item]").first().waitFor();
      await close();
      await dialog.waitFor({ state: "detached" });
    }
  });
});
