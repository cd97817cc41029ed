// @vitest-environment jsdom
// Raw HTML is text before rehype, so the view's renderer leaves out the raw pass, skipping HTML and
// the URL pass, each a walk over the tree: what it draws must be what those passes would draw.
import { createMathPlugin } from "@streamdown/math";
import { cleanup, render } from "@testing-library/react";
import { defaultRehypePlugins, Streamdown } from "streamdown";
import { afterEach, describe, expect, it } from "vitest";

import { markdownComponents, REHYPE_PLUGINS, REMARK_PLUGINS, rendererProps } from "./MarkdownView.tsx";
import { pageLinkOpener } from "./link-opener.ts";

afterEach(cleanup);

const CASES: [string, string][] = [
  ["prose", "# Title\n\nSome *emphasis*, **strong**, ~~struck~~ and `a -> b` with a\\\nbreak and a hard  \nbreak."],
  ["links and entities", "See [docs](https://example.com/a?b=1&c=2 \"t\"), https://example.com/auto, a@b.example and &lt;b&gt; &amp; &copy; &#60;i&#62;"],
  ["lists, quotes and tasks", "- [x] done\n- [ ] open\n  1. nested\n  2. more\n\n> quoted > text\n>\n> more"],
  ["a table", "| a | b > c |\n|:--|--:|\n| 1 | `x | y` |\n| 2 | \\| |"],
  ["code and maths", "```ts\nif (a > b && c) return;\n```\n\n$$\nx > y_1^2\n$$\n\n    indented > code"],
  ["an image and a bare link", "![alt text](https://example.com/i.png) and [empty]() and www.example.com/path"],
  ["raw HTML", 'Use <Route path="/" element={<Home />} /> and <a href="javascript:x">t</a>\n\n<div>\n*block*\n</div>\n\n<!-- note --> <br>'],
];

it.each(CASES)("draws %s without the raw pass as with it", (_, markdown) => {
  const draw = (rehypePlugins: typeof REHYPE_PLUGINS) =>
    render(
      <Streamdown mode="static" plugins={{ math: createMathPlugin({ singleDollarTextMath: false }) }} remarkPlugins={REMARK_PLUGINS} rehypePlugins={rehypePlugins}>
        {markdown}
      </Streamdown>,
    ).container.innerHTML;
  expect(REHYPE_PLUGINS).not.toContain(defaultRehypePlugins.raw);
  expect(draw(REHYPE_PLUGINS)).toBe(draw([defaultRehypePlugins.raw!, ...REHYPE_PLUGINS]));
});

// Nor does it skip HTML or pass URLs through a transform.
describe.each([
  ["finished", false],
  ["streaming", true],
])("the view's renderer, %s", (_, animating) => {
  const components = markdownComponents(pageLinkOpener());
  const props = rendererProps(components, false, animating);
  it.each(CASES)("draws %s as with both passes", (_, markdown) => {
    // A word's fade-in delay comes from the clock: two draws differ by a millisecond when slow.
    const draw = (drawn: typeof props) => render(<Streamdown {...drawn}>{markdown}</Streamdown>).container.innerHTML.replace(/--sd-delay: [\d.]+ms;/g, "");
    const walked = draw({ ...props, skipHtml: true, urlTransform: (url) => url });
    cleanup();
    expect(props.skipHtml).toBeUndefined();
    expect(draw(props)).toBe(walked);
  });
});
