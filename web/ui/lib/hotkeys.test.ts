import { describe, expect, it } from "vitest";

import {
  chordMatches,
  formatShortcut,
  keyboardPlatform,
  parseChord,
  SequenceMatcher,
  spokenShortcut,
  type KeyboardPlatform,
  type KeyLike,
} from "./hotkeys";

function key(keyName: string, held: Partial<Omit<KeyLike, "key">> = {}): KeyLike {
  return { key: keyName, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...held };
}

describe("hotkey grammar", () => {
  it.each([
    ["MacIntel", "mac"],
    ["iPhone", "mac"],
    ["iPad", "mac"],
    ["iPod touch", "mac"],
    ["Linux x86_64", "other"],
    ["Win32", "other"],
  ] as const)("platform %s is %s", (platform, expected) => {
    expect(keyboardPlatform(platform)).toBe(expected);
  });

  it.each<[string, KeyboardPlatform, KeyLike, boolean]>([
    ["mod+k", "mac", key("k", { metaKey: true }), true],
    ["mod+k", "mac", key("k", { ctrlKey: true }), false],
    ["mod+k", "other", key("k", { ctrlKey: true }), true],
    ["mod+k", "other", key("k", { metaKey: true }), false],
    ["mod+k", "other", key("K", { ctrlKey: true }), true],
    ["mod+k", "other", key("k", { ctrlKey: true, shiftKey: true }), false],
    ["Cmd+Shift+P", "mac", key("p", { metaKey: true, shiftKey: true }), true],
    ["option+up", "mac", key("ArrowUp", { altKey: true }), true],
    ["control+esc", "other", key("Escape", { ctrlKey: true }), true],
    ["return", "other", key("Enter"), true],
    ["space", "other", key(" "), true],
    ["k", "other", key("k", { altKey: true }), false],
  ])("%s on %s against %o matches: %s", (shortcut, platform, event, expected) => {
    expect(chordMatches(parseChord(shortcut, platform), event)).toBe(expected);
  });

  it.each<[string, KeyboardPlatform, string, string]>([
    ["mod+k", "mac", "⌘K", "Command K"],
    ["mod+k", "other", "Ctrl+K", "Control K"],
    ["mod+shift+enter", "mac", "⇧⌘↵", "Shift Command Enter"],
    ["alt+esc", "other", "Alt+Esc", "Alt Escape"],
    ["ctrl+alt+space", "mac", "⌃⌥Space", "Control Option Space"],
    ["g p", "other", "G P", "G then P"],
    ["meta+left", "other", "Meta+←", "Meta Left arrow"],
  ])("%s on %s shows %s, read as %s", (shortcut, platform, shown, read) => {
    expect(formatShortcut(shortcut, platform)).toBe(shown);
    expect(spokenShortcut(shortcut, platform)).toBe(read);
  });

  it.each<[string, [string, number][], boolean[]]>([
    ["g then p within the gap", [["g", 0], ["p", 1000]], [false, true]],
    ["g then p after the gap", [["g", 0], ["p", 1001]], [false, false]],
    ["a wrong key restarts", [["g", 0], ["x", 100], ["p", 200]], [false, false, false]],
    ["g g p restarts on the second g", [["g", 0], ["g", 500], ["p", 900]], [false, false, true]],
    ["a stale g then a fresh g p", [["g", 0], ["g", 5000], ["p", 5500]], [false, false, true]],
  ])("sequence g p: %s", (_, presses, expected) => {
    const matcher = new SequenceMatcher("g p", "other");
    expect(presses.map(([name, at]) => matcher.feed(key(name), at))).toEqual(expected);
  });
});
