// MarkdownView on a 200 KB reply streamed in 40-character deltas, in headless Chromium: p95 per
// update beside the bare markdown renderer on the same deltas (goal: below 8 ms, half a 60 Hz
// frame). MZX_BENCH_CHARS sets the reply's size. Needs `npm run build:rendering-page`.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium } from "playwright-core";
import { expect, it } from "vitest";

import { serveFolder } from "../../e2e/ui/static-server.ts";

it("streams a long reply", async () => {
  const server = await serveFolder(resolve("dist-rendering"), "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:");
  const profile = mkdtempSync(join(tmpdir(), "mzx-bench-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${server.origin}/rendering.html?bench=markdown`);
    const chars = Number(process.env.MZX_BENCH_CHARS ?? 200_000);
    const result = await page.evaluate((size) => (window as unknown as { runMarkdownBench(chars: number): unknown }).runMarkdownBench(size), chars);
    console.log(JSON.stringify({ ...(result as object), goalP95Ms: 8 }, null, 2));
    expect(result).toBeTruthy();
  } finally {
    await context.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}, 1_200_000);
