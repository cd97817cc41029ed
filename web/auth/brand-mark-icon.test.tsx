// The desktop icons are drawn at build time from shell/resources/brand-mark.svg; its shapes are
// the page's brand mark, so the launcher shows the mark the sign-in screen shows.
import { readFileSync } from "node:fs";

import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { BrandMark } from "./BrandMark.tsx";

/** Each path of an SVG text with the attributes that draw it. */
function shapes(svg: string) {
  const document = new DOMParser().parseFromString(svg, "image/svg+xml");
  return [...document.querySelectorAll("path")].map((path) =>
    ["d", "fill", "stroke", "stroke-width", "stroke-linejoin"].map((name) => path.getAttribute(name)),
  );
}

describe("the desktop icon", () => {
  it("draws the brand mark's shapes in its colours", () => {
    const icon = readFileSync("shell/resources/brand-mark.svg", "utf8");
    const mark = renderToStaticMarkup(<BrandMark />);
    expect(shapes(mark)).toHaveLength(3);
    expect(shapes(icon)).toEqual(shapes(mark));
  });
});
