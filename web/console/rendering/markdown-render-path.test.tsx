// @vitest-environment jsdom
// The view draws each block with option-less plugins, its own block split and cached maths: what it
// draws must match the renderer drawing the same blocks with its stock plugins.
import { createMathPlugin } from "@streamdown/math";
import { cleanup, render } from "@testing-library/react";
import katex from "katex";
import { defaultRehypePlugins, defaultRemarkPlugins, parseMarkdownIntoBlocks, Streamdown, type StreamdownProps } from "streamdown";
import { afterEach, describe, expect, it, vi } from "vitest";

import { remarkHtmlAsText } from "./html-as-text.ts";
import type { LinkOpener } from "./link-opener.ts";
import { MarkdownStream } from "./markdown-stream.ts";
import { MARKDOWN_PLUGINS, MarkdownView, markdownComponents, rendererProps } from "./MarkdownView.tsx";
import { cachedKatex } from "./math-plugin.ts";

afterEach(cleanup);

const opener: LinkOpener = { handlesClicks: false, open: async () => {} };
type Pluggable = NonNullable<StreamdownProps["rehypePlugins"]>[number];

// The stock form: the sanitizer with its schema as options, the library's maths, the renderer's
// own remark plugins and block split; raw HTML is made text first, so there is no raw pass.
const stockRehype = Object.entries(defaultRehypePlugins).flatMap(([name, plugin]): Pluggable[] => {
  if (name === "harden" || name === "raw") return [];
  if (name !== "sanitize") return [plugin];
  const [sanitize, schema] = plugin as [Pluggable, { protocols?: Record<string, unknown> }];
  return [[sanitize, { ...schema, protocols: { ...schema.protocols, href: undefined, src: undefined } }] as Pluggable];
});
const stockProps: Omit<StreamdownProps, "children"> = {
  ...rendererProps(markdownComponents(opener), false, false),
  plugins: { ...MARKDOWN_PLUGINS, math: createMathPlugin({ singleDollarTextMath: false, errorColor: "var(--muted-foreground)" }) },
  rehypePlugins: stockRehype,
  remarkPlugins: [remarkHtmlAsText, ...Object.values(defaultRemarkPlugins)] as Pluggable[],
};

function stockBlocks(text: string): string {
  const parts = new MarkdownStream().update(text, { streaming: false });
  if (!parts) throw new Error("read whole");
  return [...parts.settled, parts.tail]
    .flatMap((segment) => parseMarkdownIntoBlocks(segment))
    .map((block) => {
      const { container, unmount } = render(<Streamdown {...stockProps}>{block}</Streamdown>);
      const html = container.innerHTML;
      unmount();
      return html;
    })
    .join("");
}

const REPLIES: [string, string][] = [
  ["prose", "# Title\n\nSome *emphasis*, **strong**, ~~struck~~ and `a -> b`, a\\\nbreak.\n\n## Next\nText right under.\n\n---\n\nEnd."],
  ["links", "See [docs](https://example.com/a?b=1&c=2 \"t\"), https://example.com/auto, [run](/workspace/runs/r1/a.ts), [top](#top) with id=top, ![alt](https://example.com/i.png)."],
  ["lists and quotes", "- [x] done\n- [ ] open\n  1. nested\n  2. more\n\n> quoted\n>\n> more\n\n1. one\n2. two\n\nAfter."],
  ["a table", "| a | b |\n|:--|--:|\n| 1 | `x \\| y` |\n| a cell much longer than forty characters in all | 2 |\n\nAfter."],
  ["code", "```ts\nconst a = 1;\n\nconst b = 2;\n```\n\n```\nno language\n```\n\n    indented code\n\nAfter."],
  ["maths", "Inline \\(x^2\\) twice \\(x^2\\) and \\(\\frac{a}{b}\\), bad \\(\\frac{\\)\n\n\\[\n  \\int_0^1 x\\,dx\n\\]\n\n```math\ny = 2\n```\n\n$$\nx^2\n$$"],
  ["raw HTML as text", "Hello <img src=x onerror=\"alert(1)\"> and <b>bold</b>\n\n<div>\nblock\n</div>\n\n&lt;i&gt; entity"],
];

describe("MarkdownView's render path", () => {
  it.each(REPLIES)("draws %s as the renderer's stock plugins do", (_, text) => {
    const { container } = render(<MarkdownView text={text} linkOpener={opener} />);
    expect(container.querySelector("[data-slot=markdown-view] > div")!.innerHTML).toBe(stockBlocks(text));
  });

  it("draws a footnoted reply, read whole, as the stock plugins do", () => {
    const text = "Claim[^1] and more[^note].\n\n- item\n\n[^1]: First.\n[^note]: Second with \\(y\\).";
    const { container } = render(<MarkdownView text={text} linkOpener={opener} />);
    const stock = render(<Streamdown {...stockProps}>{text.replace(/\\\((.*?)\\\)/g, "$$$$$1$$$$")}</Streamdown>).container;
    expect(container.querySelector("[data-slot=markdown-view]")!.innerHTML).toBe(stock.innerHTML);
    expect(container.querySelector("section[data-footnotes]")).not.toBeNull();
  });

  it("leaves a formula drawn while animating unchanged for later draws", () => {
    const text = "Step one with \\(x_1^2\\) inside a sentence that goes on.";
    const animated = render(<MarkdownView text={text} streaming linkOpener={opener} />).container;
    expect(animated.querySelector(".katex[data-sd-animate], .katex [data-sd-animate]")).not.toBeNull();
    cleanup();
    const { container } = render(<MarkdownView text={text} linkOpener={opener} />);
    expect(container.querySelector("[data-sd-animate]")).toBeNull();
    expect(container.querySelector("[data-slot=markdown-view] > div")!.innerHTML).toBe(stockBlocks(text));
  });
});

describe("cachedKatex", () => {
  type Node = { type: string; tagName?: string; value?: string; properties?: Record<string, unknown>; children?: Node[] };
  const formula = (value: string): Node => ({ type: "element", tagName: "code", properties: { className: ["language-math", "math-inline"] }, children: [{ type: "text", value }] });
  const tree = (...formulas: Node[]) => ({ type: "root", children: [{ type: "element", tagName: "p", properties: {}, children: formulas }] });
  const typeset = () => {
    const calls: string[] = [];
    const transform = (root: { children: Node[] }) => {
      const holder = root.children[0]!;
      const scope = holder.children![0]!;
      calls.push(scope.children![0]!.value!);
      holder.children = [{ type: "element", tagName: "span", properties: { className: ["katex"] }, children: [{ type: "text", value: `[${scope.children![0]!.value}]` }] }];
    };
    return { calls, transform };
  };

  it("typesets each formula once, and hands out copies later plugins may rewrite", () => {
    const { calls, transform } = typeset();
    const cached = cachedKatex(transform as never);
    const first = tree(formula("a"), formula("a"));
    cached(first as never, undefined);
    const drawn = first.children[0]!.children;
    expect(drawn.map((node) => node.children![0]!.value)).toEqual(["[a]", "[a]"]);
    expect(drawn[0]).not.toBe(drawn[1]);
    drawn[0]!.children![0]!.value = "rewritten";
    const second = tree(formula("a"));
    cached(second as never, undefined);
    expect(second.children[0]!.children[0]!.children![0]!.value).toBe("[a]");
    expect(calls).toEqual(["a"]);
  });

  it("keeps a bounded number of formulas, dropping the least recently drawn", () => {
    const { calls, transform } = typeset();
    const cached = cachedKatex(transform as never, 2);
    for (const value of ["a", "b", "a", "c", "a", "b"]) cached(tree(formula(value)) as never, undefined);
    expect(calls).toEqual(["a", "b", "c", "b"]);
  });

  it("typesets a streamed paragraph's formula once across its updates", () => {
    const spy = vi.spyOn(katex, "renderToString");
    const text = "The agent explains \\(z_9^3\\) and then goes on with a few more words.";
    const { rerender } = render(<MarkdownView text={text.slice(0, 30)} streaming linkOpener={opener} />);
    for (let end = 35; end <= text.length; end += 5) rerender(<MarkdownView text={text.slice(0, end)} streaming linkOpener={opener} />);
    expect(spy.mock.calls.map((call) => call[0])).toEqual(["z_9^3"]);
    spy.mockRestore();
  });
});
