// The Changes view in the real shell (WebKitGTK under the product's policy), on its test page with
// the snapshot served from the page itself: the shell's policy admits no loopback stand-in.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys";

// The shell built with the changes test page as its page (CMake target mzx-changes-shell).
const changesShell = resolve(process.env.MZX_CHANGES_SHELL ?? "build/dev/shell/mzx-changes-shell");
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const PAGE = "mzx://localhost/changes.html";

describe("the Changes view in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  let driverUrl: string;
  const key = (chord: string) => press(driverUrl, shell.session.id, chord);
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const waitUntil = async (script: string, what: string) => {
    const deadline = Date.now() + 10_000;
    while (!(await run<boolean>(script))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  };
  const focusedValue = () => run<string | null>("return document.activeElement?.getAttribute('data-value') ?? null");
  const currentCard = () => run<string | null>("return document.querySelector('article[data-current]')?.getAttribute('aria-label') ?? null");
  const viewedText = () => run<string>("return [...document.querySelectorAll('header span')].map((s) => s.textContent).find((t) => t.endsWith(' viewed')) ?? ''");
  const clickButton = (name: string) =>
    run(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]).click()`, [name]);
  const openPage = async () => {
    await shell.session.navigate(PAGE);
    await waitUntil("return document.querySelectorAll('article').length === 5", "the five cards");
    await run(axeSource);
  };

  beforeAll(async () => {
    profile = makeProfile();
    shell = await launchShell({ binary: changesShell, profile });
    driverUrl = driverUrlOf(shell.driver.spawnargs);
    await openPage();
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("renders and highlights every diff under the shell's policy", async () => {
    await waitUntil("return document.querySelectorAll('[data-slot=diff-card]').length === 3 && ![...document.querySelectorAll('[role=status]')].some((s) => s.textContent === 'Loading diff…')", "the diffs to lay out");
    // Highlighting ran (the JavaScript engine: the policy refuses WebAssembly).
    await waitUntil(
      "return [...document.querySelectorAll('diffs-container')].some((host) => host.shadowRoot?.querySelector('[data-line] span[style*=--diffs-token]'))",
      "highlighted tokens",
    );
    expect(await run<string[]>("return window.__violations")).toEqual([]);
  });

  it("moves through the file tree by keyboard and chooses a file", async () => {
    await run("document.querySelector(\"[role=tree] [role=treeitem][tabindex='0']\").focus()");
    await expect.poll(() => focusedValue()).toBe("src/app.ts");
    await key("Home");
    await expect.poll(() => focusedValue()).toBe("assets");
    await key("ArrowDown");
    await expect.poll(() => focusedValue()).toBe("assets/logo.png");
    await key("End");
    await expect.poll(() => focusedValue()).toBe("src/app.ts");
    await key("Home");
    await key("d");
    await expect.poll(() => focusedValue()).toBe("docs");
    await key("ArrowRight");
    await expect.poll(() => focusedValue()).toBe("docs/readme.md");
    await key("Enter");
    await expect.poll(() => currentCard()).toBe("docs/readme.md");
  });

  it("keeps a viewed mark over a reload, then cycles the unviewed files", async () => {
    await run(`document.querySelector("[aria-label='Mark src/app.ts viewed']").focus()`);
    await key(" ");
    await waitUntil("return document.querySelector(\"[aria-label='Mark src/app.ts viewed']\").getAttribute('aria-checked') === 'true'", "the mark");
    await expect.poll(() => viewedText()).toBe("1 of 5 viewed");
    await openPage();
    await expect.poll(() => viewedText()).toBe("1 of 5 viewed");
    await expect.poll(() => currentCard()).toBe("src/app.ts");
    await clickButton("Next unviewed");
    await expect.poll(() => currentCard()).toBe("src/util/strings.ts");
  });

  it("lays the diff out side by side with Split and has no serious accessibility violation", async () => {
    const deletions = "return document.querySelector(\"article[aria-label='docs/readme.md'] diffs-container\").shadowRoot.querySelectorAll('[data-deletions]').length";
    expect(await run<number>(deletions)).toBe(0);
    await run(`document.querySelector("[aria-label='Diff layout'] button:last-child").click()`);
    await waitUntil(`${deletions} === 1`, "the split layout");
    const outcome = await shell.session.evaluate<string[]>(
      `window.axe.run(document).then((result) => result.violations
         .filter((v) => v.impact === "serious" || v.impact === "critical")
         .map((v) => v.id + ": " + v.nodes.map((n) => JSON.stringify(n.target)).join(", ")))`,
    );
    if (outcome.err) throw new Error(String(outcome.err));
    expect(outcome.ok).toEqual([]);
  });
});
