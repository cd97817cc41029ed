// Code themes shared by the page's code and diff views, the style sheet the diff renderer injects
// into its shadow root, and the page theme read from the root element's `dark` class.
// Loaded with the page: it names themes but imports no highlighter.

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
