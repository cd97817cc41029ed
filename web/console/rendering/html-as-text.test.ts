import type { Nodes, Root } from "mdast";
import { fromMarkdown } from "mdast-util-from-markdown";
import { describe, expect, it } from "vitest";

import { remarkHtmlAsText } from "./html-as-text.ts";

/** The tree as nested [type, value or children], positions left out. */
function shape(node: Nodes): unknown {
  if ("children" in node) return [node.type, ...node.children.map(shape)];
  return "value" in node ? [node.type, node.value] : [node.type];
}

const rewritten = (markdown: string) => {
  const tree: Root = fromMarkdown(markdown);
  remarkHtmlAsText()(tree);
  return tree;
};

describe("remarkHtmlAsText", () => {
  it.each([
    ["inline tags joined to the text around them", 'Use <Route element={<Home />} /> now', ["root", ["paragraph", ["text", 'Use <Route element={<Home />} /> now']]]],
    ["a tag inside emphasis", "*a <b>x</b>*", ["root", ["paragraph", ["emphasis", ["text", "a <b>x</b>"]]]]],
    ["a block of HTML as a paragraph", "<div>\n*x*\n</div>\n\nafter", ["root", ["paragraph", ["text", "<div>\n*x*\n</div>"]], ["paragraph", ["text", "after"]]]],
    ["a comment in a quote", "> <!-- c -->", ["root", ["blockquote", ["paragraph", ["text", "<!-- c -->"]]]]],
    ["a block in a list item", "- <details>\n- b", ["root", ["list", ["listItem", ["paragraph", ["text", "<details>"]]], ["listItem", ["paragraph", ["text", "b"]]]]]],
    ["a tag in a heading", "# <h1>T</h1>", ["root", ["heading", ["text", "<h1>T</h1>"]]]],
    ["code keeps its own text", "`<b>` and\n\n    <i>", ["root", ["paragraph", ["inlineCode", "<b>"], ["text", " and"]], ["code", "<i>"]]],
  ])("%s", (_, markdown, expected) => {
    expect(shape(rewritten(markdown))).toEqual(expected);
  });

  it("keeps the source span of text it joins", () => {
    const markdown = "a <b>x</b> c";
    const text = (rewritten(markdown).children[0] as { children: Nodes[] }).children[0]!;
    expect(markdown.slice(text.position!.start.offset, text.position!.end.offset)).toBe(markdown);
  });
});
