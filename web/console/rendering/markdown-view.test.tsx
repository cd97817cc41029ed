// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { LinkOpener } from "./link-opener.ts";
import { MarkdownView } from "./MarkdownView.tsx";

const PARAGRAPH = "p, [data-slot=markdown-paragraph]";
const browser: LinkOpener = { handlesClicks: false, open: async () => {} };
const view = (text: string, options: { streaming?: boolean; opener?: LinkOpener } = {}) =>
  render(<MarkdownView text={text} streaming={options.streaming ?? false} linkOpener={options.opener ?? browser} />);

describe("MarkdownView", () => {
  afterEach(cleanup);

  it("opens kept links in a new tab without opener or referrer", () => {
    const { container } = view("See [the docs](https://example.com/docs).");
    const link = container.querySelector("a")!;
    expect(link.textContent).toBe("the docs (opens in a new tab)");
    expect(link.getAttribute("href")).toBe("https://example.com/docs");
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it.each([
    ["[run file](/workspace/runs/r1/src/a.ts)", "run file", "/workspace/runs/r1/src/a.ts"],
    ["[bad](javascript:alert(1))", "bad", "javascript:alert(1)"],
    ["![diagram](//evil.example/x.png)", "diagram", "//evil.example/x.png"],
  ])("shows %s as plain text with the target as tooltip", (text, label, target) => {
    const { container } = view(text);
    expect(screen.queryByRole("link")).toBeNull();
    const plain = container.querySelector("[data-slot=markdown-link-text]");
    expect(plain?.textContent).toBe(label);
    expect(plain?.getAttribute("title")).toBe(target);
  });

  it("renders an image as a link labelled with its alt text", () => {
    const { container } = view("![](https://example.com/a.png)");
    expect(container.querySelector("a")?.textContent).toBe("image (opens in a new tab)");
  });

  it("hands clicks to the shell's opener when it takes them", async () => {
    const open = vi.fn(async () => {});
    view("[site](https://example.com)", { opener: { handlesClicks: true, open } });
    screen.getByRole("link").click();
    expect(open).toHaveBeenCalledWith("https://example.com");
  });

  it("shows raw HTML as text", () => {
    const { container } = view('Hello <img src=x onerror="alert(1)"> <b>bold</b>');
    expect(container.querySelector("img, b")).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(container.textContent).toContain("<b>bold</b>");
  });

  it.each([
    ["a lone closing tag", "before </b> after", "before </b> after"],
    ["a comment", "note <!-- hidden --> done", "note <!-- hidden --> done"],
    ["a processing instruction", "x <?php echo 1; ?> y", "x <?php echo 1; ?> y"],
    ["a declaration", "<!DOCTYPE html>\n\ntext", "<!DOCTYPE html>text"],
    ["a CDATA section", "a <![CDATA[ raw ]]> b", "a <![CDATA[ raw ]]> b"],
    ["a block of HTML", "<div>\n<b>x</b>\n</div>", "<div>\n<b>x</b>\n</div>"],
    ["entities", "fish &amp; chips &lt;b&gt;", "fish & chips <b>"],
  ])("shows what the parser reads as HTML as the text it was written as: %s", (_, text, shown) => {
    const { container } = view(text);
    expect(container.querySelector("[data-slot=markdown-view]")!.textContent).toBe(shown);
    expect(container.querySelector("b, script")).toBeNull();
  });

  it.each([
    ["a reply", false],
    ["its reasoning", true],
  ])("shows an unfinished tag as it streams in %s", (_, reasoning) => {
    const { container } = render(<MarkdownView text={'Mount it with <Route path="/" element={<Home'} streaming reasoning={reasoning} linkOpener={browser} />);
    expect(container.textContent).toBe('Mount it with <Route path="/" element={<Home');
  });

  it("puts tables in a scrollable region and widens long cells", () => {
    const long = "x".repeat(41);
    const { container } = view(`| a | b |\n|---|---|\n| short | ${long} |`);
    expect(screen.getByRole("region", { name: "Table" }).getAttribute("tabindex")).toBe("0");
    const cells = [...container.querySelectorAll("td")];
    expect(cells.map((cell) => cell.className.includes("min-w-64"))).toEqual([false, true]);
  });

  it("renders backslash maths with KaTeX, and leaves it literal in inline code", async () => {
    const { container } = view("Inline \\(a^2\\) and `\\(b\\)`");
    await waitFor(() => expect(container.querySelector(".katex")).toBeTruthy());
    expect(container.querySelector("code")?.textContent).toBe("\\(b\\)");
  });

  it("shows a one-word diagram and an open fence as code", () => {
    const { container, rerender } = view("```mermaid\ngraph\n```");
    expect(container.querySelector("[data-slot=markdown-code]")?.textContent).toContain("graph");
    expect(container.querySelector("[data-slot=figure-preparing]")).toBeNull();
    rerender(<MarkdownView text={"```mermaid\ngraph TD\n  A-->B"} streaming linkOpener={browser} />);
    expect(container.querySelector("[data-slot=figure-preparing], [data-slot=diagram-frame]")).toBeNull();
    expect(container.querySelector("[data-slot=markdown-code]")?.textContent).toContain("A-->B");
  });

  it("shows a rejected chart as its code only", () => {
    const spec = JSON.stringify({ data: { sequence: { start: 0, stop: 100_000, step: 1 } }, mark: "point" });
    const { container } = view("```vega-lite\n" + spec + "\n```");
    expect(container.querySelector("[data-slot=figure-preparing], [data-slot=diagram-frame]")).toBeNull();
    expect(container.querySelector("[data-slot=markdown-code]")?.textContent).toContain("100000");
  });

  it("shows a scene of only images as its code only", () => {
    const { container } = view('```excalidraw\n[{"type":"image"}]\n```');
    expect(container.querySelector("[data-slot=figure-preparing], [data-slot=diagram-frame]")).toBeNull();
  });

  it("draws a chart into a figure", async () => {
    const spec = JSON.stringify({ data: { values: [{ a: 1, b: 2 }] }, mark: "point", encoding: { x: { field: "a", type: "quantitative" } } });
    view("```vega-lite\n" + spec + "\n```");
    const figure = await screen.findByRole("img", { name: "Chart" }, { timeout: 10_000 });
    const host = figure.querySelector("[data-slot=svg-host]");
    expect(host?.shadowRoot?.querySelector("svg")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download chart as SVG" })).toBeTruthy();
  });

  it("shows a chart of external data as its code once the load is refused", async () => {
    const spec = JSON.stringify({ data: { url: "https://example.com/data.json" }, mark: "bar", encoding: { x: { field: "a", type: "nominal" } } });
    const { container } = view("```vega-lite\n" + spec + "\n```");
    await waitFor(() => expect(container.querySelector("[data-slot=figure-preparing]")).toBeNull(), { timeout: 10_000 });
    expect(container.querySelector("[data-slot=diagram-frame], figure")).toBeNull();
    expect(container.querySelector("[data-slot=markdown-code]")?.textContent).toContain("example.com/data.json");
  });

  it("draws a streamed reply like the finished one, keeping settled blocks as they were drawn", () => {
    const reply = "# Title\n\nFirst *point* with `code`.\n\n- a\n\n- b\n\nAfter the list.\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\nThe end.";
    const { container, rerender } = view(reply.slice(0, 20), { streaming: true });
    const heading = container.querySelector("h1");
    for (let end = 40; end < reply.length; end += 20) {
      rerender(<MarkdownView text={reply.slice(0, end)} streaming linkOpener={browser} />);
    }
    rerender(<MarkdownView text={reply} linkOpener={browser} />);
    expect(container.querySelector("h1")).toBe(heading);
    const streamed = container.querySelector("[data-slot=markdown-view]")!.textContent;
    // A loose list stays one list.
    expect(container.querySelectorAll("ul > li")).toHaveLength(2);
    cleanup();
    const { container: finished } = view(reply);
    expect(streamed).toBe(finished.querySelector("[data-slot=markdown-view]")!.textContent);
  });

  it("keeps every settled block's DOM through a long streamed reply, and draws it like the finished one", () => {
    // Enough blocks to fill several groups of the view's block list.
    const reply = Array.from({ length: 90 }, (_, index) => (index % 9 === 4 ? `- item ${index}\n- more ${index}` : `Paragraph ${index} with *emphasis*.`)).join("\n\n");
    const { container, rerender } = view(reply.slice(0, 30), { streaming: true });
    const seen = new Map<string, Element>();
    for (let end = 60; end < reply.length; end += 37) {
      rerender(<MarkdownView text={reply.slice(0, end)} streaming linkOpener={browser} />);
      for (const paragraph of container.querySelectorAll(PARAGRAPH)) {
        const text = paragraph.textContent ?? "";
        if (!/^Paragraph \d+ with emphasis\.$/.test(text)) continue;
        const earlier = seen.get(text);
        if (earlier && earlier !== paragraph) expect.fail(`${text} was drawn again`);
        seen.set(text, paragraph);
      }
    }
    const paragraphs = () => [...container.querySelectorAll(PARAGRAPH)];
    const first = paragraphs().find((paragraph) => paragraph.textContent === "Paragraph 0 with emphasis.");
    const middle = paragraphs().find((paragraph) => paragraph.textContent === "Paragraph 45 with emphasis.");
    rerender(<MarkdownView text={reply} linkOpener={browser} />);
    expect(container.contains(first!)).toBe(true);
    expect(container.contains(middle!)).toBe(true);
    // Streamed blocks keep their animation wrappers; the elements and their texts are the same.
    // A paragraph met while streaming is drawn in pieces, in an element of its own.
    const drawn = (root: Element) =>
      [...root.querySelectorAll(`${PARAGRAPH}, ul, li, em`)].map((element) => `${element.matches(PARAGRAPH) ? "P" : element.tagName}:${element.textContent}`);
    const streamed = drawn(container);
    expect(streamed).toHaveLength(80 * 2 + 10 * 3);
    cleanup();
    const { container: finished } = view(reply);
    expect(streamed).toEqual(drawn(finished));
  });
});

describe("a long paragraph streamed in pieces", () => {
  afterEach(cleanup);

  const sentence = (index: number) =>
    `Step ${index} has **strong words** and \`a code span\`, *some emphasis*, a [link](https://example.com/${index}) and snake_case names, 5 * 3 costs $5, escaped \\* stars, ![pic](https://example.com/p.png) and www.example.com/${index}.`;
  const REPLIES: [string, string][] = [
    ["plain words", Array.from({ length: 400 }, (_, index) => `word${index}`).join(" ")],
    ["inline markdown", Array.from({ length: 16 }, (_, index) => sentence(index)).join(" ")],
    ["emphasis open across many cuts", `Start **${"long bold words ".repeat(60)}closed** then ${"more words ".repeat(60)}done.`],
    ["code open across many cuts", `Start \`${"code words ".repeat(60)}\` then ${"more words ".repeat(60)}done.`],
  ];
  // Words fade in one by one while streaming; that aside, the paragraph's markup is the same.
  const markup = (element: Element) => element.innerHTML.replace(/<span data-sd-animate="true"[^>]*>([^<]*)<\/span>/g, "$1").replace(/ data-sd-animated="true"/g, "");
  const wholeParagraph = (text: string) => {
    const { container, unmount } = view(text);
    const html = markup(container.querySelector("p")!);
    unmount();
    return html;
  };

  it.each(REPLIES)("draws %s at every update as the whole paragraph would be drawn", (_, reply) => {
    const { container, rerender } = view(reply.slice(0, 29), { streaming: true });
    for (let end = 29; end <= reply.length + 36; end += 37) {
      const text = reply.slice(0, end);
      rerender(<MarkdownView text={text} streaming linkOpener={browser} />);
      const paragraph = container.querySelector("[data-slot=markdown-paragraph]");
      expect(paragraph, text).not.toBeNull();
      expect(markup(paragraph!), text).toBe(wholeParagraph(text));
    }
    rerender(<MarkdownView text={reply} streaming linkOpener={browser} />);
    const firstWord = container.querySelector("[data-slot=markdown-paragraph]")!.firstChild;
    // The stream's end leaves the unchanged paragraph as drawn, fade-in wrappers and all.
    rerender(<MarkdownView text={reply} linkOpener={browser} />);
    expect(container.querySelector("[data-slot=markdown-paragraph]")!.firstChild).toBe(firstWord);
    expect(markup(container.querySelector("[data-slot=markdown-paragraph]")!)).toBe(wholeParagraph(reply));
  });

  it.each(REPLIES)("keeps the words drawn before when %s ends with its last words", (_, reply) => {
    const { container, rerender } = view(reply.slice(0, 29), { streaming: true });
    for (let end = 29; end < reply.length - 40; end += 37) rerender(<MarkdownView text={reply.slice(0, end)} streaming linkOpener={browser} />);
    const paragraph = container.querySelector("[data-slot=markdown-paragraph]")!;
    const fading = [...paragraph.querySelectorAll("[data-sd-animate]")];
    rerender(<MarkdownView text={reply} linkOpener={browser} />);
    expect(container.querySelector("[data-slot=markdown-paragraph]")).toBe(paragraph);
    expect(fading.every((word) => paragraph.contains(word))).toBe(true);
    expect(markup(paragraph)).toBe(wholeParagraph(reply));
  });

  it("draws the paragraph whole, without fading its words in again, once a second line makes it more than prose", () => {
    const first = Array.from({ length: 120 }, (_, index) => `word${index}`).join(" ");
    const { container, rerender } = view(first, { streaming: true });
    expect(container.querySelector("[data-slot=markdown-paragraph]")).not.toBeNull();
    rerender(<MarkdownView text={`${first}\n===`} streaming linkOpener={browser} />);
    expect(container.querySelector("[data-slot=markdown-paragraph]")).toBeNull();
    const heading = container.querySelector("h1");
    expect(heading?.textContent).toBe(first);
    expect(heading?.querySelector("[data-sd-animate]")).toBeNull();
  });

  it("leaves a paragraph that is not one line of prose to the whole renderer", () => {
    for (const text of ["- an item that goes on", "1990 was a year", "# A heading", "> quoted", "Two\nlines"]) {
      const { container, unmount } = view(text, { streaming: true });
      expect(container.querySelector("[data-slot=markdown-paragraph]"), text).toBeNull();
      unmount();
    }
  });
});
