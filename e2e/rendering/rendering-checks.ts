// What both engines must show on the rendering test page, as scripts run inside the page.

/** Every figure's SVG, read through its shadow root. */
export const FIGURES = `return [...document.querySelectorAll("figure[role=img]")].map((figure) => {
  const svg = figure.querySelector("[data-slot=svg-host]")?.shadowRoot?.querySelector("svg");
  return { label: figure.getAttribute("aria-label"), sample: figure.closest("section")?.dataset.sample, svg: !!svg, links: svg ? svg.querySelectorAll("a").length : -1 };
})`;

export const ALL_RENDERED = `return ["diagram", "sequence", "hostile-style", "chart", "sketch"].every((sample) =>
  !!document.querySelector("section[data-sample='" + sample + "'] figure[role=img] [data-slot=svg-host]")?.shadowRoot?.querySelector("svg"))
  && !document.querySelector("[data-slot=figure-preparing]")
  && !!document.querySelector("section[data-sample=maths] .katex")
  && !!document.querySelector("section[data-sample=code] [data-streamdown=code-block] span[style]")
  && !!document.querySelector("section[data-sample=code-block] .mzx-code-token")`;

/** The samples whose figure cannot be drawn, as shown: their code, and whether a figure was drawn. */
export const FALLBACKS = `return ["external-chart", "empty-diagram"].map((sample) => {
  const section = document.querySelector("section[data-sample='" + sample + "']");
  return { sample, code: section.querySelector("[data-slot=markdown-code] pre")?.textContent ?? null, figure: !!section.querySelector("figure") };
})`;

/** The words of the JSX reply as shown. */
export const JSX_TEXT = `return document.querySelector("section[data-sample=jsx]").textContent`;

/** Each diff block's gutter, row by row: each cell's text and where its glyphs sit. */
export const DIFF_GUTTER = `return [...document.querySelectorAll("section[data-sample=diff-block] [data-slot=diff-block]")].map((block) => [...block.querySelectorAll("[data-kind]")].filter((row) => row.dataset.kind !== "hunk").map((row) => {
  const cell = (slot) => {
    const element = row.querySelector("[data-slot=" + slot + "]");
    const range = document.createRange();
    range.selectNodeContents(element);
    const glyphs = range.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    return { text: element.textContent, glyphs: { left: glyphs.left, right: glyphs.right }, box: { left: box.left, right: box.right } };
  };
  return { kind: row.dataset.kind, old: cell("diff-old-number"), new: cell("diff-new-number"), mark: cell("diff-mark"), spoken: row.querySelector(".sr-only")?.textContent ?? "" };
}))`;

export interface GutterCell {
  readonly text: string;
  readonly glyphs: { readonly left: number; readonly right: number };
  readonly box: { readonly left: number; readonly right: number };
}
export interface GutterRow {
  readonly kind: string;
  readonly old: GutterCell;
  readonly new: GutterCell;
  readonly mark: GutterCell;
  readonly spoken: string;
}

/** The diff samples' gutters as text: old number, new number, mark, and what a screen reader hears. */
export const EXPECTED_GUTTERS = [
  [
    ["context", "1", "1", " ", ""],
    ["removed", "2", "", "−", "Removed: "],
    ["added", "", "2", "+", "Added: "],
    ["context", "3", "3", " ", ""],
  ],
  [
    ["context", "8", "8", " ", ""],
    ["removed", "9", "", "−", "Removed: "],
    ["added", "", "9", "+", "Added: "],
    ["added", "", "10", "+", "Added: "],
    ["context", "10", "11", " ", ""],
  ],
];

export const gutterText = (rows: readonly GutterRow[]) => rows.map((row) => [row.kind, row.old.text, row.new.text, row.mark.text, row.spoken]);

/** What is wrong with the gutter's layout: cells whose glyphs touch the next cell's or leave their
 *  own cell, and columns whose cells do not line up from row to row. Empty cells have no glyphs. */
export function gutterFaults(rows: readonly GutterRow[]): string[] {
  const faults: string[] = [];
  rows.forEach((row, index) => {
    const cells = [row.old, row.new, row.mark].filter((cell) => cell.text.trim() !== "");
    for (let at = 1; at < cells.length; at += 1) {
      if (cells[at]!.glyphs.left - cells[at - 1]!.glyphs.right < 2) faults.push(`row ${index + 1}: ${cells[at - 1]!.text} touches ${cells[at]!.text}`);
    }
    for (const cell of cells) if (cell.glyphs.left < cell.box.left - 0.5 || cell.glyphs.right > cell.box.right + 0.5) faults.push(`row ${index + 1}: ${cell.text} leaves its cell`);
  });
  for (const column of ["old", "new", "mark"] as const) {
    const edges = new Set(rows.map((row) => `${Math.round(row[column].box.left)}-${Math.round(row[column].box.right)}`));
    if (edges.size > 1) faults.push(`the ${column} column is not one column: ${[...edges].join(", ")}`);
  }
  return faults;
}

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
