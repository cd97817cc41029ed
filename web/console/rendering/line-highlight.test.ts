import { beforeAll, describe, expect, it, vi } from "vitest";

import { CODE_THEME_PAIR, ensureGrammar, loadHighlighter, tokenizeLine, TOKENIZE_OPTIONS, type GrammarState, type HighlighterCore, type ThemedToken } from "./highlighter.ts";
import { LineHighlight } from "./line-highlight.ts";
import { randomChunks } from "./test-support/random-chunks.ts";

const SOURCE = [
  "// A template literal and a block comment that cross lines",
  "const greeting = `hello",
  "${name} and",
  "more`;",
  "/* open",
  "   still a comment */",
  "export function add(a: number, b: number): number {",
  "  return a + b; // done",
  "}",
  "",
  'const text = "done";',
].join("\n");

const shape = (tokens: ThemedToken[] | undefined) => (tokens ?? []).map((token) => [token.content, token.htmlStyle]);

describe("LineHighlight with shiki", () => {
  let core: HighlighterCore;
  beforeAll(async () => {
    core = await loadHighlighter();
    await ensureGrammar(core, "ts");
    await ensureGrammar(core, "python");
  });

  const spyTokenizer = () => {
    const spy = vi.fn((line: string, language: string, state: GrammarState | undefined) => tokenizeLine(core, line, language, CODE_THEME_PAIR, state));
    const highlight = new LineHighlight<ThemedToken, GrammarState>((language) => (line, state) => spy(line, language, state));
    return { spy, highlight };
  };

  it.each([1, 7, 42])("streams in random chunks (seed %d) to the one-shot tokens, one call per line", (seed) => {
    const { spy, highlight } = spyTokenizer();
    let text = "";
    let result: (ThemedToken[] | undefined)[] = [];
    for (const chunk of randomChunks(SOURCE, seed, 12)) {
      text += chunk;
      result = highlight.update(text, "ts", true);
      expect(result.at(-1)).toBeUndefined();
    }
    result = highlight.update(text, "ts", false);
    const oneShot = core.codeToTokens(SOURCE, { lang: "typescript", themes: CODE_THEME_PAIR, defaultColor: false, ...TOKENIZE_OPTIONS });
    expect(result.map(shape)).toEqual(oneShot.tokens.map(shape));
    expect(spy).toHaveBeenCalledTimes(SOURCE.split("\n").length);
    expect(spy.mock.calls.map((call) => call[0])).toEqual(SOURCE.split("\n"));
  });

  it("starts over when the language changes", () => {
    const { spy, highlight } = spyTokenizer();
    highlight.update("a = 1\nb = 2\n", "ts", true);
    expect(spy).toHaveBeenCalledTimes(2);
    highlight.update("a = 1\nb = 2\n", "python", true);
    expect(spy).toHaveBeenCalledTimes(4);
    expect(spy.mock.calls.slice(2).map((call) => call[1])).toEqual(["python", "python"]);
  });

  it("starts over when a finished line is edited, and not for the streaming line", () => {
    const { spy, highlight } = spyTokenizer();
    highlight.update("let a = 1;\nlet b", "ts", true);
    highlight.update("let a = 1;\nlet b = 2", "ts", true);
    expect(spy).toHaveBeenCalledTimes(1);
    highlight.update("let a = 10;\nlet b = 2\n", "ts", true);
    expect(spy.mock.calls.map((call) => call[0])).toEqual(["let a = 1;", "let a = 10;", "let b = 2"]);
  });

  it.each([
    ["a finished last line edited", [["let a = 1;\nlet b", false], ["let a = 1;\nlet b = 2;\n", true]], ["let a = 1;", "let b", "let a = 1;", "let b = 2;"]],
    ["a finished block streaming on", [["let a = 1;\nlet b", false], ["let a = 1;\nlet b\nlet", true]], ["let a = 1;", "let b"]],
    ["its last line written again", [["let a = 1;\nlet b", false], ["let a = 1;\nlet b", true]], ["let a = 1;", "let b"]],
    ["a shortened text", [["let a = 1;\nlet b = 2;\nlet c", true], ["let a = 1;\nlet", true]], ["let a = 1;", "let b = 2;"]],
  ] as const)("re-tokenises no line still the same: %s", (_, updates, calls) => {
    const { spy, highlight } = spyTokenizer();
    let result: (ThemedToken[] | undefined)[] = [];
    for (const [code, streaming] of updates) result = highlight.update(code, "ts", streaming);
    const [code, streaming] = updates.at(-1)!;
    expect(spy.mock.calls.map((call) => call[0])).toEqual(calls);
    expect(result.length).toBe(code.split("\n").length);
    expect(result.at(-1) === undefined).toBe(streaming);
  });
});
