import { describe, expect, it } from "vitest";

import { detectLanguage, languageInfo } from "./code-languages.ts";

describe("languageInfo", () => {
  it.each([
    ["tsx", { label: "TSX", extension: "tsx", mark: "TS" }],
    ["typescript", { label: "TypeScript", extension: "ts", mark: "TS" }],
    ["rs", { label: "Rust", extension: "rs", mark: "RS" }],
    ["zsh", { label: "Zsh", extension: "sh", mark: ">_" }],
    ["sql", { label: "SQL", extension: "sql", icon: "database" }],
    ["diff", { label: "Diff", extension: "diff", icon: "diff" }],
    ["", { label: "Text", extension: "txt", icon: "file" }],
    ["text", { label: "Text", extension: "txt", icon: "file" }],
    ["kotlin", { label: "KOTLIN", extension: "kotlin", icon: "file" }],
  ])("%j", (key, info) => expect(languageInfo(key)).toEqual(info));
});

describe("detectLanguage", () => {
  it.each([
    [{ hint: "C#", content: "" }, "csharp"],
    [{ hint: "c++", content: "" }, "cpp"],
    [{ hint: "yml", path: "a.ts", content: "" }, "yaml"],
    [{ hint: "zsh", content: "" }, "bash"],
    [{ hint: "plaintext", content: "{}" }, "text"],
    [{ hint: "nonsense", path: "src/Dockerfile", content: "" }, "dockerfile"],
    [{ path: "build/Makefile", content: "" }, "makefile"],
    [{ path: "src/app.RS", content: "" }, "rust"],
    [{ path: "a/b/c.tsx", content: "" }, "tsx"],
    [{ path: "notes.unknown", content: "diff --git a/x b/x" }, "diff"],
    [{ content: "#!/usr/bin/env python3\nprint(1)" }, "python"],
    [{ content: "#!/bin/zsh\necho" }, "bash"],
    [{ content: "#!/usr/bin/env node\n1" }, "javascript"],
    [{ content: '  {"a": [1, 2]}' }, "json"],
    [{ content: "[1, 2" }, "text"],
    [{ content: "plain words" }, "text"],
  ])("%j → %s", (input, grammar) => expect(detectLanguage(input)).toBe(grammar));
});
