// The effort glow's WebGL renderer in the real shell (WebKitGTK): it either draws with its shader
// program or reports that it cannot, so the picker falls back to the gradient.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

import ts from "typescript";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";

// Any shell with a page will do; the gallery's is built for its own tests.
const galleryShell = resolve(process.env.MZX_GALLERY_SHELL ?? "build/dev/shell/mzx-gallery-shell");

/** The renderer module as a script that leaves its exports on window.__glow. */
function rendererScript(): string {
  const source = readFileSync(resolve("web/console/composer/effort-glow-renderer.ts"), "utf8");
  const { outputText } = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022 } });
  return `const exports = {}; const module = { exports }; ${outputText}; window.__glow = exports;`;
}

interface GlowOutcome {
  readonly webgl: boolean;
  readonly renderer: boolean;
  readonly drawnAlpha: number;
  readonly lostAfterRelease: boolean | null;
}

const DRAW = `
  const canvas = document.createElement("canvas");
  canvas.style.cssText = "position:fixed;left:0;top:0;width:200px;height:32px";
  document.body.append(canvas);
  const probe = document.createElement("canvas").getContext("webgl");
  const renderer = window.__glow.createGlowRenderer(canvas);
  if (!renderer) return { webgl: probe !== null, renderer: false, drawnAlpha: 0, lostAfterRelease: null };
  const colors = window.__glow.paletteFor(1).map(window.__glow.rgbOf);
  renderer.draw({ width: 200, height: 32, time: 3, level: 1, colors });
  const gl = canvas.getContext("webgl");
  const pixel = new Uint8Array(4);
  gl.readPixels(190, 16, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  renderer.release();
  return { webgl: true, renderer: true, drawnAlpha: pixel[3], lostAfterRelease: gl.isContextLost() };
`;

describe("the effort glow in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;

  beforeAll(async () => {
    profile = makeProfile();
    shell = await launchShell({ binary: galleryShell, profile });
  }, 90_000);
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("compiles and draws its program where WebKit offers WebGL, and gives the context back", async () => {
    await shell.session.execute(rendererScript());
    const outcome = await shell.session.execute<GlowOutcome>(DRAW);
    // Without a context the view shows the gradient (checked in Chromium); with one, the program
    // must build, since a failure would silently cost the animation.
    expect(outcome.renderer).toBe(outcome.webgl);
    if (outcome.renderer) {
      expect(outcome.drawnAlpha).toBeGreaterThan(0);
      expect(outcome.lostAfterRelease).toBe(true);
    }
  });
});
