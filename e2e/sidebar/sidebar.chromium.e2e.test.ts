// The projects shell and sidebar in Chromium against the control-plane stand-in: layout and
// keys, search, rows, pins, archive with undo, folders, archived pages and organisation switches.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { newWorld, seedSidebarWorld, serveWorld, type SidebarWorld } from "./sidebar-world.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");

const sidebarWidth = (page: Page) =>
  page.evaluate(() => Math.round(document.querySelector<HTMLElement>("[data-panel][id=sidebar], #sidebar")!.getBoundingClientRect().width));
const stored = (page: Page, key: string) => page.evaluate((name) => localStorage.getItem(name), key);
const notices = (page: Page) => page.evaluate(() => (window as unknown as { __sidebar: { notices: Array<{ title: string; description?: string }> } }).__sidebar.notices);
const row = (page: Page, runId: string) => page.locator(`[data-session-row="${runId}"]`);

/** The row's "…" button shows on hover. */
async function openRowMenu(page: Page, runId: string, title: string): Promise<void> {
  await row(page, runId).first().hover();
  await page.getByRole("button", { name: `Options for ${title}` }).first().click();
}

describe("the sidebar in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let world: SidebarWorld;
  let address: string;
  const consoleErrors: string[] = [];

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    world = newWorld();
    seedSidebarWorld(world);
    serveWorld(plane, world);
    ({ profile, context, page } = await launchChromiumProfile("mzx-sidebar-", { width: 1200, height: 800 }));
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(String(error)));
    address = `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;
    await page.goto(address);
    try {
      await row(page, "r-fix").waitFor();
    } catch (failure) {
      const text = await page.evaluate(() => document.body.innerText);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)}; errors ${JSON.stringify(consoleErrors)}`);
    }
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("boots to the first project with its sessions, forks nested under their source", async () => {
    await expect.poll(() => page.locator("[data-org-project-switcher]").getAttribute("aria-label")).toBe("Project: Web console in Acme. Change project");
    const order = () => page.locator("[data-session-row]").evaluateAll((rows) => rows.map((element) => element.getAttribute("data-session-row")));
    await expect.poll(order).toEqual(["r-fix", "r-fork", "r-docs", "r-ask"]);
    await expect.poll(() => row(page, "r-fix").locator("[data-fork-badge]").getAttribute("aria-label")).toBe("1 fork");
    await expect.poll(() => page.getByText("Tests failed").count()).toBe(0);
    await expect.poll(() => row(page, "r-ask").textContent()).toContain("Failed");
  });

  it("collapses and expands with mod+B, and a drag below the minimum counts as collapsed", async () => {
    await expect.poll(() => sidebarWidth(page)).toBe(264);
    await page.keyboard.press("Control+KeyB");
    await page.locator("[data-sidebar-rail]").waitFor();
    await expect.poll(() => sidebarWidth(page)).toBe(56);
    await expect.poll(() => stored(page, "mirtolex:sidebar-collapsed")).toBe("true");
    await page.keyboard.press("Control+KeyB");
    await page.locator("[data-sidebar-expanded]").waitFor();
    await expect.poll(() => sidebarWidth(page)).toBe(264);
    expect(await stored(page, "mirtolex:sidebar-collapsed")).toBeNull();

    // Drag to 300 (stored), then drag far below the minimum.
    const handle = page.getByRole("separator", { name: "Resize sidebar" });
    const box = (await handle.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 36, y, { steps: 6 });
    await page.mouse.up();
    await expect.poll(() => stored(page, "mirtolex:sidebar-width")).toBe("292");
    const again = (await handle.boundingBox())!;
    await page.mouse.move(again.x + again.width / 2, y);
    await page.mouse.down();
    await page.mouse.move(again.x - 200, y, { steps: 8 });
    await page.mouse.up();
    await page.locator("[data-sidebar-rail]").waitFor();
    await expect.poll(() => stored(page, "mirtolex:sidebar-collapsed")).toBe("true");
    await page.keyboard.press("Control+KeyB");
    await page.locator("[data-sidebar-expanded]").waitFor();
    await expect.poll(() => sidebarWidth(page)).toBe(300);
  });

  it("resizes by keyboard on the handle, and a reload keeps the width and the collapse flag", async () => {
    const handle = page.getByRole("separator", { name: "Resize sidebar" });
    await handle.focus();
    await page.keyboard.press("Home");
    await expect.poll(() => sidebarWidth(page)).toBe(232);
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => stored(page, "mirtolex:sidebar-width")).toBe("224");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => sidebarWidth(page)).toBe(248);
    await page.keyboard.press("End");
    await expect.poll(() => sidebarWidth(page)).toBe(408);
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => sidebarWidth(page)).toBe(392);
    await expect.poll(() => stored(page, "mirtolex:sidebar-width")).toBe("384");

    await page.reload();
    await row(page, "r-fix").waitFor();
    await expect.poll(() => sidebarWidth(page)).toBe(392);
    await page.keyboard.press("Control+KeyB");
    await page.locator("[data-sidebar-rail]").waitFor();
    await page.reload();
    await page.locator("[data-sidebar-rail]").waitFor();
    await expect.poll(() => sidebarWidth(page)).toBe(56);
    await page.keyboard.press("Control+KeyB");
    await expect.poll(() => sidebarWidth(page)).toBe(392);
  });

  it("finds a session of another project with mod+K", async () => {
    await page.keyboard.press("Control+KeyK");
    const input = page.getByRole("combobox", { name: "Search projects and sessions" }).or(page.getByPlaceholder("Search projects and sessions"));
    await input.first().fill("export invoice");
    await page.getByRole("option", { name: /Invoice export/ }).waitFor();
    await page.keyboard.press("Enter");
    await page.locator("[data-slot=session-view]").waitFor();
    await expect.poll(() => page.locator("[data-org-project-switcher]").getAttribute("aria-label")).toBe("Project: Billing in Acme. Change project");
    await expect.poll(() => row(page, "r-bill").locator("a").getAttribute("aria-current")).toBe("page");
  });

  it("opens a row in a background tab on Ctrl-click and middle click", async () => {
    await row(page, "r-bill").locator("a").click({ modifiers: ["Control"] });
    await row(page, "r-bill").locator("a").click({ button: "middle" });
    const tabs = () => page.evaluate(() => (window as unknown as { __sidebar: { tabs: string[] } }).__sidebar.tabs);
    await expect.poll(tabs).toEqual(["/projects/p2/runs/r-bill", "/projects/p2/runs/r-bill"]);
  });

  it("pins a run, archives another and brings it back with Undo, waking its stopped sandbox", async () => {
    await openRowMenu(page, "r-bill", "Invoice export");
    await page.getByRole("menuitem", { name: "Pin" }).click();
    await page.locator("[data-pinned-group] [data-session-row=r-bill]").waitFor();
    expect(await page.locator("[data-session-sidebar] [data-session-row=r-bill]").count()).toBe(0);

    await page.locator("[data-org-project-switcher]").click();
    await page.getByRole("option", { name: /Web console/ }).click();
    await row(page, "r-fix").first().waitFor();
    await row(page, "r-fix").first().click({ button: "right" });
    await page.getByRole("menuitem", { name: "Archive" }).click();
    await expect.poll(() => notices(page)).toContainEqual({ kind: "success", title: "Session archived", description: "Its sandbox went to sleep." });
    await expect.poll(() => row(page, "r-fix").count()).toBe(0);
    await page.locator("[data-notices] button", { hasText: "Undo" }).click();
    await row(page, "r-fix").first().waitFor();
    await expect.poll(() => notices(page)).toContainEqual({ kind: "success", title: "Its sandbox is waking up" });
    expect(world.wakes.get("sbx-fix")).toBe(1);
  });

  it("creates a folder, moves a run in, renames it with an emoji and deletes it", async () => {
    await page.getByRole("button", { name: /^Filter and arrange sessions/ }).click();
    await page.getByRole("menuitem", { name: "New folder…" }).click();
    await page.getByRole("dialog", { name: "New folder" }).getByRole("textbox").fill("🚀 Launch");
    await page.getByRole("button", { name: "Create" }).click();
    const section = page.locator("[data-folder-section]");
    await section.waitFor();
    expect(world.folders.map((folder) => folder.name)).toEqual(["🚀 Launch"]);
    await expect.poll(() => section.textContent()).toContain("Empty.");

    await openRowMenu(page, "r-docs", "Write the docs");
    await page.getByRole("menuitem", { name: "Move to folder" }).click();
    await page.getByRole("menuitemradio", { name: "🚀 Launch" }).click();
    await expect.poll(() => section.locator("[data-session-row=r-docs]").count()).toBe(1);

    await page.getByRole("button", { name: "Folder actions: 🚀 Launch" }).click();
    await page.getByRole("menuitem", { name: "Rename…" }).click();
    const rename = page.getByRole("dialog", { name: "Rename folder" });
    await expect.poll(() => rename.getByRole("textbox").inputValue()).toBe("Launch");
    await rename.getByRole("textbox").fill("Release");
    await rename.getByRole("button", { name: "Rename" }).click();
    await expect.poll(() => world.folders[0]?.name).toBe("🚀 Release");

    await page.getByRole("button", { name: "Folder actions: 🚀 Release" }).click();
    await page.getByRole("menuitem", { name: "Delete folder…" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete folder" }).click();
    await expect.poll(() => page.locator("[data-folder-section]").count()).toBe(0);
    expect(world.runs.find((run) => run.id === "r-docs")?.folderId).toBe("");
    await expect.poll(() => row(page, "r-docs").count()).toBe(1);
  });

  it("follows the archived pages to the end", async () => {
    await page.locator("[data-archived-section] button", { hasText: "Archived" }).click();
    const count = page.locator("[data-archived-count]");
    await expect.poll(() => count.textContent()).toBe("50+");
    await page.getByRole("button", { name: "Show more" }).click();
    await expect.poll(() => count.textContent()).toBe("100+");
    await page.getByRole("button", { name: "Show more" }).click();
    await expect.poll(() => count.textContent()).toBe("120");
    expect(await page.getByRole("button", { name: "Show more" }).count()).toBe(0);
  });

  it("keeps each organisation's pins across a switch and back, and prunes a deleted project's pin", async () => {
    // A pin of a project that no longer exists, in the plain stored form.
    await page.evaluate(() => {
      const pins = JSON.parse(localStorage.getItem("mirtolex:pinned-sessions") ?? "{}") as Record<string, unknown>;
      localStorage.setItem("mirtolex:pinned-sessions", JSON.stringify({ ...pins, "r-gone": "p-deleted" }));
    });
    await page.reload();
    await page.locator("[data-pinned-group] [data-session-row=r-bill]").waitFor();
    await expect.poll(() => stored(page, "mirtolex:pinned-sessions")).not.toContain("r-gone");

    await page.locator("[data-org-project-switcher]").click();
    await page.getByRole("option", { name: /Bravo/ }).click();
    await expect.poll(() => page.locator("[data-org-project-switcher]").getAttribute("aria-label")).toBe("Project: Bravo app in Bravo. Change project");
    await row(page, "r-bravo").waitFor();
    expect(await page.locator("[data-pinned-group]").count()).toBe(0);
    await expect.poll(() => stored(page, "mirtolex:pinned-sessions")).toContain("r-bill");

    await page.locator("[data-org-project-switcher]").click();
    await page.getByRole("option", { name: /Acme/ }).click();
    await page.locator("[data-pinned-group] [data-session-row=r-bill]").waitFor();
  });

  it("leaves everything as it was when a switch fails", async () => {
    const before = "Project: Web console in Acme. Change project";
    await expect.poll(() => page.locator("[data-org-project-switcher]").getAttribute("aria-label")).toBe(before);
    await page.locator("[data-org-project-switcher]").click();
    await page.getByRole("option", { name: /Closed/ }).click();
    await expect.poll(() => notices(page)).toContainEqual({ kind: "error", title: "Couldn't switch organization. Try again." });
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator("[data-org-project-switcher]").getAttribute("aria-label")).toBe(before);
    await page.locator("[data-pinned-group] [data-session-row=r-bill]").waitFor();
    await row(page, "r-docs").waitFor();
  });
});
