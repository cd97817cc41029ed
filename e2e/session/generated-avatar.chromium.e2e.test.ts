// The identicon's colours against Chromium's own oklch(): the browser paints the same lightness,
// chroma and hue on a canvas, and the pixel it reads back must match our sRGB hex within one unit
// per channel, also where the colour lies outside sRGB and both sides clamp.
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { identicon } from "../../web/console/session/generated-avatar.ts";

// Each seed with the hue it hashes to; "clamped" names the colours that fall outside sRGB.
const SEEDS: readonly { seed: string; hue: number; clamped: readonly ("background" | "foreground")[] }[] = [
  { seed: "user_13", hue: 144, clamped: [] },
  { seed: "🙂 emoji", hue: 138, clamped: [] },
  { seed: "user_01J8ZQ3K7W", hue: 20, clamped: ["foreground"] },
  { seed: "ada@example.com", hue: 45, clamped: ["foreground"] },
  { seed: "unknown", hue: 56, clamped: ["background", "foreground"] },
  { seed: "Zoë Ångström", hue: 85, clamped: ["background"] },
  { seed: "user_ada", hue: 160, clamped: ["background"] },
  { seed: "Grace Hopper", hue: 193, clamped: ["background"] },
  { seed: "user_01HZX", hue: 314, clamped: ["foreground"] },
  { seed: "é", hue: 339, clamped: ["foreground"] },
];
const SHADES = { background: { lightness: 0.5, chroma: 0.13 }, foreground: { lightness: 0.97, chroma: 0.03 } } as const;

const channels = (hex: string) => [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16));

/** What the browser paints for each CSS colour on a one-pixel sRGB canvas. */
function painted(page: Page, colours: readonly string[]): Promise<number[][]> {
  return page.evaluate((list) => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const context = canvas.getContext("2d", { willReadFrequently: true })!;
    return list.map((colour) => {
      context.clearRect(0, 0, 1, 1);
      context.fillStyle = colour;
      context.fillRect(0, 0, 1, 1);
      return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    });
  }, colours);
}

describe("identicon colours in Chromium", () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu"] });
    page = await browser.newPage();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it("match the browser's oklch() within one unit per channel, in gamut and clamped", async () => {
    const cases = SEEDS.flatMap(({ seed, hue, clamped }) =>
      (["background", "foreground"] as const).map((role) => ({
        seed,
        role,
        clamped: clamped.includes(role),
        css: `oklch(${SHADES[role].lightness} ${SHADES[role].chroma} ${hue})`,
        ours: channels(identicon(seed)[role]),
      })),
    );
    const browserPixels = await painted(page, cases.map((entry) => entry.css));
    const differences = cases.map((entry, index) => ({
      seed: entry.seed,
      role: entry.role,
      worst: Math.max(...entry.ours.map((value, channel) => Math.abs(value - browserPixels[index]![channel]!))),
    }));
    expect(differences.filter((entry) => entry.worst > 1)).toEqual([]);
    // A clamped colour has a channel pinned at an end of the range; the table must really hold some.
    const pinned = cases.filter((entry) => entry.ours.some((value) => value === 0 || value === 255));
    expect(pinned.map((entry) => `${entry.seed} ${entry.role}`).sort()).toEqual(
      cases.filter((entry) => entry.clamped).map((entry) => `${entry.seed} ${entry.role}`).sort(),
    );
  });
});
