// Folder names: the leading emoji, the two limits, and the names that renames and emoji choices
// make.

export const FOLDER_EMOJI_CHOICES: ReadonlyArray<{ readonly emoji: string; readonly label: string }> = [
  { emoji: "🚀", label: "Rocket" },
  { emoji: "💳", label: "Credit card" },
  { emoji: "🐛", label: "Bug" },
  { emoji: "🎨", label: "Palette" },
  { emoji: "🔥", label: "Fire" },
  { emoji: "✅", label: "Check mark" },
  { emoji: "📦", label: "Package" },
  { emoji: "🧪", label: "Test tube" },
  { emoji: "📝", label: "Memo" },
  { emoji: "🔒", label: "Lock" },
  { emoji: "⚡", label: "Lightning" },
  { emoji: "🌍", label: "Globe" },
  { emoji: "📈", label: "Chart" },
  { emoji: "🤖", label: "Robot" },
  { emoji: "🧹", label: "Broom" },
  { emoji: "💡", label: "Light bulb" },
];

export const FOLDER_NAME_MAX_CHARACTERS = 60;
export const FOLDER_NAME_MAX_BYTES = 120;

export const FolderNameErrors = Object.freeze({
  length: "Folder names are 1 to 60 characters.",
  bytes: "That name is too long for a folder. Shorten it.",
  emojiDoesNotFit: "The emoji doesn't fit. Shorten the folder's name first.",
  withEmoji: (limit: number) => `With its emoji, the name can be at most ${limit} characters.`,
  fallback: "That didn't work. Try again.",
});

const graphemes = new Intl.Segmenter(undefined, { granularity: "grapheme" });

const REGIONAL_PAIR = /^\p{Regional_Indicator}{2}$/u;
const KEYCAP = /^[#*0-9]\uFE0F?\u20E3$/u;
const PICTOGRAPHIC_START = /^\p{Extended_Pictographic}/u;
const PRESENTATION_START = /^\p{Emoji_Presentation}/u;
// The emoji variation selector, a joiner, a skin-tone modifier or a tag character.
const EMOJI_MARKS = /[\uFE0F\u200D\p{Emoji_Modifier}\u{E0020}-\u{E007F}]/u;

export function isEmojiGrapheme(grapheme: string): boolean {
  if (REGIONAL_PAIR.test(grapheme) || KEYCAP.test(grapheme)) return true;
  return PICTOGRAPHIC_START.test(grapheme) && (PRESENTATION_START.test(grapheme) || EMOJI_MARKS.test(grapheme));
}

export interface FolderNameParts {
  readonly emoji: string | null;
  readonly rest: string;
}

/** The leading emoji counts only when some text follows it. */
export function splitFolderName(name: string): FolderNameParts {
  const trimmed = name.trim();
  const first = graphemes.segment(trimmed)[Symbol.iterator]().next();
  if (first.done) return { emoji: null, rest: "" };
  const grapheme = first.value.segment;
  const rest = trimmed.slice(grapheme.length).trim();
  if (rest === "" || !isEmojiGrapheme(grapheme)) return { emoji: null, rest: trimmed };
  return { emoji: grapheme, rest };
}

export function joinFolderName(emoji: string | null, rest: string): string {
  return emoji === null ? rest : `${emoji} ${rest}`;
}

export function codePointCount(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/** The message for a name that breaks a limit, else null. */
export function folderNameProblem(name: string): string | null {
  const trimmed = name.trim();
  const length = codePointCount(trimmed);
  if (length < 1 || length > FOLDER_NAME_MAX_CHARACTERS) return FolderNameErrors.length;
  if (utf8Length(trimmed) > FOLDER_NAME_MAX_BYTES) return FolderNameErrors.bytes;
  return null;
}

export type NameOutcome =
  | { readonly kind: "name"; readonly name: string }
  | { readonly kind: "unchanged" }
  | { readonly kind: "error"; readonly message: string };

/** A new folder's name, checked; the typed text may start with an emoji. */
export function newFolderName(typed: string): NameOutcome {
  const problem = folderNameProblem(typed);
  if (problem) return { kind: "error", message: problem };
  const parts = splitFolderName(typed);
  return { kind: "name", name: joinFolderName(parts.emoji, parts.rest) };
}

/**
 * A rename: the field holds the name without its emoji. A typed name with its own emoji
 * replaces the old one; otherwise the old emoji goes back in front.
 */
export function renamedFolderName(current: string, typed: string): NameOutcome {
  const problem = folderNameProblem(typed);
  if (problem === FolderNameErrors.length) return { kind: "error", message: problem };
  const old = splitFolderName(current);
  const own = splitFolderName(typed);
  let name: string;
  if (own.emoji !== null || old.emoji === null) {
    if (problem) return { kind: "error", message: problem };
    name = joinFolderName(own.emoji, own.rest);
  } else {
    const limit = FOLDER_NAME_MAX_CHARACTERS - codePointCount(old.emoji) - 1;
    if (codePointCount(typed.trim()) > limit) return { kind: "error", message: FolderNameErrors.withEmoji(limit) };
    name = joinFolderName(old.emoji, typed.trim());
    if (utf8Length(name) > FOLDER_NAME_MAX_BYTES) return { kind: "error", message: FolderNameErrors.bytes };
  }
  return name === current.trim() ? { kind: "unchanged" } : { kind: "name", name };
}

/** The name with another emoji in front, or with none. */
export function folderNameWithEmoji(current: string, emoji: string | null): NameOutcome {
  const { rest } = splitFolderName(current);
  const name = joinFolderName(emoji, rest);
  if (name === current.trim()) return { kind: "unchanged" };
  if (folderNameProblem(name) !== null) return { kind: "error", message: FolderNameErrors.emojiDoesNotFit };
  return { kind: "name", name };
}
