// The keys of the session's panes: the run layout binds them and the shortcut sheet shows them.
import type { KeySpec } from "../../ui/index.ts";

export type SessionPane = "context" | "terminal" | "changes";

export interface PaneShortcut {
  readonly pane: SessionPane;
  readonly label: string;
  readonly spec: KeySpec;
}

export const PANE_SHORTCUTS: readonly PaneShortcut[] = [
  { pane: "context", label: "Context panel", spec: { code: "KeyB", mod: true, alt: true } },
  { pane: "terminal", label: "Terminal", spec: { code: "Backquote", ctrl: true } },
  { pane: "changes", label: "Changes", spec: { code: "KeyG", mod: true, shift: true } },
];
