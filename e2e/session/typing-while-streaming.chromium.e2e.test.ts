// Typing into the session's composer while a reply streams, in Chromium on the console's routes:
// no transcript flush starts between a key and the frame that shows it (input first, flush
// after), and every key typed reaches the box. The page notes, as they happen, each key, each
// flush (the controller's flush mark) and the frame drawn after each key.
import { rmSync } from "node:fs";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptThreadHistories } from "../../testing/control-plane/index.ts";
import { FLUSH_MARK } from "../../web/console/session/session-controller.ts";
import { storedTurns } from "../../bench/transcript/transcript-inputs.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { serveLiveRunPage, type LiveRunPage } from "./live-run-page.ts";

const PROMPT = "stream a long answer";
const CHUNKS = 600;
const TYPED = "typing along";

interface KeyOrder {
  keys: number;
  drawn: number;
  /** Flushes that started while a key waited for its frame. */
  flushesAheadOfKeys: number;
  flushes: number;
}

/** Notes keys, flushes and the frames after keys; installed before the page's scripts. */
function noteKeyOrder(flushMark: string) {
  const order: KeyOrder & { running: boolean } = { keys: 0, drawn: 0, flushesAheadOfKeys: 0, flushes: 0, running: false };
  (window as unknown as { __keyOrder: typeof order }).__keyOrder = order;
  let waiting = 0;
  window.addEventListener(
    "keydown",
    (event) => {
      if (!order.running || !(event.target instanceof HTMLTextAreaElement)) return;
      order.keys += 1;
      waiting += 1;
      // A timer set from a frame's callback runs once that frame is drawn.
      requestAnimationFrame(() =>
        setTimeout(() => {
          waiting -= 1;
          order.drawn += 1;
        }, 0),
      );
    },
    true,
  );
  const mark = performance.mark.bind(performance);
  performance.mark = ((name: string, options?: PerformanceMarkOptions) => {
    if (order.running && name === flushMark) {
      order.flushes += 1;
      if (waiting > 0) order.flushesAheadOfKeys += 1;
    }
    return mark(name, options);
  }) as typeof performance.mark;
}

describe("typing while a reply streams, in Chromium", () => {
  let live: LiveRunPage;
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    live = await serveLiveRunPage("Stream while typing", {
      prompt: async (turn) => {
        if (turn.text !== PROMPT) return { stopReason: "end_turn" };
        for (let index = 0; index < CHUNKS; index += 1) {
          await new Promise((done) => setTimeout(done, 5));
          await turn.client.notify("session/update", { sessionId: turn.sessionId, update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text: `word${index} ` } } });
        }
        return { stopReason: "end_turn" };
      },
    });
    // A history long enough that a flush costs the page real work.
    scriptThreadHistories(live.plane, [{ turns: { finishedTurns: storedTurns(200) }, runId: "r-live", threadId: "th_1" }]);
    ({ profile, context, page } = await launchChromiumProfile("mzx-typing-", { width: 1400, height: 900 }));
    await page.addInitScript(noteKeyOrder, FLUSH_MARK);
    await page.goto(live.address);
  });

  afterAll(async () => {
    await context?.close();
    await live?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("draws each key before the next flush starts, and keeps every key", async () => {
    await expect.poll(() => page.locator("[data-status-text]").textContent(), { timeout: 30_000 }).toBe("Ready");
    const composer = page.getByRole("textbox", { name: "Message" });
    await composer.fill(PROMPT);
    await composer.press("Enter");
    await page.locator("[data-message-role=assistant]", { hasText: "word20 " }).waitFor({ timeout: 30_000 });
    await page.evaluate(() => ((window as unknown as { __keyOrder: { running: boolean } }).__keyOrder.running = true));
    for (const key of TYPED) {
      await page.keyboard.press(key === " " ? "Space" : key);
      await page.waitForTimeout(120);
    }
    await page.locator("[data-message-role=assistant]", { hasText: `word${CHUNKS - 1} ` }).waitFor({ timeout: 60_000 });
    const order = await page.evaluate(() => (window as unknown as { __keyOrder: KeyOrder }).__keyOrder);
    expect(order.keys).toBe(TYPED.length);
    expect(order.drawn).toBe(TYPED.length);
    // The stream went on while the keys were typed.
    expect(order.flushes).toBeGreaterThan(TYPED.length / 2);
    expect(order.flushesAheadOfKeys).toBe(0);
    expect(await composer.inputValue()).toBe(TYPED);
  });
});
