import { describe, expect, it } from "vitest";

import {
  firstCommand,
  isReadOnlyCommand,
  moreCommandsText,
  sedScriptWrites,
  splitCommands,
  tokenize,
  unwrapShell,
} from "./read-only-command-classifier.ts";

describe("isReadOnlyCommand", () => {
  it.each([
    "git -C repo log --oneline | head -5",
    "git --no-pager diff HEAD~1",
    "git status",
    "sed -n 1,5p file",
    "sed -n -e '1p' -e '/x/p' file",
    "sed --quiet 's/a/b/g' file",
    "cat a > /dev/null",
    "cat a 2>/dev/null",
    "ls 2>&1 | wc -l",
    "bash -lc 'rg foo'",
    "/bin/sh -c \"ls -la\"",
    "xargs -I {} cat {}",
    "find . -name '*.ts' | xargs grep -n TODO",
    "rg -n 'a|b' src && echo done",
    "ls; pwd",
    "ls;",
    "cat file # > written",
    "tree -L 2",
    "sort -u names.txt",
    "uniq -f 1 input",
    "cat < input.txt",
    "echo a \\\n  b",
    "echo 'x > y'",
  ])("reads only: %s", (command) => {
    expect(isReadOnlyCommand(command)).toBe(true);
  });

  it.each([
    "",
    "   ",
    "git log --output=x",
    "git push",
    "git -c core.pager=x log",
    "git diff --ext-diff",
    "git log --exec=foo",
    "sed 1,5p file",
    "sed -n -i 1p file",
    "sed -n 's/a/b/w out' file",
    "sed -n '1w out' file",
    "sed -n -f script.sed file",
    "sed -n 's/a/b/e' file",
    "cat a > b",
    "cat a >> /tmp/x",
    "ls >&file",
    "FOO=1 ls",
    "ls $(pwd)",
    "ls \"$(pwd)\"",
    "ls `pwd`",
    "cat <<EOF\nhello\nEOF",
    "cat <<< word",
    "(ls)",
    "ls &",
    "diff <(ls a) <(ls b)",
    "xargs -n 1 rm",
    "rm -rf /",
    "rg --pre ./script foo",
    "rg --pre=./script foo",
    "tree -o out.txt",
    "find . -delete",
    "find . -exec rm {} ;",
    "sort -o out in",
    "sort --output=out in",
    "uniq in out",
    "bash -lc 'rm x'",
    "ls | tee out",
  ])("may write: %j", (command) => {
    expect(isReadOnlyCommand(command)).toBe(false);
  });
});

describe("sedScriptWrites", () => {
  it.each([
    ["1,5p", false],
    ["s/w/e/g", false],
    ["y/we/ew/", false],
    ["/write/p", false],
    ["s/a/b/w out", true],
    ["s/a/b/gw out", true],
    ["s|a|b|e", true],
    ["1w out", true],
    ["$W out", true],
    ["1e date", true],
    ["/x/{p;w out\n}", true],
    ["a\\ we write", false],
  ])("%j writes: %s", (script, writes) => {
    expect(sedScriptWrites(script)).toBe(writes);
  });
});

describe("tokenize", () => {
  it("reads quotes, escapes, operators and here-document bodies", () => {
    const tokens = tokenize("cat <<-END 2>&1 'a b' c\\ d\n\tline\n\tEND\necho \"x\\\"y\"");
    expect(tokens.map((token) => [token.kind, token.text])).toEqual([
      ["word", "cat"],
      ["operator", "<<-"],
      ["word", "END"],
      ["word", "2"],
      ["operator", ">&"],
      ["word", "1"],
      ["word", "a b"],
      ["word", "c d"],
      ["operator", "\n"],
      ["heredoc", "\tline\n"],
      ["word", "echo"],
      ["word", 'x"y'],
    ]);
  });

  it("marks nested substitutions with quotes inside", () => {
    const [word] = tokenize('"$(echo ")" $(ls))"x');
    expect(word).toMatchObject({ kind: "word", substitution: true });
  });

  it("stays linear on a long line", () => {
    const line = "echo a && ".repeat(20_000);
    expect(tokenize(line).length).toBe(60_000);
  });
});

describe("unwrapShell", () => {
  it.each([
    ["bash -lc 'rg foo'", "rg foo"],
    ["/usr/bin/zsh -c 'ls'", "ls"],
    ["bash -c 'ls' extra", "bash -c 'ls' extra"],
    ["bash -x 'ls'", "bash -x 'ls'"],
    ["bash -c \"$(cat x)\"", "bash -c \"$(cat x)\""],
    ["sh -c 'a\r\nb'", "a\nb"],
  ])("%j → %j", (command, unwrapped) => {
    expect(unwrapShell(command)).toBe(unwrapped);
  });
});

describe("splitCommands and firstCommand", () => {
  it.each([
    ["cd src && npm test; echo ok", ["cd src", "npm test", "echo ok"]],
    ["ls | head -3 || true", ["ls | head -3", "true"]],
    ["if test -f a; then cat a; fi && echo b", ["if test -f a; then cat a; fi", "echo b"]],
    ["for f in a b; do echo $f; done", ["for f in a b; do echo $f; done"]],
    ["(cd a; ls) & wait", ["(cd a; ls)", "wait"]],
    ["case $x in a) echo a;; b) echo b;; esac; ls", ["case $x in a) echo a;; b) echo b;; esac", "ls"]],
    ["{ ls; pwd; }; echo", ["{ ls; pwd; }", "echo"]],
    ["echo 'a; b'", ["echo 'a; b'"]],
    [";\n ;", []],
  ])("%j", (command, pieces) => {
    expect(splitCommands(command)).toEqual(pieces);
  });

  it("collapses whitespace in the first command and counts the rest", () => {
    expect(firstCommand("npm   run\tbuild && npm test && ls")).toEqual({ first: "npm run build", more: 2 });
    expect(firstCommand("")).toEqual({ first: "", more: 0 });
  });

  it.each([
    [0, ""],
    [1, "and 1 more command"],
    [3, "and 3 more commands"],
  ])("moreCommandsText(%i)", (count, text) => {
    expect(moreCommandsText(count)).toBe(text);
  });
});
