import { describe, expect, it } from "vitest";

import { lastBlockBoundary, normalizeAgentText, prepareAgentMarkdown } from "./agent-text.ts";

const finished = { streaming: false } as const;

describe("normalizeAgentText", () => {
  it.each([
    ["inline maths", "Energy \\(E = mc^2\\) here", "Energy $$E = mc^2$$ here"],
    ["display maths", "See\n\\[ a^2 + b^2 \\]\nok", "See\n\n\n$$\na^2 + b^2\n$$\n\n\nok"],
    ["inline maths across one line break", "a \\(x\ny\\) b", "a $$x\ny$$ b"],
    ["inline maths across a blank line stays", "a \\(x\n\ny\\) b", "a \\(x\n\ny\\) b"],
    ["inline code stays literal", "`\\(x\\)` and \\(y\\)", "`\\(x\\)` and $$y$$"],
    ["double-backtick code", "``a ` \\(x\\)`` \\(y\\)", "``a ` \\(x\\)`` $$y$$"],
    ["an unclosed backtick is text", "`open \\(x\\)", "`open $$x$$"],
    ["raw HTML is left to the renderer's tree step", 'x <img src="a" onerror="b"/> <b>y</b> &lt;', 'x <img src="a" onerror="b"/> <b>y</b> &lt;'],
    ["comparisons stay", "a < b and 1<2", "a < b and 1<2"],
    ["a tag in inline code stays", "use `<div>` here", "use `<div>` here"],
    ["a closed fence stays", "```html\n<b>\\(x\\)</b>\n```\n\\(y\\)", "```html\n<b>\\(x\\)</b>\n```\n$$y$$"],
    ["an open fence stays", "text\n~~~\n<b> \\(x\\)", "text\n~~~\n<b> \\(x\\)"],
    ["a fence closed only by a longer run", "````\n```\n\\(x\\)\n````\n\\(y\\)", "````\n```\n\\(x\\)\n````\n$$y$$"],
    ["a fence indented four spaces is no fence", "    ```\n\\(y\\)", "    ```\n$$y$$"],
  ])("%s", (_, text, expected) => expect(normalizeAgentText(text, finished)).toBe(expected));

  it.each([
    ["a complete plan while streaming", true, "Plan:<proposed_plan>\n1. a\n</proposed_plan>\nAfter", "Plan:\n\n1. a\n\nAfter"],
    ["an open plan while streaming", true, "Plan:\n<proposed_plan>\n1. <b>a</b>", "Plan:\n_Drafting the plan…_"],
    ["an open plan once finished is closed", false, "Plan:<PROPOSED_PLAN>\n1. a", "Plan:\n\n1. a"],
    ["plan tags inside a finished plan's code stay code", false, "<proposed_plan>\n```\n<b>\n```\n</proposed_plan>", "```\n<b>\n```"],
  ])("%s", (_, streaming, text, expected) => expect(normalizeAgentText(text, { streaming })).toBe(expected));
});

describe("lastBlockBoundary", () => {
  it.each([
    ["no blank line", "one\ntwo", 0],
    ["after the last blank line", "a\n\nb\n\nc", 6],
    ["a blank line with spaces", "a\n  \nb", 5],
    ["blank lines inside a fence do not count", "a\n\n```\nx\n\ny", 3],
    ["blank lines inside a tilde fence do not count", "a\n\n~~~~\n\n~~~\n\nz", 3],
    ["a closed fence ends the wait", "```\nx\n\n```\n\nz", 12],
    ["blank lines inside maths do not count", "a\n\n$$\nx\n\ny", 3],
    ["closed maths counts again", "$$\nx\n$$\n\ny", 9],
    ["an escaped $$ does not open maths", "\\$$ money\n\ny", 11],
    ["a fence indented four spaces is no fence", "    ```\n\nb", 9],
  ])("%s", (_, text, boundary) => expect(lastBlockBoundary(text)).toBe(boundary));

  it("repairs only the tail", () => {
    const stable = "Some **bold\n\n";
    expect(prepareAgentMarkdown(`${stable}and *open`, { streaming: true })).toBe(`${stable}and *open*`);
  });

  it("keeps an unfinished tag at the tail as it was written", () => {
    expect(prepareAgentMarkdown('Use <Route path="/" element={<Home', { streaming: true })).toBe('Use <Route path="/" element={<Home');
  });

  it("leaves reasoning to the renderer's own repair", () => {
    expect(prepareAgentMarkdown("and *open", { streaming: true, reasoning: true })).toBe("and *open");
  });
});
