// Every line the classifier calls read-only is run for real inside a read-only sandbox
// (bubblewrap: the whole file system bound read-only, no network) in a scratch git repository;
// none may try to write. The shell parser of mvdan/sh (sh-syntax, WASM) checks the same lines'
// redirections and here-documents (its tree shows the redirections of top-level statements).
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import fc from "fast-check";
import { parse } from "sh-syntax";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { isReadOnlyCommand, tokenize } from "../../web/console/transcript/read-only-command-classifier.ts";

const PART_CASES = [
  "git -C repo log --oneline | head -5",
  "sed -n 1,5p file.txt",
  "cat file.txt > /dev/null",
  "bash -lc 'rg foo'",
  "xargs -I {} cat {}",
  "git status",
  "git diff HEAD",
  "git show --stat",
  "find . -name '*.ts'",
  "sort -u file.txt",
  "uniq file.txt",
  "tree -L 1",
  "ls -la 2>&1 | wc -l",
  "cat < file.txt",
  "echo done; pwd",
];

const COMMAND_WORDS = ["cat", "cd", "echo", "head", "ls", "pwd", "tail", "wc", "grep", "cut", "tr", "nl", "rg", "tree", "find", "sort", "uniq", "git", "sed", "xargs"];
const ARGUMENTS = [
  "-n", "-5", "-la", "-o", "-i", "-f", "-e", "p", "1,5p", "s/a/b/w out", "'s/a/b/'", "--output=out", "--in-place", "--pre=cat",
  "-delete", "-exec", "rm", "status", "log", "diff", "show", "push", "--oneline", "-C", "repo", "file.txt", "src", "'a b'",
  "\"x y\"", "{}", "-I", "out", "--quiet", ".", "-name", "'*.ts'",
];
const SEPARATORS = [" ; ", " && ", " || ", " | ", "\n", " |& "];
const REDIRECTIONS = ["", "", " > /dev/null", " 2>&1", " 2>/dev/null", " < file.txt", " > out", " >> out", " &> /dev/null", " >&2"];

const simpleCommand = fc
  .tuple(fc.constantFrom(...COMMAND_WORDS), fc.array(fc.constantFrom(...ARGUMENTS), { maxLength: 4 }), fc.constantFrom(...REDIRECTIONS))
  .map(([name, args, redirection]) => [name, ...args].join(" ") + redirection);
const commandLine = fc
  .tuple(simpleCommand, fc.array(fc.tuple(fc.constantFrom(...SEPARATORS), simpleCommand), { maxLength: 2 }))
  .map(([first, rest]) => first + rest.map(([separator, command]) => separator + command).join(""));

function readOnlyCorpus(): string[] {
  const generated = fc.sample(commandLine, { numRuns: 4_000, seed: 20 }).filter(isReadOnlyCommand);
  return [...new Set([...PART_CASES, ...generated])].slice(0, 250);
}

const SANDBOX = ["--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-net", "--die-with-parent"];
let repository: string;
const corpus = readOnlyCorpus();

function git(...args: string[]): void {
  const result = spawnSync("git", ["-c", "user.name=Test", "-c", "user.email=test@example.com", ...args], { cwd: repository });
  if (result.status !== 0) throw new Error(result.stderr.toString());
}

beforeAll(() => {
  repository = mkdtempSync(join(tmpdir(), "read-only-commands-"));
  mkdirSync(join(repository, "src"));
  mkdirSync(join(repository, "repo"));
  writeFileSync(join(repository, "file.txt"), "b\na\na\nfoo\n");
  writeFileSync(join(repository, "src", "a.ts"), "export const a = 1;\n");
  git("init", "-q");
  git("add", ".");
  git("commit", "-q", "-m", "start");
  writeFileSync(join(repository, "file.txt"), "changed\n");
  spawnSync("git", ["init", "-q"], { cwd: join(repository, "repo") });
});

afterAll(() => {
  rmSync(repository, { recursive: true, force: true });
});

describe("read-only commands in a read-only sandbox", () => {
  it("can start the sandbox", () => {
    const probe = spawnSync("bwrap", [...SANDBOX, "sh", "-c", "echo x > probe"], { cwd: repository, encoding: "utf8" });
    expect(probe.error).toBeUndefined();
    expect(probe.stderr).toContain("Read-only file system");
  });

  it(`runs ${corpus.length} read-only lines without a single write`, () => {
    expect(corpus.length).toBeGreaterThan(100);
    const writers = corpus.filter((command) => {
      const run = spawnSync("bwrap", [...SANDBOX, "--chdir", repository, "bash", "-c", command], {
        encoding: "utf8",
        stdio: ["ignore", "ignore", "pipe"],
        timeout: 5_000,
        env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: repository, GIT_PAGER: "cat", PAGER: "cat" },
      });
      return (run.stderr ?? "").includes("Read-only file system");
    });
    expect(writers).toEqual([]);
  }, 120_000);
});

describe("the classifier against the sh-syntax parser", () => {
  const WRITING_REDIRECTIONS = new Set([">", ">>", ">|", "&>", "&>>"]);

  it("finds no here-document or writing redirection the parser sees", async () => {
    const disagreements: string[] = [];
    for (const command of corpus) {
      const file = await parse(command);
      for (const statement of file.Stmts) {
        for (const redirect of statement.Redirs) {
          const target = redirect.Word?.Lit ?? "";
          const writes = WRITING_REDIRECTIONS.has(redirect.Op) && target !== "/dev/null";
          const duplicates = (redirect.Op === ">&" || redirect.Op === "<&") && !/^(?:\d+|-)$/.test(target);
          if (redirect.Hdoc || redirect.Op === "<<<" || writes || duplicates) disagreements.push(command);
        }
      }
    }
    expect(disagreements).toEqual([]);
  });

  it.each([
    ["cat <<EOF\nbody\nEOF", "<<"],
    ["cat <<-EOF\n\tbody\n\tEOF", "<<-"],
    ["cat <<< word", "<<<"],
    ["ls > out", ">"],
    ["ls 2>> log", ">>"],
    ["ls &> all", "&>"],
  ])("sees the same redirection in %j", async (command, operator) => {
    const file = await parse(command);
    const operators = file.Stmts.flatMap((statement) => statement.Redirs.map((redirect) => redirect.Op));
    expect(operators).toContain(operator === "<<-" ? "<<-" : operator);
    expect(tokenize(command).some((token) => token.kind === "operator" && token.text === operator)).toBe(true);
    expect(isReadOnlyCommand(command)).toBe(false);
  });

  it.each([["ls $(pwd)"], ["ls `pwd`"], ['ls "$(pwd)"'], ["echo $(echo ')')"]])("marks the substitution in %j", (command) => {
    expect(tokenize(command).some((token) => token.kind === "word" && token.substitution)).toBe(true);
    expect(isReadOnlyCommand(command)).toBe(false);
  });
});
