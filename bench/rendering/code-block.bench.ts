// CodeBlock's line-by-line highlighting of a 5,000-line block streamed a line at a time, against
// shiki's one-shot pass over the finished text (the baseline, same highlighter and grammar).
import { bench, describe } from "vitest";

import { CODE_THEME_PAIR, ensureGrammar, loadHighlighter, tokenizeLine, TOKENIZE_OPTIONS, type GrammarState, type ThemedToken } from "../../web/console/rendering/highlighter.ts";
import { LineHighlight } from "../../web/console/rendering/line-highlight.ts";

const core = await loadHighlighter();
await ensureGrammar(core, "ts");
const lines = Array.from({ length: 5_000 }, (_, index) =>
  index % 5 === 0 ? `// step ${index}: a comment` : `export const value${index} = compute(${index}, "text \${index}") + ${index * 2};`,
);
const code = lines.join("\n");

describe("5,000 lines of TypeScript", () => {
  bench("shiki one-shot codeToTokens (baseline)", () => {
    core.codeToTokens(code, { lang: "typescript", themes: CODE_THEME_PAIR, defaultColor: false, ...TOKENIZE_OPTIONS });
  }, { iterations: 5, warmupIterations: 1 });

  bench("LineHighlight streamed a line at a time", () => {
    const highlight = new LineHighlight<ThemedToken, GrammarState>((language) => (line, state) => tokenizeLine(core, line, language, CODE_THEME_PAIR, state));
    let text = "";
    for (const line of lines) {
      text += `${line}\n`;
      highlight.update(text, "ts", true);
    }
    highlight.update(text, "ts", false);
  }, { iterations: 5, warmupIterations: 1 });
});
