import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contentSecurityPolicy } from "./policy";
import { serveFolder, type StaticServer } from "./static-server";

const gallery = resolve("dist-gallery");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// Collects policy violations from the first script that runs in each document (the page's own
// recorder then adds to the same list).
const watchViolations = () => {
  const found: string[] = [];
  (window as unknown as { __violations: string[] }).__violations = found;
  document.addEventListener("securitypolicyviolation", (event) => {
    found.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
};

interface AxeResult {
  violations: { id: string; impact: string | null; nodes: { target: string[] }[] }[];
}

async function seriousViolations(page: Page): Promise<string[]> {
  // Scan the settled page, not a popup halfway through its entry animation.
  await page.waitForFunction(
    () =>
      [...document.querySelectorAll("[role=dialog], [role=menu]")].every((popup) => getComputedStyle(popup).opacity === "1") &&
      document.getAnimations().every((animation) => animation.playState !== "running" || animation.effect?.getTiming().iterations === Infinity),
  );
  // Evaluated through the protocol, so the policy does not apply to the scanner itself.
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document): Promise<AxeResult> } }).axe;
    return axe.run(document);
  });
  return result.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");

describe("the UI kit gallery in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const consoleErrors: string[] = [];

  beforeAll(async () => {
    server = await serveFolder(gallery, contentSecurityPolicy(gallery));
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: [
        "--headless",
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    });
    page = context.pages()[0] ?? (await context.newPage());
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    await page.addInitScript(watchViolations);
    await page.goto(`${server.origin}/index.html`);
    await page.getByRole("heading", { name: "UI kit gallery" }).waitFor();
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("is served under the product's policy and breaks none of it", async () => {
    const response = await page.request.get(`${server.origin}/index.html`);
    expect(response.headers()["content-security-policy"]).toContain("script-src 'self'");
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    expect(consoleErrors).toEqual([]);
    // Every component section rendered.
    const sections = await page.locator("[data-gallery-section]").count();
    expect(sections).toBeGreaterThanOrEqual(10);
  });

  it("has no serious or critical accessibility violations, closed or with popups open", async () => {
    expect(await seriousViolations(page)).toEqual([]);
    await page.getByRole("button", { name: "Open default dialog" }).click();
    await page.getByRole("dialog", { name: "Rename session" }).waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Open menu" }).click();
    await page.getByRole("menu").waitFor();
    expect(await seriousViolations(page)).toEqual([]);
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "hidden" });
    for (const opener of ["Delete session", "Open command menu"]) {
      await page.getByRole("button", { name: new RegExp(`^${opener}`) }).click();
      await page.getByRole(opener === "Delete session" ? "alertdialog" : "dialog").waitFor();
      expect(await seriousViolations(page), opener).toEqual([]);
      await page.keyboard.press("Escape");
      await page.locator("[role=dialog], [role=alertdialog]").waitFor({ state: "detached" });
    }
  });

  it("operates the dropdown menu by keyboard and returns the focus on Escape", async () => {
    const trigger = page.getByRole("button", { name: "Open menu" });
    await trigger.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => focusedText(page)).toBe("Rename");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedText(page)).toBe("Duplicate");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "hidden" });
    await expect.poll(() => focusedText(page)).toBe("Open menu");

    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedText(page)).toBe("Rename");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.getByRole("menu").waitFor({ state: "hidden" });
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Duplicate");
  });

  it("keeps the menu open for check items and opens submenus with the arrow key", async () => {
    await page.getByRole("button", { name: "Open menu" }).focus();
    await page.keyboard.press("Enter");
    const pinned = page.getByRole("menuitemcheckbox", { name: "Pinned" });
    await pinned.waitFor();
    await expect.poll(() => pinned.getAttribute("aria-checked")).toBe("true");
    await pinned.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => pinned.getAttribute("aria-checked")).toBe("false");
    await expect.poll(() => page.getByRole("menu").count()).toBe(1);
    await page.getByRole("menuitem", { name: "Move to" }).focus();
    await page.keyboard.press("ArrowRight");
    await page.getByRole("menuitem", { name: "Archive" }).waitFor();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Move to archive");
  });

  it("has no serious or critical accessibility violations with a sheet, a select or a context menu open", async () => {
    const openers: [string, () => Promise<void>, string][] = [
      ["sheet", () => page.getByRole("button", { name: "Open right sheet" }).click(), "[data-slot=sheet-content]"],
      ["select", () => page.getByRole("combobox", { name: "Model default" }).click(), "[data-slot=select-content][data-open]"],
      ["context menu", () => page.getByText("Right-click here").click({ button: "right" }), "[data-slot=context-menu-content]"],
    ];
    for (const [what, open, popup] of openers) {
      await open();
      await page.locator(popup).waitFor();
      expect(await seriousViolations(page), what).toEqual([]);
      await page.keyboard.press("Escape");
      await page.locator(popup).waitFor({ state: "hidden" });
    }
  });

  it("operates the select by keyboard and returns the focus on Escape", async () => {
    const trigger = page.getByRole("combobox", { name: "Model sm" });
    await trigger.focus();
    await page.keyboard.press("ArrowDown");
    const list = page.locator("[data-slot=select-content][data-open]");
    await list.waitFor();
    await page.keyboard.press("Escape");
    await list.waitFor({ state: "hidden" });
    await expect.poll(() => trigger.evaluate((element) => element === document.activeElement)).toBe(true);

    await page.keyboard.press("Enter");
    await list.waitFor();
    await expect.poll(() => focusedText(page)).toBe("Fast model");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedText(page)).toBe("Deep model");
    await page.keyboard.press("Enter");
    await list.waitFor({ state: "hidden" });
    await expect.poll(() => trigger.textContent()).toContain("Deep model");
    await expect.poll(() => trigger.evaluate((element) => element === document.activeElement)).toBe(true);
  });

  it("operates the context menu by keyboard once open and gives the focus back on Escape", async () => {
    const area = page.getByText("Right-click here");
    await area.focus();
    await area.click({ button: "right" });
    const menu = page.locator("[data-slot=context-menu-content]");
    await menu.waitFor();
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedText(page)).toBe("Open");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedText(page)).toBe("Rename");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await expect.poll(() => area.evaluate((element) => element === document.activeElement)).toBe(true);

    await area.click({ button: "right" });
    await menu.waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Context rename");
  });

  it("opens a sheet by keyboard, keeps the focus inside, and gives it back on Escape", async () => {
    const trigger = page.getByRole("button", { name: "Open left sheet" });
    await trigger.focus();
    await page.keyboard.press("Enter");
    const sheet = page.getByRole("dialog", { name: "Session details" });
    await sheet.waitFor();
    await expect.poll(() => sheet.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    for (let i = 0; i < 4; i++) await page.keyboard.press("Tab");
    await expect.poll(() => sheet.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
    await expect.poll(() => focusedText(page)).toBe("Open left sheet");

    await trigger.focus();
    await page.keyboard.press("Enter");
    await sheet.waitFor();
    await page.getByRole("button", { name: "Keep" }).focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Sheet left");
    await page.getByRole("button", { name: "Close" }).press("Enter");
    await sheet.waitFor({ state: "detached" });
  });

  it("moves the focus among toolbar buttons with the arrow keys, Home and End", async () => {
    const toolbar = page.getByRole("toolbar", { name: "Formatting horizontal" });
    await toolbar.getByRole("button", { name: "Bold" }).focus();
    const steps: [string, string][] = [
      ["ArrowRight", "Italic"],
      ["ArrowRight", "Link"],
      ["Home", "Bold"],
      ["End", "Link"],
      ["ArrowLeft", "Italic"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => focusedText(page), { message: key }).toBe(expected);
    }
  });

  it("traps the focus in a dialog and gives it back on Escape", async () => {
    const trigger = page.getByRole("button", { name: "Open sm dialog" });
    await trigger.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Rename session" });
    await dialog.waitFor();
    await expect.poll(() => dialog.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    for (let i = 0; i < 6; i++) await page.keyboard.press("Tab");
    await expect.poll(() => dialog.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    await expect.poll(() => focusedText(page)).toBe("Open sm dialog");
  });

  it("opens the command menu with its shortcut, moves, chooses, and pages back", async () => {
    const opener = page.getByRole("button", { name: /Open command menu/ });
    await opener.focus();
    await page.keyboard.press("Control+KeyK");
    const input = page.getByRole("combobox");
    await input.waitFor();
    await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);

    // Escape clears the search first, then closes, and the focus goes back.
    await page.keyboard.type("zzz");
    await page.getByText("No results", { exact: true }).first().waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => input.inputValue()).toBe("");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(1);

    // Into a page and back with Backspace.
    await page.keyboard.type("theme");
    await page.keyboard.press("Enter");
    const chip = page.getByRole("button", { name: "Back from Theme" });
    await chip.waitFor();
    await page.keyboard.press("Backspace");
    await chip.waitFor({ state: "hidden" });

    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "hidden" });
    await expect.poll(() => focusedText(page)).toContain("Open command menu");

    await page.keyboard.press("Control+KeyK");
    await input.waitFor();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Open session");
    await page.getByRole("dialog").waitFor({ state: "hidden" });
  });

  it("shows at most three toasts: a fourth hides the oldest, and the action runs and closes its toast", async () => {
    const notice = page.getByRole("button", { name: "Show a notice", exact: true });
    for (let n = 0; n < 4; n += 1) await notice.click();
    const shown = () =>
      page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>("[data-slot=toaster] [data-slot=toast]")]
          .filter((item) => !item.hasAttribute("data-limited") && getComputedStyle(item).opacity !== "0")
          .map((item) => item.querySelector("[data-slot=toast-title]")?.textContent),
      );
    await expect.poll(shown).toEqual(["Notice 4", "Notice 3", "Notice 2"]);
    await expect.poll(() => page.locator("[data-slot=toaster]").getAttribute("data-position")).toBe("bottom-right");

    for (const close of await page.getByRole("button", { name: "Dismiss" }).all()) await close.click({ force: true }).catch(() => undefined);
    await page.getByRole("button", { name: "Show a notice with an action" }).click();
    const archived = page.locator("[data-slot=toast]", { hasText: "Session archived" });
    await archived.hover();
    await archived.getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => page.getByTestId("last-action").textContent()).toBe("Toast undo");
    await archived.waitFor({ state: "detached" });
  });
});
