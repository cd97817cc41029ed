import { describe, expect, it } from "vitest";

import { PANE_SHORTCUTS } from "../../console/run/pane-shortcuts.ts";
import { TAB_SHORTCUTS, shortcutText } from "../tabs/tab-commands.ts";
import { SHORTCUT_SHEET } from "./shortcut-sheet-rows.ts";

const rowsOf = (title: string) => SHORTCUT_SHEET.find((section) => section.title === title)?.rows ?? [];

describe("the shortcut sheet", () => {
  it("lists every section and row with its keys", () => {
    expect(SHORTCUT_SHEET.map((section) => [section.title, section.rows.map((row) => `${row.label}: ${row.keys.join(" to ")}`)])).toEqual([
      ["General", ["New session: mod+n", "Search: mod+k", "Show or hide the sidebar: mod+b", "Keyboard shortcuts: ?"]],
      [
        "Tabs and windows",
        [
          "New tab: mod+t",
          "Close tab: mod+w",
          "Reopen closed tab: mod+shift+t",
          "Next tab: ctrl+tab",
          "Previous tab: ctrl+shift+tab",
          "Go to tab 1 to 9: mod+1 to mod+9",
          "Close window: mod+shift+w",
        ],
      ],
      ["Session", ["Context panel: mod+alt+b", "Terminal: ctrl+`", "Changes: mod+shift+g"]],
      [
        "Composer",
        ["Send: enter", "New line: shift+enter", "Stop the agent: esc", "Slash commands: /", "Mention a file: @", "Choose a new session's model: mod+/"],
      ],
      ["Developer", ["Developer tools: mod+alt+i"]],
    ]);
  });

  it("shows the keys the tab and pane shortcuts are bound to", () => {
    const bound = new Set([...TAB_SHORTCUTS, ...PANE_SHORTCUTS].map((shortcut) => shortcutText(shortcut.spec)));
    const shown = [...rowsOf("Tabs and windows"), ...rowsOf("Session")].flatMap((row) => row.keys);
    expect(shown.filter((keys) => !bound.has(keys))).toEqual(["mod+shift+w"]);
  });
});
