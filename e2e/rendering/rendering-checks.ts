// What both engines must show on the rendering test page, as scripts run inside the page.

/** Every figure's SVG, read through its shadow root. */
export const FIGURES = `return [...document.querySelectorAll("figure[role=img]")].map((figure) => {
  const svg = figure.querySelector("[data-slot=svg-host]")?.shadowRoot?.querySelector("svg");
  return { label: figure.getAttribute("aria-label"), sample: figure.closest("section")?.dataset.sample, svg: !!svg, links: svg ? svg.querySelectorAll("a").length : -1 };
})`;

export const ALL_RENDERED = `return ["diagram", "sequence", "hostile-style", "chart", "sketch"].every((sample) =>
  !!document.querySelector("section[data-sample='" + sample + "'] figure[role=img] [data-slot=svg-host]")?.shadowRoot?.querySelector("svg"))
  && !!document.querySelector("section[data-sample=maths] .katex")
  && !!document.querySelector("section[data-sample=code] [data-streamdown=code-block] span[style]")
  && !!document.querySelector("section[data-sample=code-block] .mzx-code-token")`;

/** Resources the page fetched from outside its own origin. */
export const FOREIGN_REQUESTS = `return performance.getEntriesByType("resource").map((entry) => entry.name)
  .filter((name) => !name.startsWith(location.origin) && !name.startsWith("data:") && !name.startsWith("blob:"))`;

/** The sketch's font files, and whether any font face failed. */
export const SKETCH_FONTS = `return {
  fontFiles: performance.getEntriesByType("resource").map((entry) => new URL(entry.name).pathname).filter((path) => path.endsWith(".woff2") && !path.includes("/assets/")),
  failedFaces: [...document.fonts].filter((face) => face.status === "error").map((face) => face.family),
  loadedSketchFaces: ["Excalifont", "Nunito"].filter((family) => [...document.fonts].some((face) => face.family === family && face.status === "loaded")),
}`;

/** The page-wide style the hostile diagram tried to set. */
export const PAGE_STYLE = `return { background: getComputedStyle(document.body).backgroundColor, display: getComputedStyle(document.querySelector("main")).display }`;

/** Each figure on the page, by sample, with its label and its link count (always none). */
export const EXPECTED_FIGURES = [
  ["diagram", "Diagram", 0],
  ["sequence", "Diagram", 0],
  ["hostile-style", "Diagram", 0],
  ["chart", "Chart", 0],
  ["sketch", "Sketch", 0],
];

/** Words of the streamed sample, each a token no other contains. */
export const STREAMED_WORDS = Array.from({ length: 24 }, (_, index) => `word${String(index).padStart(2, "0")}`);

/** The streamed sample's words as drawn: each word's fade, its opacity, and the animations alive in the sample. */
export const STREAMED_FADE = `
  const sample = document.querySelector("section[data-sample=streaming]");
  const words = [...sample.querySelectorAll("[data-sd-animate]")];
  const last = words.at(-1);
  return {
    words: words.map((word) => word.textContent.trim()),
    lastFade: last ? { name: getComputedStyle(last).animationName, duration: getComputedStyle(last).animationDuration } : null,
    alive: document.getAnimations().filter((animation) => sample.contains(animation.effect?.target ?? null)).length,
    opacities: [...new Set(words.map((word) => getComputedStyle(word).opacity))],
  };`;

export interface StreamedFade {
  readonly words: string[];
  readonly lastFade: { readonly name: string; readonly duration: string } | null;
  readonly alive: number;
  readonly opacities: string[];
}
