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
