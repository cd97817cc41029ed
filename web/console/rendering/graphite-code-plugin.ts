// The markdown renderer's code highlighting: the graphite themes, grammars loaded on first use, and
// no finished line of a streaming block tokenised twice. The renderer asks again on every update
// without saying which block it is, so recent blocks are found again by their text: a block whose
// finished lines the new text continues carries on where it stopped.
import type { CodeHighlighterPlugin, HighlightOptions, HighlightResult, HighlightToken } from "streamdown";

import { GRAPHITE_THEMES } from "./code-theme.ts";
import { LineHighlight } from "./line-highlight.ts";

type HighlighterModule = typeof import("./highlighter.ts");
type Token = import("./highlighter.ts").ThemedToken;
type State = import("./highlighter.ts").GrammarState;
type Core = import("./highlighter.ts").HighlighterCore;

const RECENT_BLOCKS = 32;

interface Loaded {
  readonly module: HighlighterModule;
  readonly core: Core;
}

export function createGraphiteCodePlugin(load: () => Promise<HighlighterModule> = () => import("./highlighter.ts")): CodeHighlighterPlugin {
  let loaded: Loaded | null = null;
  let loading: Promise<Loaded> | null = null;
  const readyGrammars = new Set<string>();
  const recent: LineHighlight<Token, State>[] = [];

  const loadCore = () => {
    loading ??= load()
      .then(async (module) => ({ module, core: await module.loadHighlighter() }))
      .then(
        (value) => (loaded = value),
        (error: unknown) => {
          loading = null;
          throw error;
        },
      );
    return loading;
  };

  const highlightNow = ({ module, core }: Loaded, { code, language, isIncomplete }: HighlightOptions): HighlightResult => {
    const themes = { light: GRAPHITE_THEMES.light.name, dark: GRAPHITE_THEMES.dark.name };
    let block = recent.find((candidate) => candidate.continues(code, language));
    if (block) recent.splice(recent.indexOf(block), 1);
    block ??= new LineHighlight<Token, State>((lang) => (line, state) => module.tokenizeLine(core, line, lang, themes, state, "light"));
    recent.unshift(block);
    recent.length = Math.min(recent.length, RECENT_BLOCKS);
    const lines = code.split("\n");
    const tokens = block.update(code, language, !!isIncomplete);
    return {
      fg: GRAPHITE_THEMES.light.fg,
      bg: "transparent",
      tokens: tokens.map((line, index): HighlightToken[] => line ?? [{ content: lines[index]!, offset: 0 }]),
    };
  };

  return {
    name: "shiki",
    type: "code-highlighter",
    getThemes: () => [GRAPHITE_THEMES.light, GRAPHITE_THEMES.dark],
    getSupportedLanguages: () => [],
    supportsLanguage: (language) => loaded?.module.grammarIdOf(language) != null,
    highlight(options, callback) {
      const grammar = loaded?.module.grammarIdOf(options.language);
      if (loaded && grammar && readyGrammars.has(grammar)) return highlightNow(loaded, options);
      if (loaded && !grammar) return null;
      void loadCore()
        .then(async (ready) => {
          const id = ready.module.grammarIdOf(options.language);
          if (!id || !(await ready.module.ensureGrammar(ready.core, id))) return;
          readyGrammars.add(id);
          callback?.(highlightNow(ready, options));
        })
        .catch(() => {});
      return null;
    },
  };
}
