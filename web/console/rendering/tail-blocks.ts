// The blocks of a reply's open tail, which grows at its end with every streamed chunk. Cutting it
// into blocks lexes all of it, inline rules too, so a long paragraph cost each update more than the
// rest of the update together (in WebKit about 60 ms for 2,000 words). Text added to an open line of
// prose, with no line break, nothing that may start HTML, maths or a footnote, cannot cut the tail
// differently: it only lengthens the last block.
import { parseMarkdownIntoBlocks } from "streamdown";

import { pieceable } from "./paragraph-pieces.ts";

export type SplitBlocks = (markdown: string) => string[];

const BREAKS_BLOCKS = /[\n\r<]/;

function lengthens(block: string, added: string): boolean {
  if (added === "" || BREAKS_BLOCKS.test(added) || !pieceable(block) || block.endsWith("\n")) return false;
  const grown = block + added;
  return !grown.includes("$$") && !grown.includes("[^");
}

/** One tail's splitter: the same blocks as `split` gives, reusing the last answer when the tail only grew. */
export function createTailBlocks(split: SplitBlocks = parseMarkdownIntoBlocks): (markdown: string) => readonly string[] {
  let last: { readonly markdown: string; readonly blocks: readonly string[] } | null = null;
  return (markdown) => {
    if (last?.markdown === markdown) return last.blocks;
    const open = last?.blocks.at(-1);
    const added = last && markdown.startsWith(last.markdown) ? markdown.slice(last.markdown.length) : "";
    const blocks = last && open !== undefined && lengthens(open, added) ? [...last.blocks.slice(0, -1), open + added] : split(markdown);
    last = { markdown, blocks };
    return blocks;
  };
}
