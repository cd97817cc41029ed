// A code block drawn before the code highlighter is ready, on the rendering test page in headless
// Chromium: it first shows its code plain, then highlighted, with the same text and the same size,
// so nothing around it moves. The page notes the block as first drawn, before any of its tokens.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";

interface DrawnBlock {
  readonly text: string;
  readonly width: number;
  readonly height: number;
  readonly tokens: number;
}

const BLOCK = "section[data-sample=code-block] [data-slot=code-block]";

/** Notes the block's first drawn frame; installed before the page's scripts. */
function noteFirstDraw(selector: string) {
  const observer = new MutationObserver(() => {
    const block = document.querySelector(selector);
    if (!block) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      const box = block.getBoundingClientRect();
      (window as unknown as { __firstDraw: DrawnBlock }).__firstDraw = {
        text: block.querySelector("pre")?.textContent ?? "",
        width: box.width,
        height: box.height,
        tokens: block.querySelectorAll(".mzx-code-token").length,
      };
    });
  });
  observer.observe(document, { subtree: true, childList: true });
}

describe("a code block drawn before the highlighter is ready, in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    const folder = resolve("dist-rendering");
    server = await serveFolder(folder, contentSecurityPolicy(folder));
    profile = mkdtempSync(join(tmpdir(), "mzx-code-first-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 1200, height: 900 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
    });
    page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(noteFirstDraw, BLOCK);
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("shows its code plain, then highlighted, at the same size", async () => {
    await page.goto(`${server.origin}/rendering.html`);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __firstDraw?: DrawnBlock }).__firstDraw ?? null)).not.toBeNull();
    const plain = (await page.evaluate(() => (window as unknown as { __firstDraw: DrawnBlock }).__firstDraw))!;
    expect(plain.tokens).toBe(0);
    expect(plain.text).toContain("const answer = 42;");
    await expect.poll(() => page.locator(`${BLOCK} .mzx-code-token`).count(), { timeout: 20_000 }).toBeGreaterThan(0);
    const highlighted = await page.locator(BLOCK).evaluate((block) => {
      const box = block.getBoundingClientRect();
      return { text: block.querySelector("pre")?.textContent ?? "", width: box.width, height: box.height };
    });
    expect(highlighted).toEqual({ text: plain.text, width: plain.width, height: plain.height });
  });
});
