// The page's one syntax highlighter: shiki's core with its JavaScript regex engine (the page's
// policy refuses WebAssembly), the code and graphite themes, and grammars loaded once each on
// first use. Only ever imported dynamically, so no grammar is part of the first load.
import type { HighlighterCore, LanguageRegistration, ThemedToken, TokensResult } from "shiki/core";
import { createHighlighterCore, flatTokenVariants } from "shiki/core";
import { createJavaScriptRegexEngine } from "shiki/engine/javascript";

import { CODE_THEMES, GRAPHITE_THEMES } from "./code-theme.ts";

type Grammar = () => Promise<{ default: LanguageRegistration[] }>;

/** The grammars the page knows, by shiki id. */
const GRAMMARS: Readonly<Record<string, Grammar>> = {
  bash: () => import("@shikijs/langs/bash"),
  c: () => import("@shikijs/langs/c"),
  cpp: () => import("@shikijs/langs/cpp"),
  csharp: () => import("@shikijs/langs/csharp"),
  css: () => import("@shikijs/langs/css"),
  diff: () => import("@shikijs/langs/diff"),
  dockerfile: () => import("@shikijs/langs/dockerfile"),
  dotenv: () => import("@shikijs/langs/dotenv"),
  go: () => import("@shikijs/langs/go"),
  hcl: () => import("@shikijs/langs/hcl"),
  html: () => import("@shikijs/langs/html"),
  ini: () => import("@shikijs/langs/ini"),
  java: () => import("@shikijs/langs/java"),
  javascript: () => import("@shikijs/langs/javascript"),
  json: () => import("@shikijs/langs/json"),
  jsonc: () => import("@shikijs/langs/jsonc"),
  jsx: () => import("@shikijs/langs/jsx"),
  makefile: () => import("@shikijs/langs/makefile"),
  markdown: () => import("@shikijs/langs/markdown"),
  proto: () => import("@shikijs/langs/proto"),
  python: () => import("@shikijs/langs/python"),
  ruby: () => import("@shikijs/langs/ruby"),
  rust: () => import("@shikijs/langs/rust"),
  scss: () => import("@shikijs/langs/scss"),
  sql: () => import("@shikijs/langs/sql"),
  svelte: () => import("@shikijs/langs/svelte"),
  terraform: () => import("@shikijs/langs/terraform"),
  toml: () => import("@shikijs/langs/toml"),
  tsx: () => import("@shikijs/langs/tsx"),
  typescript: () => import("@shikijs/langs/typescript"),
  vue: () => import("@shikijs/langs/vue"),
  xml: () => import("@shikijs/langs/xml"),
  yaml: () => import("@shikijs/langs/yaml"),
};

/** Short names agents write after a fence, onto grammar ids. */
const SHORT_NAMES: Readonly<Record<string, string>> = {
  ts: "typescript",
  js: "javascript",
  rs: "rust",
  py: "python",
  sh: "bash",
  shell: "bash",
  shellscript: "bash",
  zsh: "bash",
  yml: "yaml",
  md: "markdown",
  "c++": "cpp",
  "c#": "csharp",
  rb: "ruby",
  tf: "terraform",
  env: "dotenv",
  protobuf: "proto",
};

/** The grammars warmed up after the first paint (23). */
export const PRELOADED_GRAMMARS = [
  "typescript", "tsx", "javascript", "jsx", "rust", "json", "go", "markdown", "yaml", "toml", "bash", "css",
  "html", "sql", "python", "dotenv", "dockerfile", "makefile", "hcl", "terraform", "proto", "ini", "diff",
] as const;

export function grammarIdOf(language: string): string | null {
  const key = language.trim().toLowerCase();
  const id = SHORT_NAMES[key] ?? key;
  return GRAMMARS[id] ? id : null;
}

// One time limit for every call: shiki stops a line that takes longer and the carried state would
// then differ from a one-shot pass; the first line of a grammar pays for compiling its rules.
export const TOKENIZE_OPTIONS = { tokenizeTimeLimit: 5_000, tokenizeMaxLineLength: 20_000 } as const;

let highlighter: Promise<HighlighterCore> | null = null;
const grammarLoads = new Map<string, Promise<boolean>>();

/** The shared highlighter; a failed load is tried again on the next call. */
export function loadHighlighter(): Promise<HighlighterCore> {
  highlighter ??= createHighlighterCore({
    themes: [
      import("@shikijs/themes/github-light-default"),
      import("@shikijs/themes/github-dark-default"),
      GRAPHITE_THEMES.light,
      GRAPHITE_THEMES.dark,
    ],
    langs: [],
    engine: createJavaScriptRegexEngine(),
  }).catch((error: unknown) => {
    highlighter = null;
    throw error;
  });
  return highlighter;
}

/** Loads a grammar once; answers whether the highlighter knows the language. */
export async function ensureGrammar(core: HighlighterCore, language: string): Promise<boolean> {
  const id = grammarIdOf(language);
  if (!id) return false;
  let load = grammarLoads.get(id);
  if (!load) {
    load = GRAMMARS[id]!()
      .then((module) => core.loadLanguage(module.default))
      .then(() => true);
    load.catch(() => grammarLoads.delete(id));
    grammarLoads.set(id, load);
  }
  return load;
}

export async function preloadHighlighter(): Promise<void> {
  const core = await loadHighlighter();
  await Promise.all(PRELOADED_GRAMMARS.map((id) => ensureGrammar(core, id)));
}

export type ThemePair = { readonly light: string; readonly dark: string };
export const CODE_THEME_PAIR: ThemePair = CODE_THEMES;
export const GRAPHITE_THEME_PAIR: ThemePair = { light: GRAPHITE_THEMES.light.name, dark: GRAPHITE_THEMES.dark.name };

type GrammarState = NonNullable<TokensResult["grammarState"]>;

export interface LineTokens {
  readonly tokens: ThemedToken[];
  readonly state: GrammarState | undefined;
}

// Light first, as `codeToTokens` orders a pair whose default colour is light (or has none).
const THEME_ORDER = ["light", "dark"];

// Styles by the colours and font styles of both themes, kept across calls: one-line calls would
// otherwise build every token's style afresh.
const styleCaches = new Map<string, Map<string, ThemedToken["htmlStyle"]>>();

function styleCache(themes: ThemePair, defaultColor: "light" | false): Map<string, ThemedToken["htmlStyle"]> {
  const key = `${themes.light}|${themes.dark}|${defaultColor}`;
  let cache = styleCaches.get(key);
  if (!cache) styleCaches.set(key, (cache = new Map()));
  return cache;
}

/**
 * Tokenises one line from the state the previous line ended in, in one grammar pass for both
 * themes. Without a default colour every token carries both themes' colours as CSS variables and
 * the page's class picks one; the markdown renderer wants the light colour as the token's own.
 * The tokens are those of `codeToTokens` over the same line and state.
 */
export function tokenizeLine(
  core: HighlighterCore,
  line: string,
  language: string,
  themes: ThemePair,
  state: GrammarState | undefined,
  defaultColor: "light" | false = false,
): LineTokens {
  const merged = core.codeToTokensWithThemes(line, {
    lang: grammarIdOf(language) ?? language,
    themes,
    ...TOKENIZE_OPTIONS,
    ...(state ? { grammarState: state } : {}),
  });
  const cache = styleCache(themes, defaultColor);
  const tokens = (merged[0] ?? []).map((token): ThemedToken => {
    let key = "";
    for (const variant of THEME_ORDER) {
      const style = token.variants[variant]!;
      key += `${style.color || ""}|${style.bgColor || ""}|${style.fontStyle || 0};`;
    }
    let htmlStyle = cache.get(key);
    if (!htmlStyle) cache.set(key, (htmlStyle = flatTokenVariants(token, THEME_ORDER, "--shiki-", defaultColor).htmlStyle));
    return { content: token.content, offset: token.offset, htmlStyle } as ThemedToken;
  });
  return { tokens, state: core.getLastGrammarState(merged as unknown as ThemedToken[][]) };
}

export type { GrammarState, HighlighterCore, ThemedToken };
