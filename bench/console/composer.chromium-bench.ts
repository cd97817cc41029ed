// Keystroke to paint in the session dock while a reply streams (50 ms flushes) into a transcript
// of 10,000 messages, against an empty transcript in the same run (goal: at most 1.2×). Run with
// `npx vitest run --config bench/console/vitest.config.ts` after `npm run build:composer-page`.
import { resolve } from "node:path";

import { chromium } from "playwright-core";
import { expect, it } from "vitest";

import { serveFolder } from "../../e2e/ui/static-server.ts";

interface BenchPage {
  composerPage: { startBench(messages: number): Promise<void>; stopBench(): { samples: number[]; transcriptMessages: number; typed: number } };
}

const KEYSTROKES = Number(process.env.MZX_BENCH_KEYSTROKES ?? 200);

function percentile(samples: readonly number[], p: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? Number.NaN;
}

it("keystroke to paint at 10,000 messages against an empty transcript", async () => {
  const server = await serveFolder(resolve("dist-composer-page"), "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
  try {
    const page = await browser.newPage();
    await page.goto(`${server.origin}/index.html`);
    const measure = async (messages: number) => {
      await page.evaluate((n) => (window as unknown as BenchPage).composerPage.startBench(n), messages);
      for (let key = 0; key < KEYSTROKES; key += 1) {
        await page.keyboard.press(key % 40 === 39 ? "Backspace" : "KeyA");
        await page.waitForTimeout(5);
      }
      await page.waitForTimeout(100);
      return page.evaluate(() => (window as unknown as BenchPage).composerPage.stopBench());
    };
    // Alternate the scenarios so drift in the machine's load hits both.
    const empty: number[] = [];
    const full: number[] = [];
    const held: number[] = [];
    for (let round = 0; round < 2; round += 1) {
      const a = await measure(0);
      const b = await measure(10_000);
      expect(a.typed).toBeGreaterThan(KEYSTROKES / 2);
      expect(b.typed).toBeGreaterThan(KEYSTROKES / 2);
      empty.push(...a.samples);
      full.push(...b.samples);
      held.push(b.transcriptMessages);
    }
    const figures = {
      keystrokes: { empty: empty.length, full: full.length },
      transcriptMessages: held,
      medianMs: { empty: percentile(empty, 50), full: percentile(full, 50) },
      p95Ms: { empty: percentile(empty, 95), full: percentile(full, 95) },
      ratio: { median: percentile(full, 50) / percentile(empty, 50), p95: percentile(full, 95) / percentile(empty, 95) },
      goal: "median ratio ≤ 1.2",
    };
    console.log(JSON.stringify(figures, null, 2));
    expect(full.length).toBeGreaterThan(0);
  } finally {
    await browser.close();
    await server.close();
  }
}, 600_000);
