// A run's workspace in its sandbox: a real git working tree made from the project's files, in
// which the agent reads, edits and runs commands, and whose changes against the start commit are
// the snapshot the control plane retains when the run ends.
import { execFile } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { promisify } from "node:util";
import { gzipSync } from "node:zlib";

import { create } from "@bufbuild/protobuf";

import {
  WorkspaceDiffCompression,
  WorkspaceFileChangeType,
  WorkspaceSnapshotSchema,
  type WorkspaceSnapshot,
} from "../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";

const run = promisify(execFile);

/** Files by their path in the tree. */
export type FileSet = Readonly<Record<string, string>>;

// Commits need an author; the sandbox has no user configuration of its own.
const GIT_ENV = {
  GIT_AUTHOR_NAME: "Mirtolex sandbox",
  GIT_AUTHOR_EMAIL: "sandbox@localhost",
  GIT_COMMITTER_NAME: "Mirtolex sandbox",
  GIT_COMMITTER_EMAIL: "sandbox@localhost",
  GIT_CONFIG_NOSYSTEM: "1",
  GIT_CONFIG_GLOBAL: "/dev/null",
};

const CHANGE_TYPES: Readonly<Record<string, WorkspaceFileChangeType>> = {
  A: WorkspaceFileChangeType.ADDED,
  M: WorkspaceFileChangeType.MODIFIED,
  D: WorkspaceFileChangeType.DELETED,
  R: WorkspaceFileChangeType.RENAMED,
  C: WorkspaceFileChangeType.COPIED,
  U: WorkspaceFileChangeType.UNMERGED,
};

export interface CommandResult {
  readonly output: string;
  readonly exitCode: number;
}

/** The linked repository a workspace is a checkout of. */
export interface SnapshotRepository {
  readonly id: string;
  readonly fullName: string;
}

export interface Workspace {
  readonly folder: string;
  /** The text of a file, or undefined when it is not there. */
  read(path: string): string | undefined;
  write(path: string, text: string): void;
  /** Runs a shell command in the tree; its output is stdout and stderr together. */
  command(command: string, signal?: AbortSignal): Promise<CommandResult>;
  /** The tree's changes against its start, as the control plane retains them. */
  snapshot(runId: string, repository: SnapshotRepository): Promise<WorkspaceSnapshot>;
}

async function git(folder: string, args: readonly string[], extraEnv: Record<string, string> = {}): Promise<string> {
  const { stdout } = await run("git", args, { cwd: folder, env: { ...process.env, ...GIT_ENV, ...extraEnv }, maxBuffer: 64 * 1024 * 1024 });
  return stdout;
}

/** A path inside the tree, or an error for one that leaves it. */
function inside(folder: string, path: string): string {
  const full = resolve(folder, path);
  const rest = relative(folder, full);
  if (rest === "" || rest.startsWith("..")) throw new Error(`${path} is outside the workspace`);
  return full;
}

function writeFiles(folder: string, files: FileSet): void {
  for (const [path, text] of Object.entries(files)) {
    const full = inside(folder, path);
    mkdirSync(dirname(full), { recursive: true });
    // A script (one that starts with "#!") can be run as a command.
    writeFileSync(full, text, { mode: text.startsWith("#!") ? 0o755 : 0o644 });
  }
}

/** Per changed path: its kind and previous path, from `git diff --name-status -z`. */
function parseNameStatus(text: string): Map<string, { type: WorkspaceFileChangeType; previousPath?: string }> {
  const fields = text.split("\0").filter((field) => field !== "");
  const changes = new Map<string, { type: WorkspaceFileChangeType; previousPath?: string }>();
  for (let index = 0; index < fields.length; ) {
    const status = fields[index++] ?? "";
    const letter = status[0] ?? "";
    const type = CHANGE_TYPES[letter] ?? WorkspaceFileChangeType.UNSPECIFIED;
    if (letter === "R" || letter === "C") {
      const previousPath = fields[index++] ?? "";
      changes.set(fields[index++] ?? "", { type, previousPath });
    } else {
      changes.set(fields[index++] ?? "", { type });
    }
  }
  return changes;
}

/** Per changed path: added and removed lines (none for a binary file), from `git diff --numstat -z`. */
function parseNumstat(text: string): Map<string, { additions: bigint; deletions: bigint; binary: boolean }> {
  const fields = text.split("\0");
  const counts = new Map<string, { additions: bigint; deletions: bigint; binary: boolean }>();
  for (let index = 0; index < fields.length; index += 1) {
    const field = fields[index] ?? "";
    const match = /^(-|\d+)\t(-|\d+)\t(.*)$/s.exec(field);
    if (!match) continue;
    const binary = match[1] === "-";
    let path = match[3] ?? "";
    // A rename leaves the path empty and gives the two paths as the next fields.
    if (path === "") {
      index += 2;
      path = fields[index] ?? "";
    }
    counts.set(path, { additions: binary ? 0n : BigInt(match[1]!), deletions: binary ? 0n : BigInt(match[2]!), binary });
  }
  return counts;
}

export function openWorkspace(folder: string): Workspace {
  return {
    folder,
    read(path) {
      const full = inside(folder, path);
      return existsSync(full) ? readFileSync(full, "utf8") : undefined;
    },
    write(path, text) {
      writeFiles(folder, { [path]: text });
    },
    async command(command, signal) {
      try {
        const { stdout, stderr } = await run("bash", ["-c", `${command} 2>&1`], { cwd: folder, timeout: 60_000, signal, env: { ...process.env, ...GIT_ENV }, maxBuffer: 8 * 1024 * 1024 });
        return { output: stdout + stderr, exitCode: 0 };
      } catch (failure) {
        const failed = failure as { stdout?: string; stderr?: string; code?: number | string };
        return { output: `${failed.stdout ?? ""}${failed.stderr ?? ""}`, exitCode: typeof failed.code === "number" ? failed.code : 1 };
      }
    },
    async snapshot(runId, repository) {
      const base = (await git(folder, ["rev-list", "--max-parents=0", "HEAD"])).trim().split("\n")[0] ?? "";
      // A separate index, so untracked files count without touching the agent's own index.
      const index = { GIT_INDEX_FILE: join(folder, ".git", "mzx-snapshot-index") };
      await git(folder, ["read-tree", base], index);
      await git(folder, ["add", "-A"], index);
      const diffArgs = ["diff", "--cached", "-M", "--no-color", "--no-ext-diff", base];
      const [diff, names, numbers] = await Promise.all([
        git(folder, diffArgs, index),
        git(folder, [...diffArgs, "--name-status", "-z"], index),
        git(folder, [...diffArgs, "--numstat", "-z"], index),
      ]);
      const counts = parseNumstat(numbers);
      const changedFiles = [...parseNameStatus(names)].map(([path, change]) => {
        const count = counts.get(path) ?? { additions: 0n, deletions: 0n, binary: false };
        return {
          path,
          ...(change.previousPath ? { previousPath: change.previousPath } : {}),
          changeType: change.type,
          additions: count.additions,
          deletions: count.deletions,
          isBinary: count.binary,
        };
      });
      return create(WorkspaceSnapshotSchema, {
        id: `snap_${runId}`,
        runId,
        repository: { repositoryId: repository.id, repositoryFullName: repository.fullName, isPrimary: true },
        baseBranch: "main",
        finalBranch: `mzx/${runId}`,
        baseCommitSha: base,
        changedFiles,
        compressedUnifiedDiff: new Uint8Array(gzipSync(diff)),
        diffCompression: WorkspaceDiffCompression.GZIP,
        containsBinaryChanges: changedFiles.some((file) => file.isBinary),
        capturedAt: new Date().toISOString(),
        version: 1n,
      });
    },
  };
}

/**
 * A new working tree in `folder` with `files` as its first commit on "main", then `changes` written
 * over it and left uncommitted (a run that already did some work). An existing tree is kept.
 */
export async function makeWorkspace(folder: string, files: FileSet, changes: FileSet = {}): Promise<Workspace> {
  if (!existsSync(join(folder, ".git"))) {
    mkdirSync(folder, { recursive: true });
    await git(folder, ["init", "-q", "-b", "main"]);
    writeFiles(folder, files);
    await git(folder, ["add", "-A"]);
    await git(folder, ["commit", "-q", "-m", "Start of the session"]);
    writeFiles(folder, changes);
  }
  return openWorkspace(folder);
}
