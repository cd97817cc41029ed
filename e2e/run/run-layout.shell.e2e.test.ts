// The run page in the real shell (WebKitGTK under Xvfb, the shipped policy): the pane keys with
// real key presses (the backquote through xdotool, past the shell's accelerators), and the
// session backdrop drawn pixelated on its canvas, still under reduced motion.
import { execFileSync } from "node:child_process";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, processesOf, type RunningShell } from "../support/shell.ts";
import { seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";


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

describe("the run page in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 15_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const pressed = (pane: string) => run<string | null>(`return document.querySelector('[data-pane-toggle="${pane}"]')?.getAttribute("aria-pressed") ?? null`);
  
  async function openRun(runId: string) {
    await until("return Boolean(document.querySelector('[data-session-row]'))", "the console signed in", [], 30_000);
    await run(`document.querySelector('[data-session-row="${runId}"] a').click(); return null;`);
    await until(`return Boolean(document.querySelector('[data-slot=run-detail][data-run-id="${runId}"] [role=toolbar]'))`, `run ${runId}`);
  }

  beforeAll(async () => {
    world = await startWorldShell(seedSidebarWorld);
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
