// The run page in headless Chromium against the control-plane stand-in: pane keys (also while
// typing), the 842 px rule, resizing and its persistence across reloads, the run's states, the
// context cards when GitHub and the retained changes fail, and the Changes card of a run that
// never retains any.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import { Code, ConnectError } from "@connectrpc/connect";
import type { BrowserContext, CDPSession, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { GitHubIntegrationService, RunPublicationStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { WorkspaceSnapshotService } from "../../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { addRun, newWorld, seedSidebarWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { MAX_EMPTY_SNAPSHOT_ANSWERS, SNAPSHOT_POLL_MS } from "../../web/console/changes/retained-changes.ts";
import { launchChromiumProfile, type ChromiumProfile } from "../support/chromium.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");
const PANES_KEY = "mirtolex.console.run-panes.v1";

describe("the run page in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let base: string;
  // Retained-changes answers per run.
  const snapshotAnswers = new Map<string, number>();

  const open = async (path: string) => {
    await page.goto(`${base}&path=${encodeURIComponent(path)}`);
  };
  const paneState = () =>
    page.evaluate(() => ({
      context: document.querySelector("[data-pane-toggle=context]")?.getAttribute("aria-pressed"),
      terminal: document.querySelector("[data-pane-toggle=terminal]")?.getAttribute("aria-pressed"),
      changes: document.querySelector("[data-pane-toggle=changes]")?.getAttribute("aria-pressed"),
    }));
  const panelWidth = (id: string) => page.evaluate((panel) => Math.round(document.getElementById(panel)?.getBoundingClientRect().width ?? -1), id);

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    const world = newWorld();
    seedSidebarWorld(world);
    addRun(world, { id: "r-pr", projectId: "p1", title: "Publish the fix" });
    addRun(world, { id: "r-empty", projectId: "p1", title: "Answer a question" });
    serveWorld(plane, world);
    plane.handle(GitHubIntegrationService, {
      listRunPublications: (request) => {
        if (request.runId !== "r-pr") throw new ConnectError("github integration: not found", Code.NotFound);
        return {
          publications: [
            {
              id: "pub1",
              runId: "r-pr",
              repositoryFullName: "acme/app",
              branch: "fix/linux",
              status: RunPublicationStatus.SUCCEEDED,
              pullRequestNumber: 12n,
              // Credentials in a link are never opened or copied.
              pullRequestUrl: "https://bot:token@github.com/acme/app/pull/12",
              draft: true,
            },
          ],
        };
      },
      listProjectRepositoryLinks: () => {
        throw new ConnectError("down", Code.Unavailable);
      },
    });
    plane.handle(WorkspaceSnapshotService, {
      listWorkspaceSnapshots: (request) => {
        snapshotAnswers.set(request.runId, (snapshotAnswers.get(request.runId) ?? 0) + 1);
        // A run whose sandbox changed nothing: every answer is an empty list.
        if (request.runId === "r-empty") return { snapshots: [] };
        throw new ConnectError("snapshots unavailable", Code.Internal);
      },
    });
    base = `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;
    ({ profile, context, page } = await launchChromiumProfile("mzx-chromium-", { width: 1400, height: 900 }));
    // Stored tabs would take the page to their own place instead of the address.
    await page.addInitScript(() => localStorage.removeItem("mirtolex.console.tabs.v1"));
    // Counts the frames the session backdrop puts on its canvas.
    await page.addInitScript(() => {
      const draw = CanvasRenderingContext2D.prototype.drawImage;
      const counted = window as unknown as { backdropFrames: number };
      counted.backdropFrames = 0;
      CanvasRenderingContext2D.prototype.drawImage = function (this: CanvasRenderingContext2D, ...args: unknown[]) {
        if (this.canvas === document.querySelector("[data-session-backdrop] canvas[data-dither-canvas]")) counted.backdropFrames += 1;
        return (draw as (...values: unknown[]) => void).apply(this, args);
      } as typeof draw;
    });
  });
  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("shows the run's states and redirects an unknown project", async () => {
    await open("/projects/p1/runs/r-gone");
    await page.getByText("This run no longer exists").waitFor();
    await open("/projects/nope/runs/r-fix");
    await page.locator("[data-slot=project-shell], [data-slot=projects-index]").first().waitFor({ state: "attached" }).catch(() => undefined);
    await expect.poll(() => page.locator("[data-slot=run-detail]").count()).toBe(0);
  });

  it("toggles the panes by key, also while typing, with the context open by default in a wide window", async () => {
    await page.evaluate((key) => localStorage.removeItem(key), PANES_KEY);
    await open("/projects/p1/runs/r-fix");
    await page.getByRole("toolbar", { name: "Panes" }).waitFor();
    await expect.poll(() => page.getByRole("complementary", { name: "Session context" }).isVisible()).toBe(true);
    await expect.poll(() => page.locator("[data-pane-toggle=terminal]").getAttribute("aria-keyshortcuts")).toBe("Control+`");
    await expect.poll(() => paneState()).toEqual({ context: "true", terminal: "false", changes: "false" });

    await page.evaluate(() => {
      const field = document.createElement("textarea");
      field.id = "typing";
      document.querySelector("[data-slot=run-detail]")!.append(field);
      field.focus();
    });
    await page.keyboard.press("Control+Backquote");
    await expect.poll(paneState).toEqual({ context: "true", terminal: "true", changes: "false" });
    await page.getByText("No shell to attach to").waitFor();
    await page.keyboard.press("Control+Shift+KeyG");
    await expect.poll(paneState).toEqual({ context: "true", terminal: "false", changes: "true" });
    await page.keyboard.press("Control+Shift+KeyG");
    await expect.poll(paneState).toEqual({ context: "true", terminal: "false", changes: "false" });
    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(paneState).toEqual({ context: "false", terminal: "false", changes: "false" });

    // Two keys in a row, the second before the first one's closing has settled: the pane the
    // second closed stays closed.
    await page.keyboard.press("Control+Alt+KeyB");
    await page.keyboard.press("Control+Shift+KeyG");
    await expect.poll(paneState).toEqual({ context: "true", terminal: "false", changes: "true" });
    await page.keyboard.press("Control+Shift+KeyG");
    await page.keyboard.press("Control+Alt+KeyB");
    await page.evaluate(() => new Promise((done) => {
      let frames = 0;
      const tick = () => (++frames >= 10 ? done(null) : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    }));
    await expect.poll(() => paneState()).toEqual({ context: "false", terminal: "false", changes: "false" });
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("typing");
    await expect.poll(() => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? "null")?.context?.open, PANES_KEY)).toBe(false);
  });

  it("closes the other pane when both do not fit, and keeps dragged widths across a reload", async () => {
    // An 800 px wide run section beside the sidebar.
    const sidebar = await page.evaluate(() => window.innerWidth - document.querySelector("[data-slot=run-detail]")!.clientWidth);
    // Away from the run page, no pane layout is left to write its own widths over the stored ones.
    await open("/projects/p1");
    await expect.poll(() => page.locator("[data-slot=run-detail]").count()).toBe(0);
    await page.setViewportSize({ width: 800 + sidebar, height: 800 });
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ inspector: { open: false, width: 400 }, context: { open: true, width: 300 } })), PANES_KEY);
    await open("/projects/p1/runs/r-fix");
    await page.getByRole("toolbar", { name: "Panes" }).waitFor();
    await expect.poll(() => page.evaluate(() => document.querySelector("[data-slot=run-detail]")!.clientWidth)).toBe(800);
    await expect.poll(() => panelWidth("run-context")).toBeGreaterThanOrEqual(240);
    const contextWidth = await panelWidth("run-context");
    await page.keyboard.press("Control+Backquote");
    await expect.poll(paneState).toEqual({ context: "false", terminal: "true", changes: "false" });

    await expect.poll(() => panelWidth("run-terminal")).toBe(400);
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.keyboard.press("Control+Alt+KeyB");
    await expect.poll(paneState).toEqual({ context: "true", terminal: "true", changes: "false" });
    await expect.poll(() => panelWidth("run-terminal")).toBe(400);

    const handle = page.getByRole("separator", { name: "Resize inspector" });
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x - 100, box.y + box.height / 2, { steps: 8 });
    await page.mouse.up();
    await expect.poll(() => panelWidth("run-terminal")).toBeGreaterThan(450);
    const dragged = await panelWidth("run-terminal");
    expect(Math.abs(dragged - 500)).toBeLessThanOrEqual(2);
    await page.reload();
    await page.getByRole("toolbar", { name: "Panes" }).waitFor();
    await expect.poll(() => panelWidth("run-terminal")).toBe(dragged);
    await expect.poll(() => panelWidth("run-context")).toBe(contextWidth);

    await page.getByRole("separator", { name: "Resize inspector" }).dblclick();
    await expect.poll(() => panelWidth("run-terminal")).toBe(480);
    // The write follows the last change by 200 ms; a loaded machine can take longer.
    await expect
      .poll(async () => JSON.parse((await page.evaluate((key) => localStorage.getItem(key), PANES_KEY)) ?? "null"))
      .toEqual({ inspector: { open: true, width: 480 }, context: { open: true, width: contextWidth } });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  describe("the session backdrop's frames", () => {
    const framesDuring = async (ms: number) => {
      await page.evaluate(() => ((window as unknown as { backdropFrames: number }).backdropFrames = 0));
      await page.waitForTimeout(ms);
      return page.evaluate(() => (window as unknown as { backdropFrames: number }).backdropFrames);
    };
    // Headless Chromium never hides its page; this is what the browser does when a tab goes to the background.
    const setHidden = (hidden: boolean) =>
      page.evaluate((value) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (value ? "hidden" : "visible") });
        document.dispatchEvent(new Event("visibilitychange"));
      }, hidden);
    const setOffScreen = (away: boolean) =>
      page.evaluate(async (value) => {
        document.querySelector<HTMLElement>("[data-session-backdrop]")!.style.transform = value ? "translate(-300vw, -300vh)" : "";
        // Observers hear of a change in the order they were made, so the backdrop's own has heard once this one has.
        const container = document.querySelector("[data-session-backdrop] canvas[data-dither-canvas]")!.parentElement!;
        await new Promise<void>((done) => {
          const seen = new IntersectionObserver((entries) => {
            if (entries.some((entry) => entry.isIntersecting) === value) return;
            seen.disconnect();
            done();
          });
          seen.observe(container);
        });
      }, away);
    let cdp: CDPSession | undefined;
    let other: Page | undefined;
    // Without the focus emulation the page's real focus shows; another tab in front takes it away.
    const setFocused = async (focused: boolean) => {
      // Kept attached: a detached session's emulation ends with it.
      cdp ??= await context.newCDPSession(page);
      if (focused) {
        await other?.close();
        other = undefined;
        await page.bringToFront();
      } else {
        await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
        other = await context.newPage();
        await other.bringToFront();
        await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(false);
      }
      if (focused) await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: true });
      // The window's own focus change, which the emulation does not announce.
      await page.evaluate((value) => window.dispatchEvent(new Event(value ? "focus" : "blur")), focused);
    };

    beforeAll(async () => {
      await open("/projects/p1/runs/r-fix");
      await page.locator("[data-session-backdrop] canvas[data-dither-canvas]").first().waitFor({ state: "attached" });
      expect(await page.evaluate(() => document.hasFocus())).toBe(true);
    });
    afterAll(() => cdp?.detach());

    it("animates at no more than the layer's 12 frames per second", async () => {
      // Timed in the page: the calls around the wait add to it on a busy machine.
      const started = await page.evaluate(() => performance.now());
      const frames = await framesDuring(2_000);
      const seconds = (await page.evaluate(() => performance.now())) / 1_000 - started / 1_000;
      expect(frames).toBeGreaterThan(4);
      expect(frames).toBeLessThanOrEqual(Math.ceil(seconds * 12) + 1);
    });

    it.each<[string, (on: boolean) => Promise<unknown>]>([
      ["the document is hidden", setHidden],
      ["the canvas is off screen", setOffScreen],
      ["the window has no focus", (unfocused) => setFocused(!unfocused)],
    ])("stops while %s and resumes after", async (_name, enter) => {
      await enter(true);
      let stopped: number;
      try {
        // A frame already requested may still land.
        await page.waitForTimeout(200);
        stopped = await framesDuring(1_200);
      } finally {
        await enter(false);
      }
      expect(stopped).toBe(0);
      await expect.poll(() => framesDuring(1_200)).toBeGreaterThan(0);
    });

    it("draws exactly one still frame when the system asks for reduced motion", async () => {
      // Hidden first, so no animation frame is in flight when the preference changes.
      await setHidden(true);
      await page.waitForTimeout(200);
      await page.evaluate(() => ((window as unknown as { backdropFrames: number }).backdropFrames = 0));
      await page.emulateMedia({ reducedMotion: "reduce" });
      try {
        await expect.poll(() => page.evaluate(() => matchMedia("(prefers-reduced-motion: reduce)").matches)).toBe(true);
        await setHidden(false);
        await page.waitForTimeout(1_200);
        await expect.poll(() => page.evaluate(() => (window as unknown as { backdropFrames: number }).backdropFrames)).toBe(1);
      } finally {
        await page.emulateMedia({ reducedMotion: "no-preference" });
      }
      await expect.poll(() => framesDuring(1_200)).toBeGreaterThan(2);
    });
  });

  it("leaves the context cards' parts empty when their calls fail, and refuses a pull-request link with credentials", async () => {
    await page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ inspector: { open: false, width: 480 }, context: { open: true, width: 320 } })), PANES_KEY);
    await open("/projects/p1/runs/r-fix");
    const panel = page.getByRole("complementary", { name: "Session context" });
    await panel.getByText("Couldn't load this session's changes.").waitFor();
    expect(await panel.locator("[data-pull-request]").count()).toBe(0);
    await expect.poll(() => panel.getByText("Region").count()).toBe(1);

    await open("/projects/p1/runs/r-pr");
    const row = page.locator("[data-pull-request=draft]");
    await row.waitFor();
    await expect.poll(() => row.textContent()).toContain("Pull request #12");
    await row.getByRole("button", { name: "Pull request actions" }).click();
    for (const item of ["Open on GitHub", "Copy link"]) {
      await expect.poll(() => page.getByRole("menuitem", { name: item }).getAttribute("aria-disabled")).toBe("true");
    }
    await page.keyboard.press("Escape");
  });

  describe("the Changes card of a run whose retained changes stay empty", () => {
    // The page asks once a poll period until the bound of empty answers, minutes of real time:
    // its clock skips the periods instead (as a machine waking from sleep does), in a browser of
    // its own, since the clock is the whole context's.
    let clocked: ChromiumProfile;
    beforeAll(async () => {
      clocked = await launchChromiumProfile("mzx-chromium-clock-", { width: 1400, height: 900 });
      await clocked.context.clock.install();
    });
    afterAll(async () => {
      await clocked?.context.close();
      if (clocked) rmSync(clocked.profile, { recursive: true, force: true });
    });

    it("says it is loading while it polls, and that nothing is retained once polling stops", async () => {
      const { page: clockedPage } = clocked;
      const answers = () => snapshotAnswers.get("r-empty") ?? 0;
      await clockedPage.goto(`${base}&path=${encodeURIComponent("/projects/p1/runs/r-empty")}`);
      const panel = clockedPage.getByRole("complementary", { name: "Session context" });
      await panel.getByText("Loading changes…").waitFor();
      await expect.poll(answers).toBeGreaterThan(0);
      // Each answer starts the next period. A period skipped while an answer is on its way asks
      // nothing, so the clock skips on until the next question reaches the stand-in.
      while (answers() < MAX_EMPTY_SNAPSHOT_ANSWERS) {
        const asked = answers();
        await expect.poll(() => panel.getByText("Loading changes…").count()).toBe(1);
        await expect
          .poll(async () => {
            await clockedPage.clock.fastForward(SNAPSHOT_POLL_MS);
            return answers();
          })
          .toBeGreaterThan(asked);
      }
      await panel.getByText("No changes retained yet.").waitFor();
      expect(answers()).toBe(MAX_EMPTY_SNAPSHOT_ANSWERS);
    });
  });
});
