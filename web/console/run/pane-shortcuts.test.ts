import { describe, expect, it } from "vitest";

import type { KeyboardPlatform } from "../../ui/index.ts";
import { specMatches } from "../../ui/hooks/use-keyboard-shortcuts.ts";
import { ariaShortcut, PANE_SHORTCUTS, shownShortcut, type SessionPane } from "./pane-shortcuts.ts";

const spec = (pane: SessionPane) => PANE_SHORTCUTS.find((shortcut) => shortcut.pane === pane)!.spec;

function keyDown(code: string, held: KeyboardEventInit, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { code, bubbles: true, ...held });
  Object.defineProperty(event, "target", { value: target });
  return event;
}

describe("pane shortcuts", () => {
  const composer = document.createElement("textarea");
  it.each<[SessionPane, KeyboardPlatform, string, KeyboardEventInit, boolean]>([
    ["context", "other", "KeyB", { ctrlKey: true, altKey: true }, true],
    ["context", "mac", "KeyB", { metaKey: true, altKey: true }, true],
    ["context", "mac", "KeyB", { ctrlKey: true, altKey: true }, false],
    ["terminal", "other", "Backquote", { ctrlKey: true }, true],
    ["terminal", "mac", "Backquote", { ctrlKey: true }, true],
    ["terminal", "mac", "Backquote", { metaKey: true }, false],
    ["terminal", "other", "Backquote", { ctrlKey: true, shiftKey: true }, false],
    ["changes", "other", "KeyG", { ctrlKey: true, shiftKey: true }, true],
    ["changes", "mac", "KeyG", { metaKey: true, shiftKey: true }, true],
    ["changes", "other", "KeyG", { ctrlKey: true }, false],
  ])("%s on %s: %s %o matches %s, also while typing", (pane, platform, code, held, matches) => {
    expect(specMatches(spec(pane), keyDown(code, held), platform)).toBe(matches);
    expect(specMatches(spec(pane), keyDown(code, held, composer), platform)).toBe(matches);
  });

  it.each<[SessionPane, KeyboardPlatform, string, string]>([
    ["context", "other", "Control+Alt+B", "Ctrl+Alt+B"],
    ["context", "mac", "Meta+Alt+B", "⌥⌘B"],
    ["terminal", "mac", "Control+`", "⌃`"],
    ["changes", "other", "Control+Shift+G", "Ctrl+Shift+G"],
  ])("%s on %s is announced %s and shown %s", (pane, platform, aria, shown) => {
    expect(ariaShortcut(spec(pane), platform)).toBe(aria);
    expect(shownShortcut(spec(pane), platform)).toBe(shown);
  });
});
