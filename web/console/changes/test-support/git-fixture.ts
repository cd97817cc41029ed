// Real git repositories made at test time, and the diffs git prints for them.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

export interface GitFixture {
  readonly root: string;
  write(path: string, contents: string | Uint8Array): void;
  remove(path: string): void;
  chmod(path: string, mode: number): void;
  git(...args: string[]): string;
  /** Stages everything and commits it. */
  commit(message: string): void;
  /** The staged changes as `git diff` prints them, renames detected. */
  stagedDiff(...extra: string[]): string;
  dispose(): void;
}

export function createGitFixture(): GitFixture {
  const root = mkdtempSync(join(tmpdir(), "mzx-git-"));
  const git = (...args: string[]) =>
    execFileSync("git", ["-c", "user.name=Test", "-c", "user.email=test@example.invalid", "-c", "core.autocrlf=false", ...args], {
      cwd: root,
      encoding: "utf8",
      maxBuffer: 512 * 1024 * 1024,
    });
  git("init", "-q", "-b", "main");
  git("config", "core.fileMode", "true");
  return {
    root,
    write(path, contents) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), contents);
    },
    remove(path) {
      rmSync(join(root, path));
    },
    chmod(path, mode) {
      chmodSync(join(root, path), mode);
    },
    git,
    commit(message) {
      git("add", "-A");
      git("commit", "-q", "--allow-empty", "-m", message);
    },
    stagedDiff(...extra) {
      git("add", "-A");
      return git("diff", "--cached", "-M", ...extra);
    },
    dispose() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}
