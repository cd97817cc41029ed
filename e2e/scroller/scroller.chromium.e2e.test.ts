// The transcript scroller on its test page in headless Chromium under the product's policy: 2,000
// rows kept virtual, the follow rules, the jump button, checkpoints and find in conversation.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";
import { HIGHLIGHTS, ROW_COUNTS, ROW_IN_VIEW } from "./scroller-checks.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pages = resolve("dist-scroller");

interface View {
  following: boolean;
  settled: boolean;
  atEnd: boolean;
  unseen: number;
  selectedCheckpoint: string | null;
}
interface Highlights {
  api: boolean;
  all: number;
  active: number;
  rendered: number;
  activeText: string | null;
  activeRow: string | null;
  activeInView: boolean;
  hasAll: boolean;
  hasActive: boolean;
}

const script = <T>(page: Page, body: string, ...args: unknown[]) =>
  page.evaluate(`(function () { ${body} }).apply(null, ${JSON.stringify(args)})`) as Promise<T>;
const hook = <T>(page: Page, call: string) => page.evaluate(`window.__scroller.${call}`) as Promise<T>;
const list = (page: Page) => page.locator("[data-transcript-list]");
const metrics = (page: Page) =>
  script<{ top: number; distance: number; height: number }>(
    page,
    `const l = document.querySelector("[data-transcript-list]"); return { top: l.scrollTop, distance: l.scrollHeight - l.scrollTop - l.clientHeight, height: l.clientHeight };`,
  );
const frames = (page: Page, count = 8) =>
  page.evaluate(`new Promise((done) => { let n = ${count}; const next = () => (--n <= 0 ? done(null) : requestAnimationFrame(next)); requestAnimationFrame(next); })`);

/** Waits until the list's offset stands still: two reads a few frames apart agree. */
async function listAtRest(page: Page) {
  await expect
    .poll(async () => {
      const before = (await metrics(page)).top;
      await frames(page, 3);
      return before === (await metrics(page)).top;
    })
    .toBe(true);
}

describe("the transcript scroller in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  const errors: string[] = [];

  const open = async (query: string) => {
    const page = await context.newPage();
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));
    await page.goto(`${server.origin}/index.html?${query}`);
    await expect.poll(() => hook<View>(page, "view()").then((view) => view.settled), { timeout: 20_000 }).toBe(true);
    return page;
  };

  beforeAll(async () => {
    await buildTestPage("e2e/scroller/page/vite.config.ts");
    server = await serveFolder(pages, contentSecurityPolicy(pages));
    profile = mkdtempSync(join(tmpdir(), "mzx-scroller-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 1200, height: 800 },
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("opens 2,000 messages at the end and mounts at most the visible rows plus 8 at every position", async () => {
    const page = await open("scenario=long");
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    expect(await list(page).getAttribute("aria-busy")).toBeNull();
    const positions = [1, 0.9, 0.75, 0.5, 0.33, 0.2, 0.1, 0.02, 0];
    const seen: { at: number; mounted: number; visible: number }[] = [];
    const edges: Record<number, string | null> = {};
    for (const at of positions) {
      // A wheel stamp first: a scroll the user did not start leaves following on.
      await script(
        page,
        `const l = document.querySelector("[data-transcript-list]"); l.dispatchEvent(new WheelEvent("wheel", { bubbles: true })); l.scrollTop = (l.scrollHeight - l.clientHeight) * ${at};`,
      );
      await frames(page);
      seen.push({ at, ...(await script<{ mounted: number; visible: number }>(page, ROW_COUNTS)) });
      edges[at] = await list(page).getAttribute("data-scrollable");
    }
    for (const position of seen) {
      expect(position.visible, JSON.stringify(position)).toBeGreaterThan(0);
      expect(position.mounted, JSON.stringify(position)).toBeLessThanOrEqual(position.visible + 8);
    }
    expect([edges[1], edges[0.5], edges[0]]).toEqual(["start", "start end", "end"]);
    await page.close();
  });

  it("stops following on a wheel up while streaming, counts new messages, and jumps back by mouse and by keys", async () => {
    const page = await open("scenario=long");
    await hook(page, "startStreaming()");
    await frames(page, 4);
    await list(page).hover();
    await page.mouse.wheel(0, -600);
    await expect.poll(() => hook<View>(page, "view()").then((view) => view.following)).toBe(false);
    // The wheel scrolls smoothly; measure once it has come to rest.
    await listAtRest(page);
    const before = (await metrics(page)).top;
    await hook(page, "append(3)");
    await page.waitForTimeout(300);
    // The streaming reply keeps growing below, and the view stays where the user put it.
    expect(Math.abs((await metrics(page)).top - before)).toBeLessThanOrEqual(2);
    const button = page.locator("[data-jump-to-latest]");
    await expect.poll(() => button.textContent()).toBe("3 new messages");

    await button.click();
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    expect((await hook<View>(page, "view()")).following).toBe(true);
    // A script can read between a streamed chunk's layout and the list's correction: poll.
    await page.waitForTimeout(300);
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    expect((await hook<View>(page, "view()")).following).toBe(true);

    await page.mouse.wheel(0, -900);
    await expect.poll(() => button.isVisible()).toBe(true);
    await expect.poll(() => page.getByRole("button", { name: "Scroll to latest", exact: true }).count()).toBe(1);
    await button.focus();
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    await expect.poll(() => script<boolean>(page, `return document.activeElement?.hasAttribute("data-transcript-list") ?? false`)).toBe(true);
    await hook(page, "stopStreaming()");
    await page.close();
  });

  it("keeps the position when a card near the bottom is expanded, and scrolls to a new attention card", async () => {
    const page = await open("scenario=long");
    await hook(page, "addExpandable()");
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    // Rows measured in the frames after the append still move a following list: start from rest.
    await listAtRest(page);
    const toggle = page.getByRole("button", { name: "Reasoning" }).last();
    await toggle.click();
    const top = (await metrics(page)).top;
    await expect.poll(() => toggle.getAttribute("aria-expanded")).toBe("true");
    // The block opens below the view, which stays where it was.
    await expect.poll(async () => (await metrics(page)).distance).toBeGreaterThan(100);
    await frames(page);
    expect((await hook<View>(page, "view()")).following).toBe(false);
    expect(Math.abs((await metrics(page)).top - top)).toBeLessThanOrEqual(2);

    await page.mouse.wheel(0, -1500);
    await expect.poll(async () => (await metrics(page)).distance).toBeGreaterThan(1000);
    await hook(page, "traceFollowing()");
    await hook(page, "attention('q1')");
    await expect.poll(async () => (await metrics(page)).distance).toBeLessThanOrEqual(2);
    // The jump leaves the flag off; following comes back only once the bottom is reached.
    await expect.poll(() => hook<View>(page, "view()").then((view) => view.following)).toBe(true);
    const trace = await hook<{ following: boolean; distance: number }[]>(page, "followingTrace()");
    expect(trace.filter((change) => change.following && change.distance > 2)).toEqual([]);
    // The card's row is measured and drawn in the frames after the jump to the end.
    await expect.poll(() => page.locator('[data-message-id="ask-user-q1"]').isVisible()).toBe(true);
    await page.close();
  });

  it("shows one divider for duplicate resumes and the turn separator either side of 60 s", async () => {
    const page = await open("scenario=rows");
    await expect.poll(() => page.locator('[data-transcript-divider="event"]').allTextContents()).toEqual(["Session resumed after 10 minutes"]);
    expect(await page.locator('[data-message-id="resume-1"]').count()).toBe(0);
    const separators = await page.locator("[data-turn-separator]").evaluateAll((nodes) => nodes.map((node) => [node.textContent, node.getAttribute("aria-label")]));
    expect(separators).toEqual([
      ["Worked for 1m 01s", "Worked for 1m 01s"],
      ["", "End of turn"],
    ]);
    await page.close();
  });

  it("marks the current checkpoint, scrolls to a chosen one, labels attachments, and needs two", async () => {
    const page = await open("scenario=rows");
    const rail = page.getByRole("navigation", { name: "Checkpoints" });
    const marks = await rail.getByRole("button").evaluateAll((nodes) => nodes.map((node) => [node.getAttribute("aria-label"), node.getAttribute("aria-current")]));
    expect(marks).toEqual([
      ["Message 1: start the work", null],
      ["Message 2: a.png and 1 more", null],
      ["Message 3: one more thing", "location"],
    ]);
    await page.close();

    const long = await open("scenario=long");
    const longRail = long.getByRole("navigation", { name: "Checkpoints" });
    await expect.poll(() => longRail.locator("[aria-current=location]").getAttribute("data-checkpoint")).toBe("m1998");
    await longRail.locator('[data-checkpoint="m1000"]').click();
    await expect.poll(() => script<boolean>(long, ROW_IN_VIEW, "m1000")).toBe(true);
    await frames(long);
    const offset = await script<number>(
      long,
      `return document.querySelector('[data-message-id="m1000"]').getBoundingClientRect().top - document.querySelector("[data-transcript-list]").getBoundingClientRect().top`,
    );
    expect(Math.abs(offset)).toBeLessThanOrEqual(24);
    await expect.poll(() => longRail.locator("[aria-current=location]").getAttribute("data-checkpoint")).toBe("m1000");
    expect((await hook<View>(long, "view()")).following).toBe(false);
    // A user scroll drops the selection; the mark then follows the 35 % line.
    await long.mouse.move(400, 400);
    await long.mouse.wheel(0, 2000);
    await expect.poll(() => hook<View>(long, "view()").then((view) => view.selectedCheckpoint)).toBeNull();
    await expect.poll(() => longRail.locator("[aria-current=location]").getAttribute("data-checkpoint")).not.toBe("m1000");
    await long.close();

    const single = await open("scenario=single");
    expect(await single.getByRole("navigation", { name: "Checkpoints" }).count()).toBe(0);
    await single.close();
  });

  it("searches more than 500 spread matches from the newest, highlights exactly the rendered ones, and clears them", async () => {
    const page = await open("scenario=search");
    await hook(page, "search(true)");
    const input = page.getByRole("textbox", { name: "Find in conversation" });
    await input.fill("needle");
    const counter = page.locator("[data-search-counter]");
    await expect.poll(() => counter.textContent()).toBe("500/500");
    await frames(page, 10);
    const newest = await script<Highlights>(page, HIGHLIGHTS, "needle");
    expect(newest).toMatchObject({ api: true, active: 1, activeText: "needle", activeRow: "m1998", activeInView: true });
    expect(newest.all).toBe(newest.rendered);
    expect(newest.all).toBeGreaterThan(0);

    await input.press("Enter");
    await expect.poll(() => counter.textContent()).toBe("1/500");
    // The oldest kept hit: 2,000 messages hold 667 matches, the first 167 are dropped.
    // Highlights follow the rendered rows a frame behind the scroll.
    await expect
      .poll(() => script<Highlights>(page, HIGHLIGHTS, "needle").then((h) => [h.activeRow, h.activeInView, h.all === h.rendered]))
      .toEqual(["m501", true, true]);
    const oldest = await script<Highlights>(page, HIGHLIGHTS, "needle");
    expect(oldest.all).toBe(oldest.rendered);
    expect((await hook<View>(page, "view()")).following).toBe(false);
    await input.press("Shift+Enter");
    await expect.poll(() => counter.textContent()).toBe("500/500");
    await expect.poll(() => script<Highlights>(page, HIGHLIGHTS, "needle").then((h) => h.activeRow)).toBe("m1998");

    await input.press("Escape");
    await expect.poll(() => script<Highlights>(page, HIGHLIGHTS, "needle").then((h) => [h.hasAll, h.hasActive])).toEqual([false, false]);
    await hook(page, "search(true)");
    await page.getByRole("textbox", { name: "Find in conversation" }).fill("needle");
    await expect.poll(() => script<Highlights>(page, HIGHLIGHTS, "needle").then((h) => h.hasAll)).toBe(true);
    await hook(page, "unmount()");
    await expect.poll(() => script<Highlights>(page, HIGHLIGHTS, "needle")).toMatchObject({ hasAll: false, hasActive: false });
    await page.close();
  });

  it("still steps and scrolls to each hit without the highlight API", async () => {
    const page = await open("scenario=search&highlights=off");
    await hook(page, "search(true)");
    const input = page.getByRole("textbox", { name: "Find in conversation" });
    await input.fill("needle");
    await expect.poll(() => page.locator("[data-search-counter]").textContent()).toBe("500/500");
    await input.press("Enter");
    await expect.poll(() => script<boolean>(page, ROW_IN_VIEW, "m501")).toBe(true);
    await expect.poll(() => script<Highlights>(page, HIGHLIGHTS, "needle")).toMatchObject({ all: 0, active: 0 });
    expect(errors.filter((line) => !line.includes("favicon") && !/status of 404/.test(line))).toEqual([]);
    await page.close();
  });
});
