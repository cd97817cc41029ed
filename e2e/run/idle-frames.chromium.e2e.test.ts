// What an idle session page costs Chromium each second, against a bare page in the same browser:
// the session ready, and waiting on a turn (a spinner and a pulse running), with both dithered
// backdrops on screen. Counted from a second of the engine's own trace: frames the main thread
// produced (the backdrops' own 12 a second, and a few for the page's once-a-second clocks) and
// paints (no animation may repaint a layer every frame). Counts, not times.
import { rmSync } from "node:fs";

import type { BrowserContext, CDPSession, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { serveLiveRunPage, type LiveRunPage } from "../session/live-run-page.ts";
import { launchChromiumProfile } from "../support/chromium.ts";

const BACKDROP_FPS = 12;
// The page's clocks (elapsed times, relative times) tick once a second each.
const CLOCK_FRAMES = 6;
const CLOCK_PAINTS = 3;

interface SecondOfWork {
  /** Frames the main thread produced (its pre-paint passes). */
  readonly frames: number;
  readonly paints: number;
}

async function traceOneSecond(cdp: CDPSession, page: Page): Promise<SecondOfWork> {
  const names: string[] = [];
  const collect = ({ value }: { value: Record<string, unknown>[] }) => {
    for (const event of value) names.push(String(event.name));
  };
  cdp.on("Tracing.dataCollected", collect);
  await cdp.send("Tracing.start", { traceConfig: { includedCategories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] }, transferMode: "ReportEvents" });
  await page.waitForTimeout(1_000);
  const complete = new Promise((done) => cdp.once("Tracing.tracingComplete", done));
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  return { frames: names.filter((name) => name === "PrePaint").length, paints: names.filter((name) => name === "Paint").length };
}

describe("an idle session page in Chromium", () => {
  let live: LiveRunPage;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let cdp: CDPSession;
  let bare: SecondOfWork;
  let releaseTurn: () => void = () => {};

  const composer = () => page.getByRole("textbox", { name: "Message" });
  const backdropsOnScreen = () => page.locator("[data-glass-backdrop] canvas, [data-session-backdrop] canvas").count();
  const settled = () => page.waitForTimeout(1_500);

  beforeAll(async () => {
    // The agent takes the prompt and says nothing until the test lets it end the turn.
    live = await serveLiveRunPage("Wait for the agent", {
      prompt: async () => {
        await new Promise<void>((done) => (releaseTurn = done));
        return { stopReason: "end_turn" };
      },
    });
    ({ profile, context, page } = await launchChromiumProfile("mzx-idle-frames-", { width: 1400, height: 900 }));
    cdp = await context.newCDPSession(page);
    await page.setContent("<p>A bare page.</p>");
    await settled();
    bare = await traceOneSecond(cdp, page);
    await page.goto(live.address);
  });

  afterAll(async () => {
    releaseTurn();
    await cdp?.detach();
    await context?.close();
    await live?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  const ceilings = (backdrops: number) => ({ frames: bare.frames + backdrops * BACKDROP_FPS + CLOCK_FRAMES, paints: bare.paints + CLOCK_PAINTS });

  it("produces the backdrops' frames and the clocks', and nothing more, while the session is ready", async () => {
    await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 30_000 }).toBe("Ready");
    const backdrops = await backdropsOnScreen();
    expect(backdrops).toBe(2);
    await settled();
    const second = await traceOneSecond(cdp, page);
    const ceiling = ceilings(backdrops);
    expect(second.frames).toBeLessThanOrEqual(ceiling.frames);
    expect(second.paints).toBeLessThanOrEqual(ceiling.paints);
  });

  it("repaints nothing every frame while a spinner and a pulse run for a turn the agent holds", async () => {
    await composer().fill("take your time");
    await composer().press("Enter");
    await expect.poll(() => page.evaluate(() => document.getAnimations().filter((animation) => animation.playState === "running").length)).toBeGreaterThanOrEqual(2);
    await settled();
    const second = await traceOneSecond(cdp, page);
    const ceiling = ceilings(await backdropsOnScreen());
    expect(second.frames).toBeLessThanOrEqual(ceiling.frames);
    expect(second.paints).toBeLessThanOrEqual(ceiling.paints);
    releaseTurn();
  });
});
