import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "./webdriver-keys";

// The shell built with the gallery as its page (CMake target mzx-gallery-shell).
const galleryShell = resolve(process.env.MZX_GALLERY_SHELL ?? "build/dev/shell/mzx-gallery-shell");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

describe("the UI kit gallery in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  let driverUrl: string;
  const key = (chord: string) => press(driverUrl, shell.session.id, chord);
  const run = <T>(script: string) => shell.session.execute<T>(script);
  const waitUntil = async (script: string, what: string) => {
    // Frames come slowly under Xvfb on a busy machine, and the popups' fade-ins with them.
    const deadline = Date.now() + 20_000;
    while (!(await run<boolean>(script))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  };
  // Focus moves back to the opener after the popup has gone, in a later task: wait for it.
  const focusOn = (text: string, { partly = false } = {}) => {
    const wanted = JSON.stringify(text);
    return waitUntil(
      `const text = document.activeElement?.textContent?.trim() ?? ""; return ${partly ? `text.includes(${wanted})` : `text === ${wanted}`}`,
      `the focus on ${text}`,
    );
  };
  const focusButton = (name: string) =>
    run(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(${JSON.stringify(name)})).focus()`);

  const seriousViolations = async () => {
    // Popups fade in from their starting style: scan only once each is fully opaque and still.
    await waitUntil(
      `return [...document.querySelectorAll("[role=dialog], [role=menu]")].every((popup) => getComputedStyle(popup).opacity === "1")
         && document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity)`,
      "popups to settle",
    );
    const outcome = await shell.session.evaluate<string[]>(
      `window.axe.run(document).then((result) => result.violations
         .filter((v) => v.impact === "serious" || v.impact === "critical")
         .map((v) => v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", ")))`,
    );
    if (outcome.err) throw new Error(String(outcome.err));
    return outcome.ok;
  };

  beforeAll(async () => {
    profile = makeProfile();
    shell = await launchShell({ binary: galleryShell, profile });
    driverUrl = driverUrlOf(shell.driver.spawnargs);
    await waitUntil("return !!document.querySelector('h1')", "the gallery to render");
    await run(axeSource);
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("renders under the shell's policy without a violation", async () => {
    await expect.poll(() => shell.session.url()).toBe("mzx://localhost/index.html");
    await expect.poll(() => run<number>("return document.querySelectorAll('[data-gallery-section]').length")).toBeGreaterThanOrEqual(10);
    expect(await run<string[]>("return window.__violations")).toEqual([]);
    // An inline script is refused by the policy and reported.
    await run("const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true'; document.body.append(s)");
    await waitUntil("return window.__violations.length > 0", "the inline script to be refused");
    expect(await run<boolean>("return window.__inlineRan === true")).toBe(false);
    await run("window.__violations.length = 0");
  });

  it("has no serious or critical accessibility violations, closed or with a dialog open", async () => {
    expect(await seriousViolations()).toEqual([]);
    await focusButton("Open default dialog");
    await key("Enter");
    await waitUntil("return !!document.querySelector('[role=dialog]')", "the dialog");
    expect(await seriousViolations()).toEqual([]);
    await key("Escape");
    await waitUntil("return !document.querySelector('[role=dialog]')", "the dialog to close");
    await focusOn("Open default dialog");
  });

  it("operates the dropdown menu by keyboard", async () => {
    await focusButton("Open menu");
    await key("Enter");
    await waitUntil("return document.activeElement?.textContent?.trim() === 'Rename'", "the first item to be highlighted");
    await key("ArrowDown");
    await focusOn("Duplicate");
    await key("Enter");
    await waitUntil("return !document.querySelector('[role=menu]')", "the menu to close");
    await expect.poll(() => run<string>("return document.querySelector('[data-testid=last-action]').textContent")).toBe("Duplicate");
    await focusOn("Open menu");
  });

  it("operates the select by keyboard and gives the focus back to its trigger", async () => {
    const trigger = `document.querySelector("[data-slot=select-trigger][aria-label='Model sm']")`;
    await run(`${trigger}.focus()`);
    await key("Enter");
    await waitUntil("return document.activeElement?.textContent?.trim() === 'Fast model'", "the first option to be highlighted");
    await key("ArrowDown");
    await key("ArrowDown");
    await focusOn("Deep model");
    await key("Enter");
    await waitUntil("return !document.querySelector('[data-slot=select-content][data-open]')", "the select to close");
    await expect.poll(() => run<string>(`return ${trigger}.textContent`)).toContain("Deep model");
    await waitUntil(`return document.activeElement === ${trigger}`, "the focus back on the trigger");
  });

  it("has no serious or critical violation with a sheet open, and its Escape gives the focus back", async () => {
    await focusButton("Open bottom sheet");
    await key("Enter");
    await waitUntil("return document.querySelector('[data-slot=sheet-content]')?.contains(document.activeElement)", "the focus in the sheet");
    expect(await seriousViolations()).toEqual([]);
    await key("Tab");
    await expect.poll(() => run<boolean>("return document.querySelector('[data-slot=sheet-content]').contains(document.activeElement)")).toBe(true);
    await key("Escape");
    await waitUntil("return !document.querySelector('[data-slot=sheet-content]')", "the sheet to close");
    await focusOn("Open bottom sheet");
  });

  it("moves through an open context menu by keyboard and chooses with Enter", async () => {
    // WebDriver sends no secondary click here: open the menu with the event a secondary click makes.
    await run(`const area = document.querySelector("[data-slot=context-menu-trigger]");
      area.focus();
      const box = area.getBoundingClientRect();
      area.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, button: 2, clientX: box.x + 10, clientY: box.y + 10 }));`);
    // The menu takes the focus a moment after it shows; a key sent before then goes elsewhere.
    await waitUntil("return !!document.querySelector('[data-slot=context-menu-content]')?.contains(document.activeElement)", "the focus in the context menu");
    await key("ArrowDown");
    await waitUntil("return document.activeElement?.textContent?.trim() === 'Open'", "the first item to be highlighted");
    await key("ArrowDown");
    await focusOn("Rename");
    await key("Enter");
    await waitUntil("return !document.querySelector('[data-slot=context-menu-content]')", "the context menu to close");
    await expect.poll(() => run<string>("return document.querySelector('[data-testid=last-action]').textContent")).toBe("Context rename");
  });

  it("opens the command menu with Ctrl+K, clears on Escape, then closes and gives the focus back", async () => {
    await focusButton("Open command menu");
    await key("Control+k");
    await waitUntil("return document.activeElement?.dataset.slot === 'command-input'", "the command input");
    await key("zzz");
    await key("Escape");
    await expect.poll(() => run<string>("return document.activeElement.value")).toBe("");
    await expect.poll(() => run<boolean>("return !!document.querySelector('[data-slot=command-dialog]')")).toBe(true);
    await key("Escape");
    await waitUntil("return !document.querySelector('[data-slot=command-dialog]')", "the command menu to close");
    await focusOn("Open command menu", { partly: true });
  });

  it("runs a toast's action from the keyboard and closes the toast", async () => {
    await focusButton("Show a notice with an action");
    await key("Enter");
    await waitUntil(`return !!document.querySelector("[data-slot=toast] [data-slot=toast-action]")`, "the toast");
    await run(`document.querySelector("[data-slot=toast] [data-slot=toast-action]").focus()`);
    await focusOn("Undo");
    await key("Enter");
    await waitUntil(`return document.querySelector('[data-testid=last-action]').textContent === "Toast undo"`, "the action to run");
    await waitUntil(`return !document.querySelector("[data-slot=toast]")`, "the toast to close");
  });
});
