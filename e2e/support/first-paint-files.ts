// Which files a page fetched before a screen of it was first drawn, read in the page: an init
// script notes the first frame drawn after an element matching the screen's selector entered the
// document, and the page's resource timing says when each fetch began.
import { readFileSync } from "node:fs";
import { basename } from "node:path";

import type { Page } from "playwright-core";

declare global {
  interface Window {
    __mzxScreenPaintedAt?: number;
  }
}

/** Installs the note; `selector` names the screen. Runs before any of the page's scripts. */
export async function noteFirstPaintOf(page: Page, selector: string): Promise<void> {
  await page.addInitScript((wanted: string) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(wanted)) return;
      observer.disconnect();
      // A timer set from a frame's callback runs once that frame is drawn.
      requestAnimationFrame(() => setTimeout(() => (window.__mzxScreenPaintedAt = performance.now()), 0));
    });
    observer.observe(document, { subtree: true, childList: true });
  }, selector);
}

export interface FetchedFiles {
  /** Paths (without the origin) whose fetch began before the screen was drawn, the document first. */
  readonly beforePaint: readonly string[];
  /** The rest, fetched since. */
  readonly afterPaint: readonly string[];
  /** Transferred (on-the-wire) bytes of the files fetched before the screen was drawn. */
  readonly transferredBeforePaint: number;
}

/** Waits for the screen's first frame, then splits the fetches so far at it. */
export async function fetchedFiles(page: Page): Promise<FetchedFiles> {
  await page.waitForFunction(() => window.__mzxScreenPaintedAt !== undefined, undefined, { timeout: 30_000 });
  return page.evaluate(() => {
    const paintedAt = window.__mzxScreenPaintedAt!;
    const entries = performance.getEntriesByType("resource") as PerformanceResourceTiming[];
    const path = (url: string) => new URL(url).pathname;
    const before = entries.filter((entry) => entry.startTime < paintedAt);
    return {
      beforePaint: [location.pathname, ...before.map((entry) => path(entry.name))],
      afterPaint: entries.filter((entry) => entry.startTime >= paintedAt).map((entry) => path(entry.name)),
      transferredBeforePaint: before.reduce((sum, entry) => sum + entry.transferSize, 0),
    };
  });
}

/** The files the page build's first-load report names, as paths on the page's origin. */
export function reportedFirstLoad(reportPath: string): string[] {
  const report = JSON.parse(readFileSync(reportPath, "utf8")) as { files: string[] };
  return report.files.map((file) => `/${file}`);
}

/** A built file's name without its content hash: "assets/App-1a2b3c4d.js" → "App.js". */
export function unhashed(path: string): string {
  return basename(path).replace(/-[\w-]{8}(\.\w+)$/, "$1");
}
