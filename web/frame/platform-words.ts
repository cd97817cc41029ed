// Texts that name the computer the console runs on or its keys: the Mac's words on Apple's
// systems, plain ones elsewhere (the Linux build). Told apart as the page's key handling tells
// them apart, by the user agent's platform.
import { keyboardPlatform, type KeyboardPlatform } from "../ui/lib/hotkeys.ts";

export interface PlatformWords {
  /** The sign-in screen's note on where the session is kept. */
  readonly signedInNote: string;
  /** The key that turns Enter into "send now" in the composer's hints ("Cmd+Enter"). */
  readonly commandKey: string;
  /** The "send now" keys on the composer's queue button. */
  readonly sendNowKeys: string;
  /** The title of the terminal's search button. */
  readonly terminalSearchTitle: string;
}

export const PLATFORM_WORDS: Readonly<Record<KeyboardPlatform, PlatformWords>> = {
  mac: {
    signedInNote: "You stay signed in on this Mac.",
    commandKey: "Cmd",
    sendNowKeys: "⌘↵",
    terminalSearchTitle: "Search terminal (Ctrl/⌘ F)",
  },
  other: {
    signedInNote: "You stay signed in on this computer.",
    commandKey: "Ctrl",
    sendNowKeys: "Ctrl+↵",
    terminalSearchTitle: "Search terminal (Ctrl+F)",
  },
};

export function platformWords(platform: KeyboardPlatform = keyboardPlatform()): PlatformWords {
  return PLATFORM_WORDS[platform];
}
