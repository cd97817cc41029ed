// The React side of line-by-line highlighting: loads the shared highlighter and the block's grammar,
// then tokenises through one `LineHighlight` per block.
import { useEffect, useMemo, useRef, useState } from "react";

import { isPlainLanguage } from "./code-languages.ts";
import { LineHighlight } from "./line-highlight.ts";

type HighlighterModule = typeof import("./highlighter.ts");
type Token = import("./highlighter.ts").ThemedToken;
type State = import("./highlighter.ts").GrammarState;
export type CodeThemes = "code" | "graphite";

let highlighterModule: Promise<HighlighterModule> | null = null;

function loadModule(): Promise<HighlighterModule> {
  highlighterModule ??= import("./highlighter.ts").catch((error: unknown) => {
    highlighterModule = null;
    throw error;
  });
  return highlighterModule;
}

interface Ready {
  readonly module: HighlighterModule;
  readonly core: import("./highlighter.ts").HighlighterCore;
  readonly language: string;
}

/** Tokens per line, or `undefined` lines while the grammar loads or for a plain language. */
export function useLineHighlight(code: string, language: string, streaming: boolean, themes: CodeThemes): (Token[] | undefined)[] {
  const [ready, setReady] = useState<Ready | null>(null);
  useEffect(() => {
    if (isPlainLanguage(language)) return;
    let current = true;
    loadModule()
      .then(async (module) => {
        if (!module.grammarIdOf(language)) return;
        const core = await module.loadHighlighter();
        if ((await module.ensureGrammar(core, language)) && current) setReady({ module, core, language });
      })
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [language]);

  const highlight = useRef<LineHighlight<Token, State> | null>(null);
  const usable = ready && ready.language === language ? ready : null;
  return useMemo(() => {
    if (!usable) return code.split("\n").map(() => undefined);
    const pair = themes === "graphite" ? usable.module.GRAPHITE_THEME_PAIR : usable.module.CODE_THEME_PAIR;
    highlight.current ??= new LineHighlight<Token, State>((lang) => (line, state) => usable.module.tokenizeLine(usable.core, line, lang, pair, state));
    return highlight.current.update(code, language, streaming);
  }, [usable, code, language, streaming, themes]);
}
