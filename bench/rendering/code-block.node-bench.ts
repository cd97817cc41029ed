// CodeBlock's line-by-line highlighting of a block streamed a line at a time, against shiki's
// one-shot pass over the finished text (the baseline: same highlighter, grammar and themes).
// Prints both times and their ratio, for a caller handing over the whole text on every update and
// for one telling what it appended, and beside them the cost of only flattening the growing text
// once per update, which any reader of the whole text pays; MZX_BENCH_LINES sets the size (5,000
// by default).
import { expect, it } from "vitest";

import { CODE_THEME_PAIR, ensureGrammar, loadHighlighter, tokenizeLine, TOKENIZE_OPTIONS, type GrammarState, type ThemedToken } from "../../web/console/rendering/highlighter.ts";
import { LineHighlight } from "../../web/console/rendering/line-highlight.ts";

const ROUNDS = 3;

function median(values: number[]): number {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
}

function timed(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

it("streams a long TypeScript block", async () => {
  const core = await loadHighlighter();
  await ensureGrammar(core, "ts");
  const count = Number(process.env.MZX_BENCH_LINES ?? 5_000);
  const lines = Array.from({ length: count }, (_, index) =>
    index % 5 === 0 ? `// step ${index}: a comment` : `export const value${index} = compute(${index}, "text \${index}") + ${index * 2};`,
  );
  const code = lines.join("\n");
  const oneShot = () => core.codeToTokens(code, { lang: "typescript", themes: CODE_THEME_PAIR, defaultColor: false, ...TOKENIZE_OPTIONS });
  const highlighter = () => new LineHighlight<ThemedToken, GrammarState>((language) => (line, state) => tokenizeLine(core, line, language, CODE_THEME_PAIR, state));
  const streamed = () => {
    const highlight = highlighter();
    let text = "";
    for (const line of lines) {
      text += `${line}\n`;
      highlight.update(text, "ts", true);
    }
    return highlight.update(text, "ts", false);
  };
  const appended = () => {
    const highlight = highlighter();
    for (const line of lines) highlight.append(`${line}\n`, "ts", true);
    return highlight.append("", "ts", false);
  };
  // What any reader of the growing text pays per update: the concatenated text made flat once.
  const inputOnly = () => {
    let text = "";
    let sink = 0;
    for (const line of lines) {
      text += `${line}\n`;
      sink += text.indexOf("\u0001");
    }
    return sink;
  };
  // Warm both paths (the grammar compiles its rules on first use).
  oneShot();
  streamed();
  appended();
  const oneShotMs: number[] = [];
  const streamedMs: number[] = [];
  const appendedMs: number[] = [];
  const inputOnlyMs: number[] = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    oneShotMs.push(timed(oneShot));
    streamedMs.push(timed(streamed));
    appendedMs.push(timed(appended));
    inputOnlyMs.push(timed(inputOnly));
  }
  const result = {
    lines: count,
    oneShotMs: median(oneShotMs),
    streamedMs: median(streamedMs),
    ratio: median(streamedMs) / median(oneShotMs),
    appendedMs: median(appendedMs),
    appendedRatio: median(appendedMs) / median(oneShotMs),
    inputOnlyMs: median(inputOnlyMs),
    ratioBesidesInput: (median(streamedMs) - median(inputOnlyMs)) / median(oneShotMs),
  };
  console.log(JSON.stringify(result, null, 2));
  // Every line, and the empty one after the last newline.
  expect(streamed().length).toBe(count + 1);
  expect(appended().length).toBe(count + 1);
}, 1_200_000);
