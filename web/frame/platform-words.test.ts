import { describe, expect, it } from "vitest";

import { keyboardPlatform } from "../ui/lib/hotkeys.ts";
import { platformWords, type PlatformWords } from "./platform-words.ts";

const MAC: PlatformWords = {
  signedInNote: "You stay signed in on this Mac.",
  commandKey: "Cmd",
  sendNowKeys: "⌘↵",
  terminalSearchTitle: "Search terminal (Ctrl/⌘ F)",
};
const ELSEWHERE: PlatformWords = {
  signedInNote: "You stay signed in on this computer.",
  commandKey: "Ctrl",
  sendNowKeys: "Ctrl+↵",
  terminalSearchTitle: "Search terminal (Ctrl+F)",
};

describe("platform words", () => {
  it.each([
    ["MacIntel", MAC],
    ["iPad", MAC],
    ["Linux x86_64", ELSEWHERE],
    ["Win32", ELSEWHERE],
    ["", ELSEWHERE],
  ])("on the platform %j", (platform, words) => {
    expect(platformWords(keyboardPlatform(platform))).toEqual(words);
  });

  it("never names the Mac or its keys away from Apple's systems", () => {
    expect(Object.values(platformWords("other")).join(" ")).not.toMatch(/Mac|Cmd|⌘|Dock/);
  });
});
