// The keys of the session's panes: the run layout binds them and the shortcut sheet shows them.
import { formatShortcut, keyboardPlatform, type KeyboardPlatform, type KeySpec } from "../../ui/index.ts";

export type SessionPane = "context" | "terminal" | "changes";

export interface PaneShortcut {
  readonly pane: SessionPane;
  readonly label: string;
  readonly spec: KeySpec;
}

// Panes open from the composer too, so the keys work while typing. The terminal key is Ctrl on
// every platform: Cmd with the backquote switches windows on macOS.
export const PANE_SHORTCUTS: readonly PaneShortcut[] = [
  { pane: "context", label: "Context panel", spec: { code: "KeyB", mod: true, alt: true, allowWhileTyping: true } },
  { pane: "terminal", label: "Terminal", spec: { code: "Backquote", ctrl: true, allowWhileTyping: true } },
  { pane: "changes", label: "Changes", spec: { code: "KeyG", mod: true, shift: true, allowWhileTyping: true } },
];

const KEY_NAMES: Readonly<Record<string, string>> = { Backquote: "`" };
const keyOf = (code: string) => KEY_NAMES[code] ?? code.replace(/^Key|^Digit/, "");

/** The keys as `aria-keyshortcuts` spells them. */
export function ariaShortcut(spec: KeySpec, platform: KeyboardPlatform = keyboardPlatform()): string {
  const parts: string[] = [];
  if (spec.ctrl || (spec.mod && platform !== "mac")) parts.push("Control");
  if (spec.mod && platform === "mac") parts.push("Meta");
  if (spec.alt) parts.push("Alt");
  if (spec.shift) parts.push("Shift");
  return [...parts, keyOf(spec.code)].join("+");
}

/** The keys as the tooltip shows them, in the platform's own signs. */
export function shownShortcut(spec: KeySpec, platform: KeyboardPlatform = keyboardPlatform()): string {
  const chord = [spec.ctrl ? "ctrl" : "", spec.mod ? "mod" : "", spec.alt ? "alt" : "", spec.shift ? "shift" : "", keyOf(spec.code).toLowerCase()].filter(Boolean).join("+");
  return formatShortcut(chord, platform);
}
