import { parseMarkdownIntoBlocks } from "streamdown";
import { describe, expect, it } from "vitest";

import { createTailBlocks } from "./tail-blocks.ts";

const words = (count: number) => Array.from({ length: count }, (_, index) => ` word${index}`);

// Each script is a stream of chunks; at every step the tail is the whole text so far.
const scripts: readonly (readonly [string, readonly string[]])[] = [
  ["long prose", ["Alpha", ...words(300)]],
  ["prose, then a list", ["Intro line", " more", "\n", "- item", " one", "\n\n", "Next", " para"]],
  ["a setext heading formed under a line", ["Title", " here", "\n", "==", "=", " ", "\n\nAfter", " it"]],
  ["an underline grown one dash at a time", ["Para", " text", "\n--", "-", " more"]],
  ["a footnote", ["See the note", " [^1]", " and more", "\n\n[^1]: the note", " itself"]],
  ["a footnote cut across chunks", ["See [", "^1", "]", " here"]],
  ["display maths in a line", ["Cost is", " $$x", "+1$$", " done", " today"]],
  ["inline HTML", ["Text", " <b>bold", "</b>", " end", " of it"]],
  ["a line that becomes a list or heading", ["1", ". item", "\n\n", "#", " Head", "\n\n-", " x"]],
  ["a table", ["a | b", "\n", "--|--", "\n", "1 | 2", " more"]],
  ["prose after closed blocks", ["# Head\n\nPara", " grows", " more", "\n\n```js\nconst a", " = 1", "\n```\n\nEnd", " words"]],
  ["a line break inside a chunk", ["One", " two\nthree", " four"]],
];

describe("the open tail's blocks", () => {
  it.each(scripts)("are the renderer's own at every step of %s", (_, chunks) => {
    const blocks = createTailBlocks();
    let text = "";
    for (const chunk of chunks) {
      text += chunk;
      expect(blocks(text), JSON.stringify(text)).toEqual(parseMarkdownIntoBlocks(text));
    }
  });

  it("lexes a paragraph once while it only grows, and again when the tail is cut elsewhere", () => {
    let splits = 0;
    const blocks = createTailBlocks((markdown) => ((splits += 1), parseMarkdownIntoBlocks(markdown)));
    let text = "Alpha";
    blocks(text);
    for (const word of words(200)) blocks((text += word));
    expect(splits).toBe(1);
    expect(blocks(text)).toEqual([text]);
    // The tail starts further on once its first blocks settle.
    expect(blocks("Beta gamma")).toEqual(["Beta gamma"]);
    expect(splits).toBe(2);
  });
});
