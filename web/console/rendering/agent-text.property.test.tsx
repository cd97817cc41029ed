// Every character an agent writes reaches the screen: replies mixing prose with JSX, HTML of any
// shape, comments, declarations, CDATA, generics, comparisons, code spans and fences, drawn whole
// and streamed, show every character that is not markdown of their own, in order, and never draw
// an element the renderer does not make itself.
import { act, cleanup, render } from "@testing-library/react";
import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";

import type { LinkOpener } from "./link-opener.ts";
import { MarkdownView } from "./MarkdownView.tsx";

afterEach(cleanup);

const opener: LinkOpener = { handlesClicks: false, open: async () => {} };

// What markdown itself may take away: emphasis, code span and fence marks, link and image brackets
// (the tail repair completes an unclosed one as a link).
const MARKDOWN_MARKS = /[\s`*_~[\]]/u;

// The elements the renderer draws, for markdown and code blocks alike.
const RENDERER_ELEMENTS = new Set(["div", "p", "span", "strong", "em", "br", "code", "pre", "button", "svg", "path"]);

const word = fc.stringMatching(/^[a-z]{1,7}$/);
// Attribute values with any character a tag may hold, a line break always followed by a word,
// so no line of the reply can start a list, quote or heading.
const attributeText = fc
  .array(fc.oneof(word, fc.constantFrom("<", ">", "/>", "{", "}", "'", '"', "=", "</b>", "<b>", " ", "\nnext", "x<y", "a>b")), { maxLength: 6 })
  .map((parts) => parts.join(""));
const tagName = fc.constantFrom("Route", "Home", "a", "b", "iframe", "script", "pre", "style", "textarea", "img", "details", "my-el", "Foo.Bar");
const quoted = attributeText.map((value) => `"${value.replaceAll('"', "'")}"`);
const singleQuoted = attributeText.map((value) => `'${value.replaceAll("'", '"')}'`);
const braced = attributeText.map((value) => `{${value}}`);
const attribute = fc.tuple(word, fc.oneof(quoted, singleQuoted, braced, word)).map(([name, value]) => ` ${name}=${value}`);
const attributes = fc.array(attribute, { maxLength: 3 }).map((list) => list.join(""));

const fragment = fc.oneof(
  { weight: 4, arbitrary: word },
  { weight: 1, arbitrary: word.map((text) => `**${text}**`) },
  { weight: 1, arbitrary: word.map((text) => `*${text}*`) },
  fc.tuple(tagName, attributes).map(([name, attrs]) => `<${name}${attrs}>`),
  fc.tuple(tagName, attributes).map(([name, attrs]) => `<${name}${attrs} />`),
  tagName.map((name) => `</${name}>`),
  fc.tuple(tagName, attributes).map(([name, attrs]) => `<${name}${attrs}`),
  fc.tuple(word, attributes, word).map(([name, attrs, inner]) => `<Route element={<${name}${attrs} />}>${inner}</Route>`),
  attributeText.map((text) => `<!-- ${text.replaceAll("-->", "")} -->`),
  attributeText.map((text) => `<!-- ${text}`),
  fc.constantFrom("<!DOCTYPE html>", "<!doctype svg>", "<![CDATA[ a<b ]]>", "<![CDATA[ open", "<?php echo 1 ?>"),
  fc.constantFrom("Map<string, Array<number>>", "Promise<void>", "a<b && c>d", "x < y", "1<2", "i<n;", "<>", "< b >"),
  fc.tuple(word, attributeText).map(([name, text]) => `\`<${name}>${text.replaceAll("`", "").replaceAll("\n", " ")}</${name}>\``),
);

const line = fc.array(fragment, { minLength: 1, maxLength: 6 }).map((parts) => parts.join(" "));
const fence = fc
  .tuple(fc.constantFrom("", "tsx", "html"), fc.array(fc.oneof(line, fc.constant("<App />")), { minLength: 1, maxLength: 3 }))
  .map(([language, lines]) => ({ fence: true, text: `\`\`\`${language}\n${lines.join("\n")}\n\`\`\`` }));
const paragraph = fc.array(line, { minLength: 1, maxLength: 3 }).map((lines) => ({ fence: false, text: lines.join("\n") }));
const reply = fc.array(fc.oneof({ weight: 4, arbitrary: paragraph }, { weight: 1, arbitrary: fence }), { minLength: 1, maxLength: 5 });

/** The characters the reader must see, in order: all but markdown's own marks and fence lines. */
function visibleCharacters(blocks: readonly { fence: boolean; text: string }[]): string {
  return blocks
    .map((block) => (block.fence ? block.text.split("\n").slice(1, -1).join("\n") : block.text))
    .join("")
    .replaceAll("![", "[")
    .split("")
    .filter((char) => !MARKDOWN_MARKS.test(char))
    .join("");
}

function missingFrom(shown: string, expected: string): string | null {
  let at = 0;
  for (const char of shown) {
    if (char === expected[at]) at += 1;
    if (at === expected.length) return null;
  }
  return at === expected.length ? null : expected.slice(at);
}

function check(view: HTMLElement, expected: string): void {
  expect(missingFrom(view.textContent ?? "", expected)).toBeNull();
  const foreign = [...view.querySelectorAll("*")].map((element) => element.tagName.toLowerCase()).filter((name) => !RENDERER_ELEMENTS.has(name));
  expect(foreign).toEqual([]);
}

const joined = (blocks: readonly { text: string }[]) => blocks.map((block) => block.text).join("\n\n");

describe("the agent-text path", () => {
  it("shows every character of a finished reply that is not markdown, drawing no element of its own", () => {
    fc.assert(
      fc.property(reply, (blocks) => {
        const { container } = render(<MarkdownView text={joined(blocks)} linkOpener={opener} />);
        try {
          check(container, visibleCharacters(blocks));
        } finally {
          cleanup();
        }
      }),
      { numRuns: 60 },
    );
  });

  it("shows them while a reply streams in chunks and once it has ended", () => {
    fc.assert(
      fc.property(reply, fc.array(fc.integer({ min: 1, max: 40 }), { minLength: 1, maxLength: 12 }), (blocks, chunks) => {
        const text = joined(blocks);
        const { container, rerender } = render(<MarkdownView text="" streaming linkOpener={opener} />);
        try {
          let end = 0;
          for (const size of chunks) {
            end = Math.min(text.length, end + size);
            act(() => rerender(<MarkdownView text={text.slice(0, end)} streaming linkOpener={opener} />));
          }
          act(() => rerender(<MarkdownView text={text} streaming linkOpener={opener} />));
          check(container, visibleCharacters(blocks));
          act(() => rerender(<MarkdownView text={text} linkOpener={opener} />));
          check(container, visibleCharacters(blocks));
        } finally {
          cleanup();
        }
      }),
      { numRuns: 25 },
    );
  });
});

describe("replies that used to lose words", () => {
  // A formula reads as its source, so the text can be compared whole.
  const shownParagraphs = (view: HTMLElement) =>
    [...view.querySelectorAll("p, [data-slot=markdown-paragraph]")].map((paragraph) => {
      const copy = paragraph.cloneNode(true) as HTMLElement;
      for (const formula of copy.querySelectorAll(".katex")) formula.replaceWith(`[${formula.querySelector("annotation")?.textContent ?? "?"}]`);
      return copy.textContent;
    });

  it.each([
    ["JSX with an element in an attribute", 'Use <Route path="/" element={<Home />} /> in App.tsx', ['Use <Route path="/" element={<Home />} /> in App.tsx']],
    ["a tag whose attribute holds a <", 'Then <a title="x<y">t</a> and more words.', ['Then <a title="x<y">t</a> and more words.']],
    [
      "a block tag whose attribute holds tags, before a paragraph with maths",
      '<iframe srcdoc="<b>x</b>"></iframe> tail text\n\nThe next paragraph with \\(x^2\\) in it.',
      ['<iframe srcdoc="<b>x</b>"></iframe> tail text', "The next paragraph with [x^2] in it."],
    ],
  ])("%s", (_, text, paragraphs) => {
    for (const streaming of [false, true]) {
      const { container } = render(<MarkdownView text={text} streaming={streaming} linkOpener={opener} />);
      expect(shownParagraphs(container)).toEqual(paragraphs);
      expect(container.querySelector("a, b, iframe, route, home")).toBeNull();
      cleanup();
    }
  });
});
