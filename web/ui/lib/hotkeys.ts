/** Hotkey grammar: "mod+k", or chords separated by spaces ("g p"); parts joined by "+". */

export type KeyboardPlatform = "mac" | "other";

export function keyboardPlatform(platform: string = globalThis.navigator?.platform ?? ""): KeyboardPlatform {
  return /mac|iphone|ipad|ipod/i.test(platform) ? "mac" : "other";
}

export interface Chord {
  key: string;
  meta: boolean;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
}

const aliases: Record<string, string> = {
  cmd: "meta",
  command: "meta",
  option: "alt",
  opt: "alt",
  control: "ctrl",
  esc: "escape",
  return: "enter",
  up: "arrowup",
  down: "arrowdown",
  left: "arrowleft",
  right: "arrowright",
  space: " ",
};

function normalisePart(part: string): string {
  const lower = part.toLowerCase();
  return aliases[lower] ?? lower;
}

export function parseChord(text: string, platform: KeyboardPlatform): Chord {
  const chord: Chord = { key: "", meta: false, ctrl: false, alt: false, shift: false };
  // "mod++" names the plus key itself.
  const parts = text.endsWith("++") ? [...text.slice(0, -2).split("+"), "+"] : text.split("+");
  parts.forEach((raw, index) => {
    const part = raw === "+" ? "+" : normalisePart(raw);
    if (index === parts.length - 1) chord.key = part;
    else if (part === "mod") chord[platform === "mac" ? "meta" : "ctrl"] = true;
    else if (part === "meta" || part === "ctrl" || part === "alt" || part === "shift") chord[part] = true;
  });
  return chord;
}

export function parseShortcut(text: string, platform: KeyboardPlatform): Chord[] {
  return text.trim().split(/\s+/).filter(Boolean).map((chord) => parseChord(chord, platform));
}

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function chordMatches(chord: Chord, event: KeyLike): boolean {
  return (
    event.key.toLowerCase() === chord.key &&
    event.metaKey === chord.meta &&
    event.ctrlKey === chord.ctrl &&
    event.altKey === chord.alt &&
    event.shiftKey === chord.shift
  );
}

export const sequenceGapMs = 1_000;

/** Follows a key sequence; each chord must come within the gap of the one before. */
export class SequenceMatcher {
  private readonly chords: Chord[];
  private position = 0;
  private lastAt = 0;

  constructor(shortcut: string, platform: KeyboardPlatform) {
    this.chords = parseShortcut(shortcut, platform);
  }

  /** Feeds one key event at time `now`; answers true when it completes the sequence. */
  feed(event: KeyLike, now: number): boolean {
    if (this.position > 0 && now - this.lastAt > sequenceGapMs) this.position = 0;
    if (this.chords.length === 0) return false;
    const expected = this.chords[this.position];
    const first = this.chords[0];
    if (!expected || !first) return false;
    if (!chordMatches(expected, event)) {
      this.position = chordMatches(first, event) ? 1 : 0;
    } else {
      this.position++;
    }
    this.lastAt = now;
    if (this.position === this.chords.length) {
      this.position = 0;
      return true;
    }
    return false;
  }
}

const macSymbols: Record<string, string> = {
  meta: "⌘",
  shift: "⇧",
  alt: "⌥",
  ctrl: "⌃",
  enter: "↵",
  escape: "⎋",
  arrowup: "↑",
  arrowdown: "↓",
  arrowleft: "←",
  arrowright: "→",
  " ": "Space",
  backspace: "⌫",
};
const words: Record<string, string> = {
  meta: "Meta",
  shift: "Shift",
  alt: "Alt",
  ctrl: "Ctrl",
  enter: "Enter",
  escape: "Esc",
  arrowup: "↑",
  arrowdown: "↓",
  arrowleft: "←",
  arrowright: "→",
  " ": "Space",
  backspace: "Backspace",
};
const spoken: Record<string, string> = {
  meta: "Command",
  shift: "Shift",
  alt: "Option",
  ctrl: "Control",
  enter: "Enter",
  escape: "Escape",
  arrowup: "Up arrow",
  arrowdown: "Down arrow",
  arrowleft: "Left arrow",
  arrowright: "Right arrow",
  " ": "Space",
  backspace: "Backspace",
};

export interface KeyCap {
  /** The key's name in chord order: modifiers first (ctrl, alt, shift, meta), then the key. */
  name: string;
  label: string;
  spoken: string;
}

const macOrder = ["ctrl", "alt", "shift", "meta"] as const;
const otherOrder = ["ctrl", "meta", "alt", "shift"] as const;

function capOf(name: string, platform: KeyboardPlatform): KeyCap {
  const table = platform === "mac" ? macSymbols : words;
  const label = table[name] ?? (name.length <= 1 ? name.toUpperCase() : name.charAt(0).toUpperCase() + name.slice(1));
  const spokenName =
    platform === "mac" ? spoken[name] : name === "meta" ? "Meta" : name === "alt" ? "Alt" : spoken[name];
  return { name, label, spoken: spokenName ?? label };
}

export function keyCaps(chord: Chord, platform: KeyboardPlatform): KeyCap[] {
  const order = platform === "mac" ? macOrder : otherOrder;
  const caps = order.filter((modifier) => chord[modifier]).map((modifier) => capOf(modifier, platform));
  if (chord.key) caps.push(capOf(chord.key, platform));
  return caps;
}

/** The shortcut as shown: symbols run together on Apple platforms, words joined by "+" elsewhere. */
export function formatShortcut(text: string, platform: KeyboardPlatform): string {
  return parseShortcut(text, platform)
    .map((chord) => keyCaps(chord, platform).map((cap) => cap.label).join(platform === "mac" ? "" : "+"))
    .join(" ");
}

/** The shortcut as read out, such as "Command K" or "G then P". */
export function spokenShortcut(text: string, platform: KeyboardPlatform): string {
  return parseShortcut(text, platform)
    .map((chord) => keyCaps(chord, platform).map((cap) => cap.spoken).join(" "))
    .join(" then ");
}
