// @vitest-environment jsdom
// Blocks without "<" skip the renderer's HTML pass: they must come out as they would through it.
import { createMathPlugin } from "@streamdown/math";
import { cleanup, render } from "@testing-library/react";
import { Streamdown } from "streamdown";
import { afterEach, describe, expect, it } from "vitest";

import { markdownComponents, PLAIN_REHYPE_PLUGINS, REHYPE_PLUGINS, rendererProps } from "./MarkdownView.tsx";
import { pageLinkOpener } from "./link-opener.ts";

afterEach(cleanup);

const CASES: [string, string][] = [
  ["prose", "# Title\n\nSome *emphasis*, **strong**, ~~struck~~ and `a -> b` with a\\\nbreak and a hard  \nbreak."],
  ["links and entities", "See [docs](https://example.com/a?b=1&c=2 \"t\"), https://example.com/auto, a@b.example and &lt;b&gt; &amp; &copy; &#60;i&#62;"],
  ["lists, quotes and tasks", "- [x] done\n- [ ] open\n  1. nested\n  2. more\n\n> quoted > text\n>\n> more"],
  ["a table", "| a | b > c |\n|:--|--:|\n| 1 | `x | y` |\n| 2 | \\| |"],
  ["code and maths", "```ts\nif (a > b && c) return;\n```\n\n$$\nx > y_1^2\n$$\n\n    indented > code"],
  ["an image and a bare link", "![alt text](https://example.com/i.png) and [empty]() and www.example.com/path"],
];

it.each(CASES)("draws %s without the HTML pass as with it", (_, markdown) => {
  expect(markdown).not.toContain("<");
  const draw = (rehypePlugins: typeof REHYPE_PLUGINS) =>
    render(
      <Streamdown mode="static" skipHtml plugins={{ math: createMathPlugin({ singleDollarTextMath: false }) }} rehypePlugins={rehypePlugins}>
        {markdown}
      </Streamdown>,
    ).container.innerHTML;
  expect(PLAIN_REHYPE_PLUGINS.length).toBe(REHYPE_PLUGINS.length - 1);
  expect(draw(PLAIN_REHYPE_PLUGINS)).toBe(draw(REHYPE_PLUGINS));
});

// The plain renderer also leaves out skipping HTML and the URL pass, each a walk over the tree.
describe.each([
  ["finished", false],
  ["streaming", true],
])("the plain renderer, %s", (_, animating) => {
  const components = markdownComponents(pageLinkOpener());
  const plain = rendererProps(components, false, animating, true);
  it.each(CASES)("draws %s as with both passes", (_, markdown) => {
    expect(markdown).not.toContain("<");
    // A word's fade-in delay comes from the clock: two draws differ by a millisecond when slow.
    const draw = (props: typeof plain) => render(<Streamdown {...props}>{markdown}</Streamdown>).container.innerHTML.replace(/--sd-delay: [\d.]+ms;/g, "");
    const walked = draw({ ...plain, skipHtml: true, urlTransform: (url) => url });
    cleanup();
    expect(plain.skipHtml).toBeUndefined();
    expect(draw(plain)).toBe(walked);
  });
});
