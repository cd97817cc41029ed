// The rendering test page in headless Chromium under the product's policy: maths, code, Mermaid
// through its isolated frame and through the fallback, a chart, a sketch with its fonts from the
// page's own assets, download and copy.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";
import {
  ALL_RENDERED,
  DIFF_GUTTER,
  EXPECTED_FIGURES,
  EXPECTED_GUTTERS,
  FALLBACKS,
  FIGURES,
  FOREIGN_REQUESTS,
  gutterFaults,
  gutterText,
  JSX_TEXT,
  PAGE_STYLE,
  SKETCH_FONTS,
  STREAMED_FADE,
  STREAMED_WORDS,
  type GutterRow,
  type StreamedFade,
} from "./rendering-checks.ts";
import { RENDERING_SAMPLES } from "../../web/gallery/rendering-fixture.ts";

const pages = resolve("dist-rendering");
const run = <T>(page: Page, script: string) => page.evaluate<T>(`(() => { ${script} })()`);

describe("rich rendering in Chromium under the product's policy", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  const offOrigin: string[] = [];
  const consoleErrors: string[] = [];

  const open = async (query = "") => {
    const page = await context.newPage();
    page.on("console", (message) => {
      if (message.type() === "error") consoleErrors.push(message.text());
    });
    page.on("request", (request) => {
      const url = request.url();
      if (!url.startsWith(server.origin) && !url.startsWith("data:") && !url.startsWith("blob:")) offOrigin.push(url);
    });
    await page.goto(`${server.origin}/rendering.html${query}`);
    // Polled from outside: the policy refuses the evaluated functions waitForFunction uses.
    const deadline = Date.now() + 30_000;
    while (!(await run<boolean>(page, ALL_RENDERED))) {
      if (Date.now() > deadline) throw new Error("timed out waiting for every renderer");
      await new Promise((done) => setTimeout(done, 100));
    }
    return page;
  };

  beforeAll(async () => {
    server = await serveFolder(pages, contentSecurityPolicy(pages));
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      acceptDownloads: true,
      viewport: { width: 1280, height: 900 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
  }, 60_000);

  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("draws every figure through the isolated Mermaid frame with no violation, foreign request or link", async () => {
    const page = await open();
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    const figures = await run<{ label: string; sample: string; svg: boolean; links: number }[]>(page, FIGURES);
    expect(figures.map((figure) => [figure.sample, figure.label, figure.links])).toEqual(EXPECTED_FIGURES);
    // Rendered in the hidden frame, which holds Mermaid as its global.
    await expect.poll(() => run<boolean>(page, `return typeof document.querySelector("iframe[aria-hidden=true]")?.contentWindow?.mermaid?.render === "function"`)).toBe(true);
    expect(await run<{ background: string; display: string }>(page, PAGE_STYLE)).not.toMatchObject({ display: "none" });
    expect((await run<{ background: string }>(page, PAGE_STYLE)).background).not.toBe("rgb(255, 0, 0)");
    const fonts = await run<{ fontFiles: string[]; failedFaces: string[] }>(page, SKETCH_FONTS);
    expect(fonts.fontFiles.length).toBeGreaterThan(0);
    expect(fonts.fontFiles.every((path) => path.startsWith("/vendor/excalidraw/fonts/"))).toBe(true);
    expect(fonts.failedFaces).toEqual([]);
    expect(await run<string[]>(page, FOREIGN_REQUESTS)).toEqual([]);
    expect(offOrigin).toEqual([]);
    await page.close();
  });

  it("shows every word of a JSX reply, and the code of figures that cannot be drawn", async () => {
    const page = await open();
    await expect.poll(() => run<string>(page, JSX_TEXT)).toBe(RENDERING_SAMPLES.find((sample) => sample.id === "jsx")!.text);
    const fallbacks = await run<{ sample: string; code: string | null; figure: boolean }[]>(page, FALLBACKS);
    expect(fallbacks.map((fallback) => [fallback.sample, fallback.figure])).toEqual([
      ["external-chart", false],
      ["empty-diagram", false],
    ]);
    expect(fallbacks[0]!.code).toContain('"url":"https://example.com/runs.json"');
    expect(fallbacks[1]!.code).toBe("graph TD");
    expect(offOrigin).toEqual([]);
    await page.close();
  });

  it("keeps the diff gutter's old and new numbers and its marks apart, each in its own column", async () => {
    const page = await open();
    const blocks = await run<GutterRow[][]>(page, DIFF_GUTTER);
    expect(blocks.map(gutterText)).toEqual(EXPECTED_GUTTERS);
    expect(blocks.map(gutterFaults)).toEqual([[], []]);
    await page.close();
  });

  it("falls back to the page's own Mermaid when the frame cannot load it", async () => {
    const page = await open("?mermaid=fallback");
    const figures = await run<{ sample: string; links: number }[]>(page, FIGURES);
    expect(figures.filter((figure) => ["diagram", "sequence"].includes(figure.sample)).map((figure) => figure.links)).toEqual([0, 0]);
    expect(await page.locator("iframe").count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
    await page.close();
  });

  it("fades each streamed word in, and keeps no animation once the words are in", async () => {
    const page = await open();
    await page.evaluate((words) => (window as unknown as { streamSample: (words: string[], intervalMs: number) => Promise<void> }).streamSample(words, 40), STREAMED_WORDS);
    // The last word is drawn in the frame after it arrived.
    await expect.poll(async () => (await run<StreamedFade>(page, STREAMED_FADE)).words).toEqual(STREAMED_WORDS);
    const streamed = await run<StreamedFade>(page, STREAMED_FADE);
    expect(streamed.lastFade).toEqual({ name: "mzx-word-in", duration: "0.15s" });
    await expect.poll(async () => (await run<StreamedFade>(page, STREAMED_FADE)).alive, { timeout: 5_000, interval: 100 }).toBe(0);
    const settled = await run<StreamedFade>(page, STREAMED_FADE);
    expect(settled.alive).toBe(0);
    expect(settled.opacities).toEqual(["1"]);
    await page.close();
  });

  it("downloads a diagram as SVG and code as text, and copies code", async () => {
    const page = await open();
    const diagram = page.locator("section[data-sample=diagram]");
    await diagram.hover();
    const [svgDownload] = await Promise.all([page.waitForEvent("download"), diagram.getByRole("button", { name: "Download diagram as SVG" }).click()]);
    expect(svgDownload.suggestedFilename()).toMatch(/^diagram-\d{4}-\d{2}-\d{2}T\d{9}\.svg$/);
    const codeBlock = page.locator("section[data-sample=code-block]");
    const [codeDownload] = await Promise.all([page.waitForEvent("download"), codeBlock.getByRole("button", { name: "Download answer.ts" }).click()]);
    expect(codeDownload.suggestedFilename()).toBe("answer.ts");
    await codeBlock.getByRole("button", { name: "Copy code" }).click();
    await page.getByText("Copied", { exact: true }).first().waitFor();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("const answer = 42;\nconsole.log(answer);");
    await page.close();
  });

  it("zooms the diagram viewer through its ladder by keys", async () => {
    const page = await open();
    const diagram = page.locator("section[data-sample=diagram]");
    await diagram.hover();
    await diagram.getByRole("button", { name: "Expand diagram" }).click();
    const state = page.locator("[data-slot=zoom-state]");
    await state.waitFor();
    const seen = [await state.textContent()];
    for (let step = 0; step < 6; step += 1) {
      await page.keyboard.press("+");
      seen.push(await state.textContent());
    }
    expect(seen).toEqual(["Fit", "100%", "150%", "200%", "300%", "400%", "400%"]);
    // The ladder's end must not push the focus out of the dialog, or the keys stop.
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest("[role=dialog]") != null)).toBe(true);
    await page.keyboard.press("0");
    await expect.poll(() => state.textContent()).toBe("Fit");
    expect(consoleErrors.filter((line) => /policy|refused/i.test(line))).toEqual([]);
    await page.close();
  });
});
