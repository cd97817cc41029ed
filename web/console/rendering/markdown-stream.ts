// A streamed reply cut into settled segments and an open tail, so an update re-reads only the
// tail: a segment is made ready once, when a block boundary has passed it, and never changes again.
// Joined, the segments and the tail are exactly what `prepareAgentMarkdown` makes of the whole text.
import { hasPlanTag } from "../transcript/plan-tags.ts";
import { blockBoundaries, endsAtBoundary, normalizeAgentText, prepareAgentMarkdown, type AgentTextOptions } from "./agent-text.ts";

// Text that must be read whole: a plan block is rewritten as one piece, footnotes resolve across
// the reply (the renderer keeps such a text in one block), carriage returns are rewritten first.
const READ_WHOLE = /\[\^[\w-]|\r/;
// A list carries on across a blank line when the next line is indented or another item. The open
// text starts where no list was open, so any item in it may still be continued.
const LIST_ITEM = /^[ \t]*(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/m;
const MAY_CONTINUE_LIST = /^(?:[ \t]|(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$))/;

export interface MarkdownParts {
  /** Only ever added to; a new array when the stream starts over. */
  readonly settled: readonly string[];
  readonly tail: string;
}

export class MarkdownStream {
  /** The raw text of the settled segments. */
  private settledText = "";
  private settled: string[] = [];

  /** The parts of `text`, or `null` when it must be read whole. */
  update(text: string, options: AgentTextOptions): MarkdownParts | null {
    if (!text.startsWith(this.settledText)) this.reset();
    let open = text.slice(this.settledText.length);
    if (READ_WHOLE.test(open) || hasPlanTag(open)) {
      this.reset();
      return null;
    }
    const settling = this.settlingPoint(open, options);
    if (settling) {
      this.settle(text.slice(0, this.settledText.length + settling.at), settling.segment);
      open = open.slice(settling.at);
    }
    return { settled: this.settled, tail: prepareAgentMarkdown(open, options) };
  }

  private reset(): void {
    this.settledText = "";
    if (this.settled.length) this.settled = [];
  }

  /** The last boundary that ends a block for good, and the block text before it made ready. */
  private settlingPoint(open: string, options: AgentTextOptions): { at: number; segment: string } | null {
    const boundaries = blockBoundaries(open);
    for (let index = boundaries.length - 1; index >= 0; index -= 1) {
      const at = boundaries[index]!;
      const lineEnd = open.indexOf("\n", at);
      // The next line must be whole to tell whether it carries the block on.
      if (lineEnd === -1) continue;
      const next = open.slice(at, lineEnd);
      if (next.trim() === "") continue;
      if (MAY_CONTINUE_LIST.test(next) && LIST_ITEM.test(open.slice(0, at))) continue;
      const segment = normalizeAgentText(open.slice(0, at), options);
      // Rewriting must leave nothing open at the cut, or what follows would read differently.
      if (endsAtBoundary(segment)) return { at, segment };
    }
    return null;
  }

  /** `raw` is a slice of the text, not joined piece by piece: the prefix check on every update then
   *  compares flat strings instead of first copying a long chain of joins. */
  private settle(raw: string, segment: string): void {
    this.settledText = raw;
    this.settled.push(segment);
  }
}
