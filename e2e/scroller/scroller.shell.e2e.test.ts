// The transcript scroller's test page in the real shell (WebKitGTK under the product's policy):
// find in conversation over 2,000 messages highlights exactly the rendered matches, one active.
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys";
import { HIGHLIGHTS, ROW_IN_VIEW } from "./scroller-checks.ts";

// The shell built with the scroller's test page (CMake target mzx-scroller-shell).
const scrollerShell = resolve(process.env.MZX_SCROLLER_SHELL ?? "build/dev/shell/mzx-scroller-shell");
const PAGE = "mzx://localhost/index.html";

interface Highlights {
  api: boolean;
  all: number;
  active: number;
  rendered: number;
  activeRow: string | null;
  activeInView: boolean;
  hasAll: boolean;
  hasActive: boolean;
}

describe("find in conversation in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const waitUntil = async <T>(script: string, accept: (value: T) => boolean, what: string, args: unknown[] = [], timeoutMs = 20_000): Promise<T> => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await run<T>(script, args);
      if (accept(value)) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(value)}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  };
  const keys = (chord: string) => press(driverUrlOf(shell.driver.spawnargs), shell.session.id, chord);

  beforeAll(async () => {
    profile = makeProfile();
    shell = await launchShell({ binary: scrollerShell, profile });
    await shell.session.navigate(`${PAGE}?scenario=search`);
    await waitUntil<boolean>("return window.__scroller?.view().settled === true", Boolean, "the list to settle");
  }, 90_000);
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("highlights the rendered matches with one active range, steps to the oldest kept hit, and clears on Escape", async () => {
    await run("window.__scroller.search(true)");
    await waitUntil<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Find in conversation"`, Boolean, "the search input");
    await keys("needle");
    await waitUntil<string>(`return document.querySelector("[data-search-counter]").textContent`, (text) => text === "500/500", "the counter");
    const newest = await waitUntil<Highlights>(HIGHLIGHTS, (h) => h.active === 1 && h.activeInView && h.all === h.rendered, "the newest match in view", ["needle"]);
    expect(newest).toMatchObject({ api: true, activeRow: "m1998" });
    expect(newest.all).toBeGreaterThan(0);
    expect(newest.all).toBe(newest.rendered);

    await keys("Enter");
    await waitUntil<string>(`return document.querySelector("[data-search-counter]").textContent`, (text) => text === "1/500", "the wrap to the first hit");
    await waitUntil<boolean>(ROW_IN_VIEW, Boolean, "the oldest kept hit", ["m501"]);
    // Highlights follow the rendered rows a frame behind the scroll.
    const oldest = await waitUntil<Highlights>(HIGHLIGHTS, (h) => h.activeRow === "m501" && h.all === h.rendered, "the active range on the oldest hit", ["needle"]);
    expect(oldest.all).toBe(oldest.rendered);
    expect(oldest.active).toBe(1);

    await keys("Escape");
    const cleared = await waitUntil<Highlights>(HIGHLIGHTS, (h) => !h.hasAll && !h.hasActive, "the highlights to clear", ["needle"]);
    expect(cleared.all).toBe(0);
  });
});
