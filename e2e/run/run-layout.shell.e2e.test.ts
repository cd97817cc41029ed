// The run page in the real shell (WebKitGTK under Xvfb, the shipped policy): the pane keys with
// real key presses (the backquote through xdotool, past the shell's accelerators), the widths
// kept across a shell restart, "Copy link" through the system clipboard, and the backdrop drawn
// pixelated on its canvas, animating, and still under reduced motion.
import { execFileSync } from "node:child_process";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { GitHubIntegrationService, RunPublicationStatus } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, processesOf, type RunningShell } from "../support/shell.ts";
import { addRun, seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";

const PR_URL = "https://github.com/acme/app/pull/12";

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

/** Real key presses into the shell's window. */
function realKeys(...keys: string[]) {
  const pid = processesOf(testShellBinary)[0];
  const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  if (!main) throw new Error("the shell's window is not showing");
  xdotool("windowfocus", "--sync", main);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

function systemClipboard(): string {
  const script = "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\nprint(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')";
  return execFileSync("/usr/bin/python3", ["-c", script], { encoding: "utf8", timeout: 5_000 });
}

describe("the run page in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 15_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const pressed = (pane: string) => run<string | null>(`return document.querySelector('[data-pane-toggle="${pane}"]')?.getAttribute("aria-pressed") ?? null`);
  const width = (id: string) => run<number>(`return Math.round(document.getElementById("${id}")?.getBoundingClientRect().width ?? -1)`);

  async function openRun(runId: string) {
    await until("return Boolean(document.querySelector('[data-session-row]'))", "the console signed in", [], 30_000);
    await run(`document.querySelector('[data-session-row="${runId}"] a').click(); return null;`);
    await until(`return Boolean(document.querySelector('[data-slot=run-detail][data-run-id="${runId}"] [role=toolbar]'))`, `run ${runId}`);
  }

  beforeAll(async () => {
    world = await startWorldShell((seeded) => {
      seedSidebarWorld(seeded);
      addRun(seeded, { id: "r-pr", projectId: "p1", title: "Publish the fix" });
    });
    world.plane.handle(GitHubIntegrationService, {
      listRunPublications: (request) => ({
        publications:
          request.runId === "r-pr"
            ? [{ id: "pub1", runId: "r-pr", repositoryFullName: "acme/app", branch: "fix", status: RunPublicationStatus.SUCCEEDED, pullRequestNumber: 12n, pullRequestUrl: PR_URL }]
            : [],
      }),
      listProjectRepositoryLinks: () => ({ links: [] }),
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
    expect(await run<string>("return document.activeElement?.id ?? ''")).toBe("typing");
  });

  it("keeps the inspector's width across a shell restart", async () => {
    await run("document.querySelector('[data-pane-toggle=terminal]').getAttribute('aria-pressed') === 'true' || document.querySelector('[data-pane-toggle=terminal]').click(); return null");
    await until("return Math.round(document.getElementById('run-terminal').getBoundingClientRect().width) > 0", "the inspector open");
    // Arrow keys on the focused separator resize it as a drag does.
    await run("document.querySelector('[aria-label=\"Resize inspector\"]').focus(); return null");
    realKeys("Left", "Left", "Left");
    await poll(async () => ((await width("run-terminal")) > 480 ? true : undefined), "a wider inspector");
    const kept = await width("run-terminal");
    // Past the layout's 200 ms write.
    await new Promise((wait) => setTimeout(wait, 500));
    await shell!.close();
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await openRun("r-fix");
    await poll(async () => ((await width("run-terminal")) === kept ? true : undefined), `the inspector at ${kept} px`);
  });

  it("copies the pull request's link through the system clipboard", async () => {
    await openRun("r-pr");
    await until("return Boolean(document.querySelector('[data-pull-request] [aria-label=\"Pull request actions\"]'))", "the pull-request row");
    await run("document.querySelector('[data-pull-request] [aria-label=\"Pull request actions\"]').click(); return null");
    await until("return [...document.querySelectorAll('[role=menuitem]')].some((item) => item.textContent === 'Copy link')", "the menu");
    await run("[...document.querySelectorAll('[role=menuitem]')].find((item) => item.textContent === 'Copy link').click(); return null");
    await until("return document.body.innerText.includes('Link copied')", "the toast").catch(async (failure) => {
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(await run<string>("return document.body.innerText").catch(String))}`);
    });
    await poll(async () => (systemClipboard() === PR_URL ? true : undefined), "the link on the clipboard");
  });

  it("draws the session backdrop pixelated under the policy, and one still frame under reduced motion", async () => {
    const drawn = () =>
      run<{ rendering: string; lit: number; width: number; signature: number }>(`
        const canvas = document.querySelector("[data-session-backdrop] canvas[data-dither-layer]");
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        let lit = 0, signature = 0;
        for (let i = 3; i < data.length; i += 4) { if (data[i] > 0) lit += 1; signature = (signature * 31 + data[i]) % 1000000007; }
        return { rendering: getComputedStyle(canvas).imageRendering, lit, width: canvas.width, signature };`);
    const first = await drawn();
    expect(first.rendering).toBe("pixelated");
    expect(first.lit).toBeGreaterThan(0);
    expect(first.width).toBeGreaterThanOrEqual(4);
    await run("document.documentElement.setAttribute('data-reduced-motion', ''); return null");
    await new Promise((wait) => setTimeout(wait, 300));
    const still = await drawn();
    await new Promise((wait) => setTimeout(wait, 1_500));
    expect((await drawn()).signature).toBe(still.signature);
    await run("document.documentElement.removeAttribute('data-reduced-motion'); return null");
  });
});
