// What the keyboard-shortcut sheet lists. The tab and session rows come from the very key specs
// that are bound, so the sheet shows the keys in force.

import { PANE_SHORTCUTS } from "../../console/run/pane-shortcuts.ts";
import { shortcutText, tabShortcut } from "../tabs/tab-commands.ts";

export interface SheetRow {
  readonly label: string;
  /** Chords in the hotkey grammar; two chords are a range ("mod+1" to "mod+9"). */
  readonly keys: readonly string[];
}

export interface SheetSection {
  readonly title: string;
  readonly rows: readonly SheetRow[];
}

const row = (label: string, ...keys: string[]): SheetRow => ({ label, keys });

export const SHORTCUT_SHEET: readonly SheetSection[] = [
  {
    title: "General",
    rows: [row("New session", "mod+n"), row("Search", "mod+k"), row("Show or hide the sidebar", "mod+b"), row("Keyboard shortcuts", "?")],
  },
  {
    title: "Tabs and windows",
    rows: [
      row("New tab", shortcutText(tabShortcut("new"))),
      row("Close tab", shortcutText(tabShortcut("close"))),
      row("Reopen closed tab", shortcutText(tabShortcut("reopen"))),
      row("Next tab", shortcutText(tabShortcut("next"))),
      row("Previous tab", shortcutText(tabShortcut("previous"))),
      row("Go to tab 1 to 9", shortcutText(tabShortcut("select-1")), shortcutText(tabShortcut("select-9"))),
      row("Close window", "mod+shift+w"),
    ],
  },
  { title: "Session", rows: PANE_SHORTCUTS.map((pane) => row(pane.label, shortcutText(pane.spec))) },
  {
    title: "Composer",
    rows: [
      row("Send", "enter"),
      row("New line", "shift+enter"),
      row("Stop the agent", "esc"),
      row("Slash commands", "/"),
      row("Mention a file", "@"),
      row("Choose a new session's model", "mod+/"),
    ],
  },
  { title: "Developer", rows: [row("Developer tools", "mod+alt+i")] },
];
