// What the code header shows for a language, and which grammar a code view uses.

export type LanguageIcon = "database" | "diff" | "file";

export interface LanguageInfo {
  readonly label: string;
  readonly extension: string;
  /** Drawn in a rounded square; absent when the header shows `icon` instead. */
  readonly mark?: string;
  readonly icon?: LanguageIcon;
}

const known = (label: string, extension: string, mark: string): LanguageInfo => ({ label, extension, mark });
const withIcon = (label: string, extension: string, icon: LanguageIcon): LanguageInfo => ({ label, extension, icon });

const LANGUAGES: Readonly<Record<string, LanguageInfo>> = {
  tsx: known("TSX", "tsx", "TS"),
  jsx: known("JSX", "jsx", "JS"),
  ts: known("TypeScript", "ts", "TS"),
  typescript: known("TypeScript", "ts", "TS"),
  js: known("JavaScript", "js", "JS"),
  javascript: known("JavaScript", "js", "JS"),
  py: known("Python", "py", "PY"),
  python: known("Python", "py", "PY"),
  rs: known("Rust", "rs", "RS"),
  rust: known("Rust", "rs", "RS"),
  go: known("Go", "go", "GO"),
  css: known("CSS", "css", "#"),
  html: known("HTML", "html", "<>"),
  json: known("JSON", "json", "{}"),
  md: known("Markdown", "md", "MD"),
  markdown: known("Markdown", "md", "MD"),
  yaml: known("YAML", "yaml", "YM"),
  sql: withIcon("SQL", "sql", "database"),
  bash: known("Bash", "sh", ">_"),
  sh: known("Shell", "sh", ">_"),
  shell: known("Shell", "sh", ">_"),
  zsh: known("Zsh", "sh", ">_"),
  diff: withIcon("Diff", "diff", "diff"),
};

export function languageInfo(language: string | undefined): LanguageInfo {
  const key = (language ?? "").trim().toLowerCase();
  const entry = LANGUAGES[key];
  if (entry) return entry;
  if (!key || key === "text") return withIcon("Text", "txt", "file");
  return withIcon(key.toUpperCase(), key, "file");
}

/** Hints and file extensions to grammar ids. */
const ALIASES: Readonly<Record<string, string>> = {
  bash: "bash",
  c: "c",
  "c#": "csharp",
  csharp: "csharp",
  "c++": "cpp",
  cpp: "cpp",
  css: "css",
  diff: "diff",
  dockerfile: "dockerfile",
  go: "go",
  html: "html",
  java: "java",
  js: "javascript",
  javascript: "javascript",
  json: "json",
  jsonc: "jsonc",
  jsx: "jsx",
  makefile: "makefile",
  markdown: "markdown",
  md: "markdown",
  plaintext: "text",
  text: "text",
  py: "python",
  python: "python",
  rb: "ruby",
  ruby: "ruby",
  rs: "rust",
  rust: "rust",
  scss: "scss",
  sh: "bash",
  shell: "bash",
  shellscript: "bash",
  zsh: "bash",
  sql: "sql",
  svelte: "svelte",
  toml: "toml",
  ts: "typescript",
  typescript: "typescript",
  tsx: "tsx",
  vue: "vue",
  xml: "xml",
  yaml: "yaml",
  yml: "yaml",
};

const FILE_NAMES: Readonly<Record<string, string>> = { Dockerfile: "dockerfile", Makefile: "makefile" };
const SHEBANG = /^#!\s*(?:\S*\/)?(?:env\s+)?(\S+)/;
const SHEBANG_GRAMMARS: Readonly<Record<string, string>> = {
  python: "python",
  python3: "python",
  bash: "bash",
  sh: "bash",
  zsh: "bash",
  node: "javascript",
};

export function fileNameOf(path: string | undefined): string {
  if (!path) return "";
  return path.split(/[\\/]/).filter(Boolean).at(-1) ?? "";
}

function looksLikeJson(content: string): boolean {
  const text = content.trim();
  if (!text.startsWith("{") && !text.startsWith("[")) return false;
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/** The grammar for a code view: the hint, the file's name or extension, then the content. */
export function detectLanguage(input: { hint?: string; path?: string; content: string }): string {
  const hint = input.hint?.trim().toLowerCase();
  if (hint && ALIASES[hint]) return ALIASES[hint];
  const name = fileNameOf(input.path);
  if (FILE_NAMES[name]) return FILE_NAMES[name];
  const dot = name.lastIndexOf(".");
  const extension = dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
  if (extension && ALIASES[extension]) return ALIASES[extension];
  const content = input.content;
  if (content.startsWith("diff --git")) return "diff";
  const shebang = SHEBANG.exec(content);
  const fromShebang = shebang ? SHEBANG_GRAMMARS[shebang[1]!] : undefined;
  if (fromShebang) return fromShebang;
  if (looksLikeJson(content)) return "json";
  return "text";
}

const UNHIGHLIGHTED = new Set(["", "text", "txt", "plain", "plaintext", "none"]);

export function isPlainLanguage(language: string | undefined): boolean {
  return UNHIGHLIGHTED.has((language ?? "").trim().toLowerCase());
}
