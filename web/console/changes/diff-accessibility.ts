// Makes a rendered diff usable by keyboard and screen reader: scrolling code columns become labelled,
// focusable regions, and icon-only expand buttons get names.

export const SCROLL_REGION_ATTRIBUTE = "data-mzx-scroll-region";

const EXPAND_LABELS: readonly [selector: string, label: string][] = [
  ["[data-expand-up]", "Show lines above"],
  ["[data-expand-down]", "Show lines below"],
  ["[data-expand-both]", "Show hidden lines"],
];

function columnLabel(column: Element): string {
  if (column.hasAttribute("data-deletions")) return "Old version";
  if (column.hasAttribute("data-additions")) return "New version";
  return "Diff";
}

export function applyDiffAccessibility(root: ParentNode, options: { wrapped: boolean; fileName?: string; utilityLabel?: string }): void {
  const name = options.fileName?.trim() ?? "";
  for (const column of root.querySelectorAll("[data-code]")) {
    if (options.wrapped) {
      if (!column.hasAttribute(SCROLL_REGION_ATTRIBUTE)) continue;
      for (const attribute of [SCROLL_REGION_ATTRIBUTE, "tabindex", "role", "aria-label"]) column.removeAttribute(attribute);
      continue;
    }
    column.setAttribute(SCROLL_REGION_ATTRIBUTE, "");
    column.setAttribute("tabindex", "0");
    column.setAttribute("role", "region");
    column.setAttribute("aria-label", name === "" ? columnLabel(column) : `${columnLabel(column)} of ${name}`);
  }
  if (options.utilityLabel) {
    // The renderer's own gutter button carries only an icon.
    for (const button of root.querySelectorAll("[data-utility-button]")) {
      button.setAttribute("aria-label", options.utilityLabel);
      button.setAttribute("title", options.utilityLabel);
    }
  }
  for (const button of root.querySelectorAll("[data-expand-button]")) {
    if ((button.textContent ?? "").trim() !== "" || button.hasAttribute("aria-label")) continue;
    const label = EXPAND_LABELS.find(([selector]) => button.matches(selector))?.[1] ?? "Show hidden lines";
    button.setAttribute("aria-label", label);
  }
}

const watched = new WeakSet<Node>();

/** The renderer adds its gutter button after rendering, on first hover: name it whenever it appears. */
export function watchGutterButtonLabel(root: Node & ParentNode, label: string): void {
  if (watched.has(root) || typeof MutationObserver === "undefined") return;
  watched.add(root);
  const name = () => {
    for (const button of root.querySelectorAll("[data-utility-button]:not([aria-label])")) {
      button.setAttribute("aria-label", label);
      button.setAttribute("title", label);
    }
  };
  new MutationObserver(name).observe(root, { childList: true, subtree: true });
  name();
}
