// WebKit fires no focusout when the focused element leaves the page. React keeps the text field
// it last saw focused until a focusout reaches it, so a removed view that held the focus would
// stay in memory, whole, until another field takes focus. A view on its way out tells React
// once its commit is over, when React listens again.

/** When the focus sits inside `root`, sends a focusout through the part of the page that stays. */
export function releaseFocusWithin(root: Element | null, later: (work: () => void) => void = queueMicrotask): void {
  const focused = root?.ownerDocument.activeElement;
  if (!root || !focused || !root.contains(focused)) return;
  const ancestors: Element[] = [];
  for (let node = root.parentElement; node; node = node.parentElement) ancestors.push(node);
  later(() => ancestors.find((node) => node.isConnected)?.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
}
