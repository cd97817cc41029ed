// The run page in the real shell (WebKitGTK under Xvfb, the shipped policy): the pane keys with
// real key presses (the backquote through xdotool, past the shell's accelerators), the session
// backdrop drawn pixelated on its canvas, "Copy link" through the system clipboard, and pane
// widths and GTK's animation setting (the page's reduced-motion preference) across a restart, and
// the narrow-window and double-click rules with a real window resize and real X clicks.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { pageOrigin } from "../support/page-pointer.ts";
import { poll } from "../support/poll.ts";
import { launchShell, localStorageOnDisk, type RunningShell } from "../support/shell.ts";
import { addRun, seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { realKeys, shellWindow, startWorldShell, testShellBinary, xdotool, type WorldShell } from "../sidebar/world-shell.ts";
import { GitHubIntegrationService, RunPublicationStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { driverUrlOf } from "../ui/webdriver-keys.ts";

const PULL_REQUEST_URL = "https://github.com/acme/app/pull/12";

describe("the run page in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 15_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const pressed = (pane: string) => run<string | null>(`return document.querySelector('[data-pane-toggle="${pane}"]')?.getAttribute("aria-pressed") ?? null`);
  
  async function openRun(runId: string) {
    // Found and clicked in one step: after a restart the list can draw its rows again between two calls.
    await until("const row = document.querySelector(arguments[0]); row?.click(); return Boolean(row)", `the row of ${runId}`, [`[data-session-row="${runId}"] a`], 30_000);
    await until(`return Boolean(document.querySelector('[data-slot=run-detail][data-run-id="${runId}"] [role=toolbar]'))`, `run ${runId}`);
  }

  /** Real pointer input through the driver: a press at the element's centre, moves by dx, a release. */
  async function pointer(selector: string, dx: number, clicks = 1) {
    const [x, y] = await run<[number, number]>(
      "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
      [selector],
    );
    const steps: object[] = [{ type: "pointerMove", x, y, origin: "viewport" }];
    for (let click = 0; click < clicks; click += 1) steps.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
    if (dx !== 0) {
      steps.splice(2, 1);
      for (let step = 1; step <= 8; step += 1) steps.push({ type: "pointerMove", x: Math.round(x + (dx * step) / 8), y, origin: "viewport", duration: 20 });
      steps.push({ type: "pointerUp", button: 0 });
    }
    const actions = `${driverUrlOf(shell!.driver.spawnargs)}/session/${shell!.session.id}/actions`;
    const response = await fetch(actions, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }] }),
    });
    if (!response.ok) throw new Error(`pointer actions failed: ${response.status} ${await response.text()}`);
    await fetch(actions, { method: "DELETE" });
  }
  /**
   * Reloads with this pane layout stored; set after the page's own write on leaving, so it stays.
   * The old document is marked: until it unloads it is complete and has rows too, and a row clicked
   * there would open nothing.
   */
  async function reloadWithPanes(layout: object) {
    await run(
      "window.beforeReload = true; addEventListener('pagehide', () => localStorage.setItem('mirtolex.console.run-panes.v1', arguments[0])); setTimeout(() => location.reload(), 0); return null",
      [JSON.stringify(layout)],
    ).catch(() => null);
    await until(
      "return window.beforeReload === undefined && document.readyState === 'complete' && Boolean(document.querySelector('[data-session-row]'))",
      "the reloaded console",
      [],
      30_000,
    );
  }
  const panelWidth = (id: string) => run<number>("return Math.round(document.getElementById(arguments[0])?.getBoundingClientRect().width ?? -1)", [id]);

  beforeAll(async () => {
    world = await startWorldShell((seeded) => {
      seedSidebarWorld(seeded);
      addRun(seeded, { id: "r-pr", projectId: "p1", title: "Publish the fix" });
    });
    world.plane.handle(GitHubIntegrationService, {
      listRunPublications: (request) => ({
        publications:
          request.runId === "r-pr"
            ? [{ id: "pub1", runId: "r-pr", repositoryFullName: "acme/app", branch: "fix", status: RunPublicationStatus.SUCCEEDED, pullRequestNumber: 12n, pullRequestUrl: PULL_REQUEST_URL }]
            : [],
      }),
      listProjectRepositoryLinks: () => ({ links: [], nextPageToken: "" }),
    });
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  });
  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("toggles the panes with real keys, the backquote one too, also while typing", async () => {
    await openRun("r-fix");
    await run("localStorage.removeItem('mirtolex.console.run-panes.v1'); return null");
    await run("const f = document.createElement('textarea'); f.id = 'typing'; document.querySelector('[data-slot=run-detail]').append(f); f.focus(); return null");
    realKeys("ctrl+grave");
    await poll(async () => ((await pressed("terminal")) === "true" ? true : undefined), "the terminal pane");
    realKeys("ctrl+shift+g");
    await poll(async () => ((await pressed("changes")) === "true" ? true : undefined), "the changes pane");
    realKeys("ctrl+grave");
    await poll(async () => ((await pressed("terminal")) === "true" ? true : undefined), "back to the terminal");
    const before = await pressed("context");
    realKeys("ctrl+alt+b");
    await poll(async () => ((await pressed("context")) !== before ? true : undefined), "the context pane toggled");
    await expect.poll(() => run<string>("return document.activeElement?.id ?? ''")).toBe("typing");
  });

  it("draws the session backdrop pixelated under the policy in one canvas with its fade, and one still frame under reduced motion", async () => {
    const drawn = () =>
      run<{ rendering: string; blend: string; canvases: number; lit: number; litAboveFade: number; width: number; height: number; box: [number, number]; signature: number }>(`
        const canvas = document.querySelector("[data-session-backdrop] canvas[data-dither-canvas]");
        const box = canvas.parentElement;
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const fadeRow = Math.floor(canvas.height * 0.46);
        let lit = 0, litAboveFade = 0, signature = 0;
        for (let i = 3; i < data.length; i += 4) {
          if (data[i] > 0) { lit += 1; if ((i >> 2) < fadeRow * canvas.width) litAboveFade += 1; }
          signature = (signature * 31 + data[i]) % 1000000007;
        }
        return { rendering: getComputedStyle(canvas).imageRendering, blend: getComputedStyle(canvas).mixBlendMode, canvases: box.querySelectorAll("canvas").length,
          lit, litAboveFade, width: canvas.width, height: canvas.height, box: [box.clientWidth, box.clientHeight], signature };`);
    const first = await drawn();
    expect(first).toMatchObject({ rendering: "pixelated", blend: "normal", canvases: 1, litAboveFade: 0 });
    expect(first.lit).toBeGreaterThan(0);
    // Two canvas pixels a cell, of 4 px across and down.
    const cells = (length: number, most: number) => 2 * Math.min(most, Math.max(4, Math.round(length / 4)));
    expect([first.width, first.height]).toEqual([cells(first.box[0], 320), cells(first.box[1], 200)]);
    await run("document.documentElement.setAttribute('data-reduced-motion', ''); return null");
    await new Promise((wait) => setTimeout(wait, 300));
    const still = await drawn();
    await new Promise((wait) => setTimeout(wait, 1_500));
    expect((await drawn()).signature).toBe(still.signature);
    await run("document.documentElement.removeAttribute('data-reduced-motion'); return null");
  });

  it("copies the pull request's link to the system clipboard from a real click", async () => {
    await reloadWithPanes({ inspector: { open: false, width: 480 }, context: { open: true, width: 320 } });
    await openRun("r-pr");
    await until("return Boolean(document.querySelector('[data-pull-request] [aria-label=\"Pull request actions\"]'))", "the pull request row");
    await pointer('[data-pull-request] [aria-label="Pull request actions"]', 0);
    await until("return [...document.querySelectorAll('[role=menuitem]')].some((item) => item.textContent === 'Copy link')", "the pull request menu");
    await run("[...document.querySelectorAll('[role=menuitem]')].find((item) => item.textContent === 'Copy link').id = 'copy-link'; return null");
    await pointer("#copy-link", 0);
    await until("return document.body.textContent.includes('Link copied')", "the copy's toast");
    // Pasted back through the system clipboard into a field of the page.
    await run("const f = document.createElement('textarea'); f.id = 'pasted'; document.querySelector('[data-slot=run-detail]').append(f); f.focus(); return null");
    realKeys("ctrl+v");
    await until("return document.getElementById('pasted').value.length > 0", "the paste");
    await expect.poll(() => run<string>("return document.getElementById('pasted').value")).toBe(PULL_REQUEST_URL);
  });

  it("closes the other pane when the window leaves no room for both", async () => {
    await reloadWithPanes({ inspector: { open: false, width: 400 }, context: { open: true, width: 300 } });
    await openRun("r-fix");
    const sectionWidth = () => run<number>("return document.querySelector('[data-slot=run-detail]')?.clientWidth ?? -1");
    const [width, height] = await run<[number, number]>("return [window.innerWidth, window.innerHeight]");
    const sidebar = width - (await sectionWidth());
    xdotool("windowsize", "--sync", shellWindow(), String(800 + sidebar), String(height));
    try {
      await poll(async () => ((await sectionWidth()) === 800 ? true : undefined), "an 800 px run section");
      await poll(async () => ((await pressed("context")) === "true" ? true : undefined), "the context pane open");
      realKeys("ctrl+grave");
      await poll(async () => ((await pressed("terminal")) === "true" ? true : undefined), "the terminal pane");
      await expect.poll(() => pressed("context")).toBe("false");
    } finally {
      xdotool("windowsize", "--sync", shellWindow(), String(width), String(height));
    }
    await poll(async () => ((await sectionWidth()) === width - sidebar ? true : undefined), "the window wide again");
  });

  it("gives the inspector its default width back on a real double-click of its handle", async () => {
    await reloadWithPanes({ inspector: { open: true, width: 400 }, context: { open: false, width: 300 } });
    await openRun("r-fix");
    await poll(async () => ((await panelWidth("run-terminal")) === 400 ? true : undefined), "the stored inspector width");
    const [x, y] = await run<[number, number]>(
      "const r = document.querySelector('[role=separator][aria-label=\"Resize inspector\"]').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
    );
    const [left, top] = await pageOrigin(run, shellWindow());
    xdotool("mousemove", "--window", shellWindow(), "--sync", String(left + x), String(top + y));
    xdotool("click", "--repeat", "2", "--delay", "60", "1");
    await poll(async () => ((await panelWidth("run-terminal")) === 480 ? true : undefined), "the inspector back at 480 px");
  });

  it("keeps dragged pane widths across a restart, and takes GTK's animation setting as reduced motion", async () => {
    await reloadWithPanes({ inspector: { open: true, width: 400 }, context: { open: false, width: 300 } });
    await openRun("r-fix");
    await poll(async () => ((await panelWidth("run-terminal")) === 400 ? true : undefined), "the stored inspector width");
    await expect.poll(() => run<boolean>("return matchMedia('(prefers-reduced-motion: reduce)').matches")).toBe(false);
    await pointer('[role=separator][aria-label="Resize inspector"]', -100);
    await poll(async () => ((await panelWidth("run-terminal")) > 450 ? true : undefined), "the dragged inspector");
    const dragged = await panelWidth("run-terminal");
    await poll(
      async () => ((await run<string | null>("return localStorage.getItem('mirtolex.console.run-panes.v1')"))?.includes(`"width":${dragged}`) ? true : undefined),
      "the stored layout",
    );
    await localStorageOnDisk(world.profile, `"width":${dragged}`);
    await shell!.close();
    shell = undefined;

    const gtkConfig = join(world.profile.env.XDG_CONFIG_HOME!, "gtk-3.0");
    mkdirSync(gtkConfig, { recursive: true });
    writeFileSync(join(gtkConfig, "settings.ini"), "[Settings]\ngtk-enable-animations=false\n");
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await openRun("r-fix");
    await poll(async () => ((await panelWidth("run-terminal")) === dragged ? true : undefined), `the inspector at ${dragged} px after the restart`);
    await expect.poll(() => run<boolean>("return matchMedia('(prefers-reduced-motion: reduce)').matches")).toBe(true);
    const signature = () =>
      run<number>(`
        const canvas = document.querySelector("[data-session-backdrop] canvas[data-dither-canvas]");
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let signature = 0;
        for (let i = 3; i < data.length; i += 4) signature = (signature * 31 + data[i]) % 1000000007;
        return signature;`);
    const still = await signature();
    await new Promise((wait) => setTimeout(wait, 1_500));
    await expect.poll(() => signature()).toBe(still);
  });
});
