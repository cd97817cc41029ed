// Code themes shared by the page's code and diff views, the console's own graphite themes for
// agent markdown, the style sheet the diff renderer injects into its shadow root, and the page
// theme read from the root element's `dark` class. It imports no highlighter: the page warms that
// up after its first paint (`highlighter-warmup.ts`).

export type PageTheme = "dark" | "light" | "system";

/** The published syntax themes of code views and diffs, one per page theme. */
export const CODE_THEMES = Object.freeze({ dark: "github-dark-default", light: "github-light-default" });

/** The diff renderer's theme pair. */
export const DIFF_THEMES = CODE_THEMES;

/** Injected into the diff renderer: the console's code font and a visible focus ring on scroll regions. */
export const DIFF_INJECTED_CSS = `
:host { --diffs-font-family: var(--font-mono, ui-monospace, SFMono-Regular, Menlo, monospace); }
[data-mzx-scroll-region]:focus-visible {
  outline: 3px solid var(--focus-ring, #8f98f2);
  outline-offset: -3px;
}
`;

export function pageTheme(doc: Document | undefined = globalThis.document): PageTheme {
  if (!doc?.documentElement) return "system";
  return doc.documentElement.classList.contains("dark") ? "dark" : "light";
}

/** Calls back when the root element's class changes; answers the function that stops watching. */
export function subscribePageTheme(listener: (theme: PageTheme) => void, doc: Document | undefined = globalThis.document): () => void {
  if (!doc?.documentElement || typeof MutationObserver === "undefined") return () => {};
  const observer = new MutationObserver(() => listener(pageTheme(doc)));
  observer.observe(doc.documentElement, { attributes: true, attributeFilter: ["class"] });
  return () => observer.disconnect();
}

interface GraphitePalette {
  readonly name: string;
  readonly type: "light" | "dark";
  readonly foreground: string;
  readonly background: string;
  readonly lineNumber: string;
  readonly activeLineNumber: string;
  readonly added: string;
  readonly deleted: string;
  readonly modified: string;
  readonly comment: string;
  readonly string: string;
  readonly keyword: string;
  readonly fn: string;
  readonly type_: string;
  readonly constant: string;
}

const GRAPHITE_PALETTES: readonly GraphitePalette[] = [
  {
    name: "mzx-graphite-light", type: "light", foreground: "#141518", background: "#f1f1f3",
    lineNumber: "#64666c", activeLineNumber: "#3b3d42", added: "#0b7a53", deleted: "#b42318", modified: "#5b5bd6",
    comment: "#5e6067", string: "#09664a", keyword: "#a33a46", fn: "#0b7a53", type_: "#5b5bd6", constant: "#8a4f08",
  },
  {
    name: "mzx-graphite-dark", type: "dark", foreground: "#ededf0", background: "#17191c",
    lineNumber: "#8a8c92", activeLineNumber: "#c7c8cd", added: "#3ddc97", deleted: "#ef7b6e", modified: "#8f98f2",
    comment: "#8e9098", string: "#7ee8b9", keyword: "#ef7b6e", fn: "#3ddc97", type_: "#8f98f2", constant: "#f0a35c",
  },
];

/** A TextMate theme as the highlighter registers it. */
export interface TextMateTheme {
  readonly name: string;
  readonly type: "light" | "dark";
  readonly fg: string;
  readonly bg: string;
  readonly colors: Record<string, string>;
  readonly tokenColors: { scope: string[]; settings: { foreground?: string; fontStyle?: string } }[];
}

function graphiteTheme(palette: GraphitePalette): TextMateTheme {
  return {
    name: palette.name,
    type: palette.type,
    fg: palette.foreground,
    bg: palette.background,
    colors: {
      "editor.foreground": palette.foreground,
      "editor.background": palette.background,
      "editorLineNumber.foreground": palette.lineNumber,
      "editorLineNumber.activeForeground": palette.activeLineNumber,
      "gitDecoration.addedResourceForeground": palette.added,
      "gitDecoration.deletedResourceForeground": palette.deleted,
      "gitDecoration.modifiedResourceForeground": palette.modified,
      "terminal.ansiGreen": palette.added,
      "terminal.ansiRed": palette.deleted,
      "terminal.ansiBlue": palette.modified,
    },
    tokenColors: [
      { scope: ["comment", "punctuation.definition.comment"], settings: { foreground: palette.comment, fontStyle: "italic" } },
      { scope: ["string", "string.quoted", "constant.other.symbol"], settings: { foreground: palette.string } },
      { scope: ["keyword", "storage", "storage.type"], settings: { foreground: palette.keyword } },
      { scope: ["entity.name.function", "support.function", "meta.function-call"], settings: { foreground: palette.fn } },
      { scope: ["entity.name.type", "entity.name.class", "support.type", "support.class"], settings: { foreground: palette.type_ } },
      { scope: ["constant.numeric", "constant.language"], settings: { foreground: palette.constant } },
      { scope: ["markup.inserted"], settings: { foreground: palette.added } },
      { scope: ["markup.deleted"], settings: { foreground: palette.deleted } },
      { scope: ["markup.changed"], settings: { foreground: palette.modified } },
    ],
  };
}

/** The console's own themes for code in agent markdown. */
export const GRAPHITE_THEMES = Object.freeze({
  light: graphiteTheme(GRAPHITE_PALETTES[0]!),
  dark: graphiteTheme(GRAPHITE_PALETTES[1]!),
});
