// The rendering test page in the real shell (WebKitGTK under the product's policy): maths, code,
// Mermaid in its frame and through the fallback, a chart through the expression interpreter, a
// sketch with its fonts from the page's own assets, downloads into Downloads, copy, and links.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys";
import {
  ALL_RENDERED,
  DIFF_GUTTER,
  EXPECTED_FIGURES,
  EXPECTED_GUTTERS,
  FALLBACKS,
  FIGURES,
  FOREIGN_REQUESTS,
  gutterFaults,
  gutterText,
  JSX_TEXT,
  PAGE_STYLE,
  SKETCH_FONTS,
  STREAMED_FADE,
  STREAMED_WORDS,
  type GutterRow,
  type StreamedFade,
} from "./rendering-checks.ts";
import { RENDERING_SAMPLES } from "../../web/gallery/rendering-fixture.ts";

// The shell built with the rendering test page (CMake target mzx-rendering-shell).
const renderingShell = resolve(process.env.MZX_RENDERING_SHELL ?? "build/dev/shell/mzx-rendering-shell");
const PAGE = "mzx://localhost/rendering.html";

describe("rich rendering in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const waitUntil = async (script: string, what: string, timeoutMs = 30_000) => {
    const deadline = Date.now() + timeoutMs;
    while (!(await run<boolean>(script))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((done) => setTimeout(done, 100));
    }
  };
  const openPage = async (query = "") => {
    await shell.session.navigate(PAGE + query);
    await waitUntil(ALL_RENDERED, "every renderer");
  };
  const click = (selector: string) => run(`document.querySelector(arguments[0]).click()`, [selector]);
  const downloads = () => join(profile.root, "home", "Downloads");

  beforeAll(async () => {
    profile = makeProfile();
    mkdirSync(downloads(), { recursive: true });
    mkdirSync(join(profile.root, "config"), { recursive: true });
    writeFileSync(join(profile.root, "config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    shell = await launchShell({ binary: renderingShell, profile });
    await openPage();
  }, 90_000);
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("draws every figure under the policy with no violation, foreign request or link", async () => {
    const violations = await run<string[]>("return window.__violations");
    expect(new Set(violations)).toEqual(new Set());
    const figures = await run<{ sample: string; label: string; links: number }[]>(FIGURES);
    expect(figures.map((figure) => [figure.sample, figure.label, figure.links])).toEqual(EXPECTED_FIGURES);
    await expect.poll(() => run<boolean>(`return typeof document.querySelector("iframe[aria-hidden=true]")?.contentWindow?.mermaid?.render === "function"`)).toBe(true);
    const style = await run<{ background: string; display: string }>(PAGE_STYLE);
    expect(style.display).not.toBe("none");
    expect(style.background).not.toBe("rgb(255, 0, 0)");
    // WebKit lists no resource timing for the app's own scheme: the sketch's faces loaded, and
    // each can only come from the page's own files (the others are dropped before any load).
    const fonts = await run<{ loadedSketchFaces: string[]; failedFaces: string[] }>(SKETCH_FONTS);
    expect(fonts.loadedSketchFaces).toEqual(["Excalifont", "Nunito"]);
    expect(fonts.failedFaces).toEqual([]);
    expect(await run<string[]>(FOREIGN_REQUESTS)).toEqual([]);
  });

  it("shows every word of a JSX reply, and the code of figures that cannot be drawn", async () => {
    await expect.poll(() => run<string>(JSX_TEXT)).toBe(RENDERING_SAMPLES.find((sample) => sample.id === "jsx")!.text);
    const fallbacks = await run<{ sample: string; code: string | null; figure: boolean }[]>(FALLBACKS);
    expect(fallbacks.map((fallback) => [fallback.sample, fallback.figure])).toEqual([
      ["external-chart", false],
      ["empty-diagram", false],
    ]);
    expect(fallbacks[0]!.code).toContain('"url":"https://example.com/runs.json"');
    expect(fallbacks[1]!.code).toBe("graph TD");
  });

  it("keeps the diff gutter's old and new numbers and its marks apart, each in its own column", async () => {
    const blocks = await run<GutterRow[][]>(DIFF_GUTTER);
    expect(blocks.map(gutterText)).toEqual(EXPECTED_GUTTERS);
    expect(blocks.map(gutterFaults)).toEqual([[], []]);
  });

  it("fades each streamed word in, and keeps no animation once the words are in", async () => {
    await shell.session.executeAsync("const done = arguments[arguments.length - 1]; window.streamSample(arguments[0], 40).then(() => done(null))", [STREAMED_WORDS]);
    // The last word is drawn in the frame after it arrived.
    await expect.poll(async () => (await run<StreamedFade>(STREAMED_FADE)).words).toEqual(STREAMED_WORDS);
    const streamed = await run<StreamedFade>(STREAMED_FADE);
    expect(streamed.lastFade).toEqual({ name: "mzx-word-in", duration: "0.15s" });
    await waitUntil(`return (() => { ${STREAMED_FADE} })().alive === 0`, "the fades to end", 5_000);
    expect((await run<StreamedFade>(STREAMED_FADE)).opacities).toEqual(["1"]);
  });

  it("saves a diagram and a code block into Downloads without overwriting", async () => {
    await click("section[data-sample=code-block] button[aria-label='Download answer.ts']");
    await click("section[data-sample=code-block] button[aria-label='Download answer.ts']");
    await click("section[data-sample=diagram] button[aria-label='Download diagram as SVG']");
    const deadline = Date.now() + 10_000;
    const listing = () => (existsSync(downloads()) ? readdirSync(downloads()).sort() : []);
    // A download reserves its file empty first and fills it after; while it is replaced the name can
    // be briefly missing.
    const written = () =>
      listing().filter((name) => (statSync(join(downloads(), name), { throwIfNoEntry: false })?.size ?? 0) > 0).length;
    while (written() < 3 && Date.now() < deadline) await new Promise((done) => setTimeout(done, 100));
    const files = listing();
    expect(files.filter((name) => name.startsWith("answer"))).toEqual(["answer (2).ts", "answer.ts"]);
    expect(readFileSync(join(downloads(), "answer.ts"), "utf8")).toBe("const answer = 42;\nconsole.log(answer);");
    const svg = files.find((name) => /^diagram-\d{4}-\d{2}-\d{2}T\d{9}\.svg$/.test(name));
    expect(svg).toBeDefined();
    expect(readFileSync(join(downloads(), svg!), "utf8")).toMatch(/^<svg/);
  });

  it("copies code and tells so", async () => {
    // A real key press: the clipboard needs a user gesture.
    await run("document.querySelector(\"section[data-sample=code-block] button[aria-label='Copy code']\").focus()");
    await press(driverUrlOf(shell.driver.spawnargs), shell.session.id, "Enter");
    await waitUntil(
      "return [...document.querySelectorAll('section[data-sample=code-block] [role=status]')].some((s) => s.textContent === 'Copied')",
      "the copy notice",
      5_000,
    );
  });

  it("hands a link to the shell's opener and shows its refusal", async () => {
    await click("section[data-sample=links] a[href^='http:']");
    await waitUntil(
      "return document.body.textContent.includes(\"Only https links can be opened, and this one is 'http'.\")",
      "the opener's refusal",
      5_000,
    );
    await expect.poll(() => run<string>("return location.href")).toBe(PAGE);
  });

  it("falls back to the page's own Mermaid when the frame cannot load it", async () => {
    await openPage("?mermaid=fallback");
    const figures = await run<{ sample: string; links: number }[]>(FIGURES);
    expect(figures.filter((figure) => figure.sample === "diagram" || figure.sample === "sequence").map((figure) => figure.links)).toEqual([0, 0]);
    expect(await run<number>("return document.querySelectorAll('iframe').length")).toBe(0);
    expect(await run<string[]>("return window.__violations")).toEqual([]);
  });
});
