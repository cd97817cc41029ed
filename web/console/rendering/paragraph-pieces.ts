// A long paragraph still being streamed, cut into pieces that no later text can read differently,
// and the open rest after them: an update then parses the rest alone, not the whole paragraph.
// Pieces are cut only at a space, and only where everything before the cut is closed: nothing in
// it could still become emphasis, code, a link or maths once more text comes.
import { fromMarkdown } from "mdast-util-from-markdown";
import type { Nodes, Parents } from "mdast";

/** Past this many characters the open rest is cut again. */
export const PIECE_CHARS = 320;

/** One line of prose: a paragraph no later line can turn into a heading or a table, and no HTML. */
export const pieceable = (block: string): boolean => /^\p{L}[^\n<]*\n*$/u.test(block);

// Characters that may open something a later character closes.
const MAY_OPEN = /[*_~`$[\]\\]/;
const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
const PUNCTUATION = /[\p{P}\p{S}]/u;
const WHITESPACE = /\s/u;

const LETTER = /\p{L}/u;

/** Where `rest` may be cut: its last space between a word and a letter. What follows a cut starts
 *  with a letter, so read alone it is prose too, never a list, heading or quote. */
function lastCut(rest: string): number {
  for (let at = rest.lastIndexOf(" "); at > 0; at = rest.lastIndexOf(" ", at - 1)) {
    if (!WHITESPACE.test(rest[at - 1]!) && LETTER.test(rest[at + 1] ?? "")) return at;
  }
  return -1;
}

// A run of "*" or "_" opens emphasis only when it is left-flanking; a "_" inside a word never does.
function runMayOpen(text: string, start: number, end: number): boolean {
  const before = start > 0 ? text[start - 1]! : " ";
  const after = end < text.length ? text[end]! : " ";
  const leftFlanking = !WHITESPACE.test(after) && (!PUNCTUATION.test(after) || WHITESPACE.test(before) || PUNCTUATION.test(before));
  if (text[start] === "*" || !leftFlanking) return leftFlanking;
  const rightFlanking = !WHITESPACE.test(before) && (!PUNCTUATION.test(before) || WHITESPACE.test(after) || PUNCTUATION.test(after));
  return !rightFlanking || PUNCTUATION.test(before);
}

/** Whether literal text (as written, `start` to `end` of `piece`) holds nothing that may still open. */
function literalClosed(piece: string, start: number, end: number, topLevel: boolean): boolean {
  for (let at = start; at < end; at += 1) {
    const char = piece[at]!;
    if (!MAY_OPEN.test(char)) continue;
    if (char === "\\") {
      if (ASCII_PUNCTUATION.test(piece[at + 1] ?? "")) at += 1;
      continue;
    }
    let runEnd = at + 1;
    while (piece[runEnd] === char) runEnd += 1;
    // Maths needs "$$"; a lone dollar stays a dollar.
    if (char === "$" && runEnd - at === 1 && piece[at - 1] !== "$") continue;
    // Inside closed emphasis or a link, an unmatched "*" or "_" was dropped when the outer closed.
    if ((char === "*" || char === "_") && (!topLevel || !runMayOpen(piece, at, runEnd))) {
      at = runEnd - 1;
      continue;
    }
    return false;
  }
  return true;
}

function childrenClosed(piece: string, parent: Parents, topLevel: boolean): boolean {
  return parent.children.every((node: Nodes) => {
    switch (node.type) {
      case "text":
        return literalClosed(piece, node.position!.start.offset!, node.position!.end.offset!, topLevel);
      case "inlineCode":
        return true;
      case "emphasis":
      case "strong":
      case "link":
        return childrenClosed(piece, node, false);
      case "image":
        return !MAY_OPEN.test(node.alt ?? "");
      default:
        return false;
    }
  });
}

/** Whether `piece`, a paragraph's start, reads the same whatever text follows it after a space. */
export function closedPiece(piece: string): boolean {
  if (!MAY_OPEN.test(piece)) return true;
  const tree = fromMarkdown(piece);
  const paragraph = tree.children[0];
  return tree.children.length === 1 && paragraph?.type === "paragraph" && childrenClosed(piece, paragraph, true);
}

/**
 * The cuts of one streamed paragraph. `blocks` is handed to the renderer as its block splitter: each
 * piece is a block it draws once, the rest the one block it draws again.
 */
export class ParagraphPieces {
  private pieces: string[] = [];
  /** The paragraph's text the pieces cover, the space after the last one included. */
  private covered = "";

  readonly blocks = (paragraph: string): string[] => {
    if (!paragraph.startsWith(this.covered)) {
      this.pieces = [];
      this.covered = "";
    }
    let rest = paragraph.slice(this.covered.length);
    if (rest.length > PIECE_CHARS) {
      const cut = lastCut(rest);
      if (cut > 0 && closedPiece(rest.slice(0, cut))) {
        this.pieces.push(rest.slice(0, cut));
        this.covered = paragraph.slice(0, this.covered.length + cut + 1);
        rest = rest.slice(cut + 1);
      }
    }
    return rest ? [...this.pieces, rest] : this.pieces.slice();
  };
}
