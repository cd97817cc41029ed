// Every rendered figure's SVG passes DOMPurify's SVG profiles before it reaches the page. Links are
// unwrapped everywhere, their text kept: a diagram's `click` link would bypass the link filter and
// replace the page. Charts and sketches also lose embedded images and foreign content.
type Purifier = typeof import("dompurify").default;

export type FigureKind = "diagram" | "chart" | "sketch";

let purifier: Promise<Purifier> | null = null;

export function loadPurifier(): Promise<Purifier> {
  purifier ??= import("dompurify").then(
    (module) => module.default,
    (error: unknown) => {
      purifier = null;
      throw error;
    },
  );
  return purifier;
}

const FORBIDDEN: Readonly<Record<FigureKind, string[]>> = {
  diagram: ["a"],
  chart: ["a", "image", "foreignObject"],
  sketch: ["a", "image", "foreignObject"],
};

/** A removed element keeps its content (DOMPurify's default), so link text stays. */
export function sanitizeSvg(purify: Purifier, svg: string, kind: FigureKind): string {
  return purify.sanitize(svg, { USE_PROFILES: { svg: true, svgFilters: true }, FORBID_TAGS: FORBIDDEN[kind], KEEP_CONTENT: true });
}

// Shapes that put something on the figure; inside these containers they are only referenced.
const DRAWN = "path, rect, circle, ellipse, line, polyline, polygon, text, image, use, foreignObject";
const UNDRAWN_CONTAINERS = "defs, marker, clipPath, mask, pattern, symbol, filter, linearGradient, radialGradient";

/** Whether a sanitised SVG draws anything: an empty figure is shown as its code, not as a frame. */
export function drawsSomething(svg: string): boolean {
  const body = new DOMParser().parseFromString(svg, "text/html").body;
  return [...body.querySelectorAll(DRAWN)].some((shape) => !shape.closest(UNDRAWN_CONTAINERS) && (shape.localName !== "text" || shape.textContent.trim() !== ""));
}
