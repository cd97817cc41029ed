import { describe, expect, it } from "vitest";

import { closedPiece, ParagraphPieces, PIECE_CHARS, pieceable } from "./paragraph-pieces.ts";

describe("closedPiece", () => {
  it.each([
    ["plain words", true],
    // Strikethrough is left open to be safe: it is only read by the renderer's extensions.
    ["closed ~~struck~~ text", false],
    ["closed **strong**, `code`, *emphasis* and [a link](https://example.com)", true],
    ["nested **strong with *emphasis* inside** and an image ![alt](x.png)", true],
    ["a snake_case name, 5 * 3 and a trailing star b*", true],
    ["escaped \\* and \\` and \\[ marks", true],
    ["a lone $5", true],
    ["an *open emphasis", false],
    ["an open __strong", false],
    ["an open `code span", false],
    ["a [link text", false],
    ["an ![image alt", false],
    ["maths $$x", false],
    ["**strong holding a `tick**", false],
    ["an ![alt with a `tick](x.png)", false],
  ])("%s: %s", (piece, closed) => {
    expect(closedPiece(piece)).toBe(closed);
  });
});

describe("ParagraphPieces", () => {
  const stream = (text: string, step = 23) => {
    const pieces = new ParagraphPieces();
    let blocks: string[] = [];
    for (let end = step; end < text.length + step; end += step) {
      const shown = text.slice(0, end);
      blocks = pieces.blocks(shown);
      expect(blocks.join(" ")).toBe(shown);
      expect(blocks.slice(1).every((block) => /^\p{L}/u.test(block))).toBe(true);
    }
    return blocks;
  };

  it("cuts a long paragraph into pieces no longer than the rest may grow, each starting a word", () => {
    const text = Array.from({ length: 600 }, (_, index) => `k${String(index).padStart(5, "0")} `).join("");
    const blocks = stream(text, 7);
    expect(blocks.length).toBeGreaterThan(text.length / (PIECE_CHARS + 8));
    expect(Math.max(...blocks.map((block) => block.length))).toBeLessThanOrEqual(PIECE_CHARS + 7);
  });

  it("cuts nowhere inside something still open, and after it once it closes", () => {
    const open = `Start **${"bold words ".repeat(80)}`;
    const blocks = stream(open);
    expect(blocks).toHaveLength(1);
    const closed = stream(`${open}end** then ${"more words ".repeat(80)}`);
    expect(closed[0]!.endsWith("end**")).toBe(true);
    expect(closed.length).toBeGreaterThan(2);
  });

  it("starts over when the paragraph is not a continuation of what was cut", () => {
    const pieces = new ParagraphPieces();
    const long = "word ".repeat(100);
    expect(pieces.blocks(long).length).toBe(2);
    expect(pieces.blocks("Other words")).toEqual(["Other words"]);
  });

  it.each([
    ["One line of prose.\n\n", true],
    ["Ünïcode first", true],
    ["- a list item", false],
    ["2024. A year", false],
    ["Two\nlines", false],
    ["Some <b>markup</b>", false],
  ])("pieceable(%j) is %s", (block, expected) => {
    expect(pieceable(block)).toBe(expected);
  });
});
