// Notifications, presence and the attention mark in headless Chromium, with a spy on the
// Notification constructor and focus emulation switched off so the page sits in the background.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type CDPSession, type Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import type { NotificationSnapshot } from "../../web/console/live/desktop-notifications.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { snapshotWith } from "./snapshots.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("dist-live-page");

interface Shown {
  title: string;
  body: string;
  tag: string;
  icon: string;
}
type Live = {
  enable(): Promise<string>;
  disable(): void;
  state(): { supported: boolean; enabled: boolean; permission: string };
  feed(runId: string, snapshot: NotificationSnapshot, title?: string, agent?: string): void;
  claim(id: string, claim: { label?: string; tone?: string } | null): void;
  unclaim(id: string): void;
  presence(on: boolean): void;
  presenceReports: unknown[];
  advance(ms: number): void;
};
declare global {
  interface Window {
    __live: Live;
    __shown: Shown[];
  }
}

function spyOnNotifications(): void {
  window.__shown = [];
  const Real = window.Notification;
  class Spy extends Real {
    constructor(title: string, options: NotificationOptions = {}) {
      super(title, options);
      window.__shown.push({ title, body: options.body ?? "", tag: options.tag ?? "", icon: options.icon ?? "" });
    }
  }
  window.Notification = Spy as typeof Notification;
}

const at = snapshotWith;
const long = "word ".repeat(60);

describe("live attention in Chromium", () => {
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let cdp: CDPSession;

  const live = <T>(run: (live: Live) => T) => page.evaluate(`(${run.toString()})(window.__live)`) as Promise<Awaited<T>>;
  const shown = () => page.evaluate(() => window.__shown);
  const focusEmulation = (enabled: boolean) => cdp.send("Emulation.setFocusEmulationEnabled", { enabled });
  const feed = (runId: string, snapshot: NotificationSnapshot, title?: string, agent?: string) =>
    page.evaluate(([r, s, t, a]) => window.__live.feed(r as string, s as NotificationSnapshot, t as string | undefined, a as string | undefined), [runId, snapshot, title, agent] as const);

  beforeAll(async () => {
    await buildTestPage("e2e/live/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    profile = mkdtempSync(join(tmpdir(), "mzx-live-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    });
    await context.grantPermissions(["notifications"], { origin: server.origin });
    page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(spyOnNotifications);
    cdp = await context.newCDPSession(page);
  });
  afterAll(async () => {
    await context?.close();
    await server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });
  beforeEach(async () => {
    await page.goto(`${server.origin}/index.html`);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.locator("[data-slot=notification-state]").waitFor();
    await focusEmulation(false);
  });

  describe("notifications", () => {
    beforeEach(async () => {
      expect(await live((l) => l.enable())).toBe("granted");
    });

    it.each<[string, NotificationSnapshot, NotificationSnapshot, Partial<Shown> | null, string?]>([
      ["a failure", at({}), at({ runStatus: "failed", failureReason: "  Out of disk  " }), { tag: "failed", title: "Session failed", body: "Fix the build: Out of disk" }],
      ["a failure without a reason", at({}), at({ runStatus: "failed", ready: false }), { tag: "failed", body: "Fix the build: Open the session to see why." }],
      ["a known failure code", at({}), at({ runStatus: "failed", failureReason: "start_failed: exit 3" }), { body: "Fix the build: The sandbox ran into an error while starting. Try again." }],
      ["an unknown failure code", at({}), at({ runStatus: "failed", failureReason: "quota_hit" }), { body: "Fix the build: quota_hit" }],
      ["a failure after an unknown status", at({ runStatus: "unspecified" }), at({ runStatus: "failed" }), null],
      ["a question", at({}), at({ attention: { key: "q1", heading: "asks a question", detail: "Which branch?" } }), { tag: "attention", title: "Coder asks a question", body: "Fix the build: Which branch?" }, "Coder"],
      ["a question nobody can answer", at({}), at({ canAnswer: false, attention: { key: "q1", heading: "asks", detail: "" } }), null],
      ["the same question again", at({ attention: { key: "q1", heading: "asks", detail: "" } }), at({ attention: { key: "q1", heading: "asks", detail: "again" } }), null],
      ["a question before it is ready", at({ ready: false }), at({ attention: { key: "q1", heading: "asks", detail: "" } }), null],
      ["a finished turn", at({ turnActive: true }), at({ lastReply: "All tests pass." }), { tag: "finished", title: "The agent finished", body: "Fix the build: All tests pass." }],
      ["a finished turn without a reply", at({ turnActive: true }), at({}), { body: "Fix the build: Your turn." }],
      ["a teammate's finished turn", at({ turnActive: true, teammateTurn: true }), at({}), null],
      ["a long reply", at({ turnActive: true }), at({ lastReply: long }), { body: `Fix the build: ${long.trim().slice(0, 159)}…` }],
    ])("%s", async (name, before, after, expected, agent) => {
      const runId = `run-${name.replaceAll(" ", "-")}`;
      await feed(runId, before, "Fix the build", agent);
      await feed(runId, after, "Fix the build", agent);
      const seen = (await shown()).filter((notice) => notice.tag.startsWith(`mzx:${runId}:`));
      if (!expected) return expect(seen).toEqual([]);
      expect(seen).toHaveLength(1);
      expect(seen[0]).toMatchObject({ ...expected, tag: `mzx:${runId}:${expected.tag ?? seen[0]!.tag.split(":").at(-1)}`, icon: "/apple-icon.png" });
    });

    it("raises nothing for a repeat of a failed snapshot, nor while the window is in use", async () => {
      await feed("r-repeat", at({}));
      await feed("r-repeat", at({ runStatus: "failed" }));
      await feed("r-repeat", at({ runStatus: "failed", failureReason: "still" }));
      await expect.poll(async () => (await shown()).map((notice) => notice.tag)).toEqual(["mzx:r-repeat:failed"]);

      await focusEmulation(true);
      await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(true);
      await feed("r-focused", at({}));
      await feed("r-focused", at({ runStatus: "failed" }));
      await expect.poll(() => shown()).toHaveLength(1);
    });

    it("cuts the session title and collapses its white space", async () => {
      await feed("r-title", at({ turnActive: true }), `  A\n\n${"t".repeat(200)}  `);
      await feed("r-title", at({ lastReply: "ok" }), `  A\n\n${"t".repeat(200)}  `);
      await expect.poll(async () => (await shown())[0]?.body).toBe(`A ${"t".repeat(157)}…: ok`);
    });

    it("stays off after disable, and shows nothing", async () => {
      await live((l) => l.disable());
      await expect.poll(() => live((l) => l.state())).toEqual({ supported: true, enabled: false, permission: "granted" });
      await feed("r-off", at({}));
      await feed("r-off", at({ runStatus: "failed" }));
      expect(await shown()).toEqual([]);
    });
  });

  it("keeps the opt-in in memory when storage refuses it", async () => {
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException("full", "QuotaExceededError");
      };
    });
    expect(await live((l) => l.enable())).toBe("granted");
    await expect.poll(() => live((l) => l.state())).toEqual({ supported: true, enabled: true, permission: "granted" });
    await feed("r-memory", at({}));
    await feed("r-memory", at({ runStatus: "failed" }));
    await expect.poll(async () => (await shown()).map((notice) => notice.tag)).toEqual(["mzx:r-memory:failed"]);
  });

  describe("presence", () => {
    const reports = () => page.evaluate(() => window.__live.presenceReports.length);

    it("sends one report for a burst and another after the interval", async () => {
      await focusEmulation(true);
      await live((l) => l.presence(true));
      await page.locator("[data-slot=presence-input]").waitFor();
      await expect.poll(() => reports()).toBe(1); // the start
      await page.locator("[data-slot=presence-input]").click();
      await page.keyboard.type("abc");
      await expect.poll(() => reports()).toBe(1);
      await live((l) => l.advance(120_000));
      await page.keyboard.press("d");
      await expect.poll(() => reports()).toBe(2);
      await expect.poll(() => page.evaluate(() => window.__live.presenceReports[1])).toEqual({ projectId: "p1", runId: "r1" });
    });

    it("sends nothing for a key press while the window is in the background", async () => {
      // Earlier clicks gave this page the real focus; another page in front takes it away.
      const other = await context.newPage();
      await other.bringToFront();
      try {
        await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(false);
        await live((l) => l.presence(true));
        await page.locator("[data-slot=presence-input]").waitFor();
        expect(await reports()).toBe(0); // nor at the start
        await live((l) => l.advance(200_000));
        await page.evaluate(() => {
          const input = document.querySelector("[data-slot=presence-input]")!;
          input.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }));
        });
        await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(false);
        expect(await reports()).toBe(0);
      } finally {
        await other.close();
        await page.bringToFront();
      }
    });
  });

  describe("attention mark", () => {
    const title = () => page.title();

    it.each([
      ["done first", ["done", "attention"]],
      ["attention first", ["attention", "done"]],
    ])("shows the attention claim over a done one, %s, and follows outside title changes without a loop", async (_order, tones) => {
      for (const tone of tones) {
        await page.evaluate((t) => window.__live.claim(t, { label: t === "done" ? "Done" : "Needs you", tone: t }), tone);
      }
      await expect.poll(title).toBe("Needs you · Live test page");

      const changes = await page.evaluate(async () => {
        let count = 0;
        const titleElement = document.querySelector("title")!;
        const observer = new MutationObserver((records) => (count += records.length));
        observer.observe(titleElement, { childList: true, characterData: true, subtree: true });
        document.title = "Other page";
        await new Promise((resolve) => setTimeout(resolve, 200));
        observer.disconnect();
        return count;
      });
      await expect.poll(() => title()).toBe("Needs you · Other page");
      expect(changes).toBeLessThanOrEqual(2);

      await live((l) => l.unclaim("attention"));
      await expect.poll(title).toBe("Done · Other page");
      await live((l) => l.unclaim("done"));
      await expect.poll(title).toBe("Other page");
    });

    it("draws the tone's dot on the favicon and gives the base back on release", async () => {
      const baseHref = await page.locator("link[rel=icon]").getAttribute("href");
      await live((l) => l.claim("v", { tone: "blocked" }));
      await expect.poll(() => page.locator("link[rel=icon]").getAttribute("href")).toMatch(/^data:image\/png/);
      const [dot, token, corner, ring] = await page.evaluate(async () => {
        const image = new Image();
        image.src = document.querySelector<HTMLLinkElement>("link[rel=icon]")!.href;
        await image.decode();
        const canvas = document.createElement("canvas");
        canvas.width = canvas.height = 32;
        const context = canvas.getContext("2d")!;
        context.drawImage(image, 0, 0);
        const pixel = (x: number, y: number) => [...context.getImageData(x, y, 1, 1).data];
        const reference = document.createElement("canvas").getContext("2d")!;
        reference.fillStyle = getComputedStyle(document.documentElement).getPropertyValue("--destructive").trim();
        reference.fillRect(0, 0, 1, 1);
        return [pixel(24, 24), [...reference.getImageData(0, 0, 1, 1).data], pixel(2, 2), pixel(24, 15)];
      });
      expect(dot).toEqual(token);
      expect(corner).toEqual([0x12, 0x34, 0x56, 255]);
      expect(ring[3]).toBe(0); // the erased ring around the dot
      await live((l) => l.unclaim("v"));
      await expect.poll(() => page.locator("link[rel=icon]").getAttribute("href")).toBe(baseHref);
    });
  });
});
