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

  it.each([
    [1, "update"],
    [7, "update"],
    [42, "update"],
    [1, "append"],
    [7, "append"],
    [42, "append"],
  ] as const)("streams in random chunks (seed %d, %s) to the one-shot tokens, one call per line", (seed, mode) => {
    const { spy, highlight } = spyTokenizer();
    let text = "";
    let result: (ThemedToken[] | undefined)[] = [];
    for (const chunk of randomChunks(SOURCE, seed, 12)) {
      text += chunk;
      result = mode === "update" ? highlight.update(text, "ts", true) : highlight.append(chunk, "ts", true);
      expect(result.at(-1)).toBeUndefined();
    }
    result = mode === "update" ? highlight.update(text, "ts", false) : highlight.append("", "ts", false);
    const oneShot = core.codeToTokens(SOURCE, { lang: "typescript", themes: CODE_THEME_PAIR, defaultColor: false, ...TOKENIZE_OPTIONS });
    expect(result.map(shape)).toEqual(oneShot.tokens.map(shape));
    expect(spy).toHaveBeenCalledTimes(SOURCE.split("\n").length);
    expect(spy.mock.calls.map((call) => call[0])).toEqual(SOURCE.split("\n"));
  });

  it.each([
    ["a finished block written on", [["u", "let a = 1;\nlet b", false], ["a", " = 2;\nlet", true]], ["let a = 1;", "let b", "let b = 2;"], 3],
    ["a finished block finished again", [["u", "let a = 1;\nlet b", false], ["a", "", false]], ["let a = 1;", "let b"], 2],
    ["its last line written again", [["u", "let a = 1;\nlet b", false], ["a", "", true]], ["let a = 1;", "let b"], 2],
    ["a fresh one appended to", [["a", "let a = 1;\n", true], ["u", "let a = 1;\nx", true], ["a", "\n", true]], ["let a = 1;", "x"], 3],
    ["appends after updates", [["u", "let a", true], ["a", " = 1;\nlet b", true], ["u", "let a = 1;\nlet b = 2;\n", true]], ["let a = 1;", "let b = 2;"], 3],
  ] as const)("appending tokenises only what changed: %s", (_, steps, calls, lines) => {
    const { spy, highlight } = spyTokenizer();
    let result: (ThemedToken[] | undefined)[] = [];
    for (const [how, text, streaming] of steps) result = how === "u" ? highlight.update(text, "ts", streaming) : highlight.append(text, "ts", streaming);
    expect(spy.mock.calls.map((call) => call[0])).toEqual(calls);
    expect(result.length).toBe(lines);
    expect(result.at(-1) === undefined).toBe(steps.at(-1)![2]);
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
