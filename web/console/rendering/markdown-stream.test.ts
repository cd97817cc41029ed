import { describe, expect, it } from "vitest";

import { prepareAgentMarkdown } from "./agent-text.ts";
import { MarkdownStream } from "./markdown-stream.ts";
import { randomChunks } from "./test-support/random-chunks.ts";

const REPLY = [
  "## Plan\n\nFirst **bold** and `code` with \\(x^2\\) and <b>tag</b>.\n",
  "- one\n- two\n\n- loose three\n\n  still three\n\nAfter the list.\n",
  "```ts\nconst a = 1;\n\nconst b = 2;\n```\n",
  "$$\na\n\nb\n$$\n\n\\[\n  y = 2\n\\]\n\n| a | b |\n|---|---|\n| 1 | 2 |\n",
  "    indented code\n\n1. first\n\n2. second\n\nThe *end",
].join("\n");

const joined = (stream: MarkdownStream, text: string, streaming: boolean) => {
  const parts = stream.update(text, { streaming });
  return parts && { text: parts.settled.join("") + parts.tail, settled: [...parts.settled] };
};

describe("MarkdownStream", () => {
  it.each([1, 5, 99])("joins to the whole text made ready, however it streams in (seed %d)", (seed) => {
    const stream = new MarkdownStream();
    let text = "";
    let settled: string[] = [];
    for (const chunk of randomChunks(REPLY, seed, 30)) {
      text += chunk;
      const parts = joined(stream, text, true)!;
      expect(parts.text).toBe(prepareAgentMarkdown(text, { streaming: true }));
      // Settled segments never change, only grow in number.
      expect(parts.settled.slice(0, settled.length)).toEqual(settled);
      settled = parts.settled;
    }
    expect(settled.length).toBeGreaterThan(3);
    expect(joined(stream, text, false)!.text).toBe(prepareAgentMarkdown(text, { streaming: false }));
  });

  it("keeps a loose list open until a line ends it", () => {
    const stream = new MarkdownStream();
    expect(joined(stream, "- a\n\n- b\n", true)!.settled).toEqual([]);
    expect(joined(stream, "- a\n\n- b\n\n  more b\n", true)!.settled).toEqual([]);
    expect(joined(stream, "- a\n\n- b\n\n  more b\n\nText\n", true)!.settled).toEqual(["- a\n\n- b\n\n  more b\n\n"]);
  });

  it.each([
    ["a plan block", "Intro\n\n<proposed_plan>\n# Plan\n\nStep\n"],
    ["a footnote", "Claim[^1]\n\nMore\n\n[^1]: Source\n"],
    ["carriage returns", "One\r\n\r\nTwo\r\n"],
  ])("reads %s whole", (_, text) => {
    const stream = new MarkdownStream();
    expect(stream.update(text, { streaming: true })).toBeNull();
  });

  it("starts over when settled text changes", () => {
    const stream = new MarkdownStream();
    joined(stream, "One\n\nTwo\n\nThree\n", true);
    const parts = joined(stream, "Uno\n\nTwo\n\nThree\n", true)!;
    expect(parts.text).toBe(prepareAgentMarkdown("Uno\n\nTwo\n\nThree\n", { streaming: true }));
    expect(parts.settled[0]).toBe("Uno\n\nTwo\n\n");
  });
});
