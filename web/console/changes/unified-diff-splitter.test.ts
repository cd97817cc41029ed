import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { ChangesSnapshot, SnapshotChangedFile } from "./changes-snapshot-loader.ts";
import { flattenSnapshots, summarizeReviewFiles } from "./review-files.ts";
import { createGitFixture, type GitFixture } from "./test-support/git-fixture.ts";
import { splitUnifiedDiff, unquoteGitPath } from "./unified-diff-splitter.ts";

const TAB_NAME = "tab\tname.txt";
const QUOTE_NAME = 'say "hi".txt';

describe("UnifiedDiffSplitter on git's own output", () => {
  let repo: GitFixture;
  let diff: string;
  let segments: Map<string, string>;

  beforeAll(() => {
    repo = createGitFixture();
    repo.write("keep.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
    repo.write("moved-same.txt", "unchanged content\nacross the rename\nline three\n");
    repo.write("moved-edit.txt", "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta\ntheta\n");
    repo.write("gone.txt", "soon removed\n");
    repo.write("script.sh", "#!/bin/sh\necho hi\n");
    repo.write("windows.txt", "first\r\nsecond\r\n");
    repo.commit("base");

    repo.write("keep.txt", "one\ntwo\nTHREE\nfour\nfive\nsix\nseven\neight\n");
    repo.git("mv", "moved-same.txt", "renamed-same.txt");
    repo.git("mv", "moved-edit.txt", "renamed-edit.txt");
    repo.write("renamed-edit.txt", "alpha\nbeta\ngamma\nDELTA\nepsilon\nzeta\neta\ntheta\n");
    repo.remove("gone.txt");
    repo.write("added.txt", "brand new\n");
    repo.write("café/naïve.txt", "unicode path\n");
    repo.write(TAB_NAME, "tab in the name\n");
    repo.write(QUOTE_NAME, "quote in the name\n");
    repo.write("image.bin", new Uint8Array([0, 1, 2, 0, 255, 254, 0, 3]));
    repo.chmod("script.sh", 0o755);
    repo.write("windows.txt", "first\r\nchanged\r\n");
    diff = repo.stagedDiff();
    segments = splitUnifiedDiff(diff);
  });
  afterAll(() => repo.dispose());

  it.each([
    // path, the start of a line its segment must hold
    ["keep.txt", "+THREE"],
    ["renamed-same.txt", "rename to renamed-same.txt"],
    ["renamed-edit.txt", "+DELTA"],
    ["gone.txt", "deleted file mode"],
    ["added.txt", "+brand new"],
    ["café/naïve.txt", "+unicode path"],
    [TAB_NAME, "+tab in the name"],
    [QUOTE_NAME, "+quote in the name"],
    ["image.bin", "Binary files"],
    ["script.sh", "new mode 100755"],
    ["windows.txt", "+changed\r"],
  ])("finds %j with its own segment", (path, line) => {
    const segment = segments.get(path);
    expect(segment, path).toBeDefined();
    expect(segment?.startsWith("diff --git ")).toBe(true);
    expect(segment?.split("\n").some((held) => held.startsWith(line)), line).toBe(true);
    // A segment holds exactly one file.
    expect(segment?.match(/^diff --git /gm)).toHaveLength(1);
  });

  it("writes octal-escaped and C-escaped names quoted, and unquotes them to characters", () => {
    expect(diff).toContain('"a/caf\\303\\251/na\\303\\257ve.txt"');
    expect(diff).toContain('"b/tab\\tname.txt"');
    expect(diff).toContain('"b/say \\"hi\\".txt"');
  });

  it("keys a renamed file under its previous path as well", () => {
    expect(segments.get("moved-same.txt")).toBe(segments.get("renamed-same.txt"));
    expect(segments.get("moved-edit.txt")).toBe(segments.get("renamed-edit.txt"));
  });

  it("has one key per file and its source, nothing else", () => {
    expect([...segments.keys()].sort()).toEqual(
      ["keep.txt", "renamed-same.txt", "moved-same.txt", "renamed-edit.txt", "moved-edit.txt", "gone.txt", "added.txt", "café/naïve.txt", TAB_NAME, QUOTE_NAME, "image.bin", "script.sh", "windows.txt"].sort(),
    );
  });
});

describe("unquoteGitPath", () => {
  it.each([
    ['"caf\\303\\251"', "café"],
    ['"a\\tb\\nc\\rd"', "a\tb\nc\rd"],
    ['"back\\\\slash \\"q\\""', 'back\\slash "q"'],
    ['"lone \\x"', "lone \\x"],
    ['"bad \\377 byte"', "bad \uFFFD byte"],
    ["plain name", "plain name"],
    ['"', '"'],
  ])("%s → %j", (quoted, plain) => {
    expect(unquoteGitPath(quoted)).toBe(plain);
  });
});

function snapshot(overrides: Partial<ChangesSnapshot> & { changedFiles: SnapshotChangedFile[] }): ChangesSnapshot {
  return {
    id: "snap",
    runId: "run_1",
    repositoryId: "repo",
    projectRepositoryLinkId: "",
    repositoryFullName: "acme/app",
    workspaceRelativePath: "",
    isPrimary: false,
    baseBranch: "main",
    finalBranch: "mzx/run_1",
    baseCommitSha: "",
    finalCommitSha: "",
    unifiedDiff: "",
    diffTruncated: false,
    containsBinaryChanges: false,
    capturedAt: "",
    version: "1",
    ...overrides,
  };
}

const stat = (path: string, changeType: SnapshotChangedFile["changeType"], extra: Partial<SnapshotChangedFile> = {}): SnapshotChangedFile => ({
  path,
  changeType,
  additions: 1,
  deletions: 0,
  isBinary: false,
  diffTruncated: false,
  ...extra,
});

describe("flattening snapshots into review files", () => {
  let first: GitFixture;
  let second: GitFixture;
  let firstDiff: string;
  let secondDiff: string;

  beforeAll(() => {
    first = createGitFixture();
    first.write("src/main.ts", "export const a = 1;\n");
    first.write("old-name.txt", "stays\nthe same\n");
    first.commit("base");
    first.write("src/main.ts", "export const a = 2;\n");
    first.write("old-name.txt", "stays\nthe same\nmore\n");
    // No rename detection: the file shows as a change of its old path.
    first.git("add", "-A");
    firstDiff = first.git("diff", "--cached", "--no-renames");
    second = createGitFixture();
    second.write("src/main.ts", "fn main() {}\n");
    second.commit("base");
    second.write("src/main.ts", "fn main() { run() }\n");
    secondDiff = second.stagedDiff();
  });
  afterAll(() => {
    first.dispose();
    second.dispose();
  });

  it("prefixes every path with its repository when there are two, and finds a file under its previous path", () => {
    const files = flattenSnapshots([
      snapshot({
        repositoryFullName: "acme/web",
        unifiedDiff: firstDiff,
        changedFiles: [stat("src/main.ts", "modified"), stat("new-name.txt", "renamed", { previousPath: "old-name.txt" })],
      }),
      snapshot({ repositoryFullName: "acme/core", unifiedDiff: secondDiff, changedFiles: [stat("src/main.ts", "modified")] }),
    ]);
    expect(files.map((file) => [file.path, file.previousPath])).toEqual([
      ["acme/web:src/main.ts", undefined],
      ["acme/web:new-name.txt", "acme/web:old-name.txt"],
      ["acme/core:src/main.ts", undefined],
    ]);
    expect(files[0]?.patch).toContain("+export const a = 2;");
    expect(files[1]?.patch).toContain("+more");
    expect(files[2]?.patch).toContain("+fn main() { run() }");
  });

  it("keeps paths bare for one repository and maps the display kinds", () => {
    const kinds = (["added", "copied", "untracked", "deleted", "renamed", "modified", "unmerged", "unspecified"] as const).map((type) =>
      stat(`${type}.txt`, type),
    );
    const files = flattenSnapshots([snapshot({ changedFiles: [...kinds, stat("blob.png", "added", { isBinary: true })] })]);
    expect(files.map((file) => [file.path, file.changeType])).toEqual([
      ["added.txt", "added"],
      ["copied.txt", "added"],
      ["untracked.txt", "added"],
      ["deleted.txt", "deleted"],
      ["renamed.txt", "renamed"],
      ["modified.txt", "modified"],
      ["unmerged.txt", "modified"],
      ["unspecified.txt", "modified"],
      ["blob.png", "binary"],
    ]);
  });

  it("gives a truncated snapshot's files no patches and its trimmed text as their message", () => {
    const files = flattenSnapshots([
      snapshot({ diffTruncated: true, unifiedDiff: `  ${firstDiff}  `, changedFiles: [stat("src/main.ts", "modified")] }),
      snapshot({ diffTruncated: true, unifiedDiff: "  \n ", changedFiles: [stat("b.txt", "modified")] }),
    ]);
    expect(files[0]).toMatchObject({ snapshotDiffTruncated: true, snapshotDiffMessage: firstDiff.trim() });
    expect(files[0]?.patch).toBeUndefined();
    expect(files[1]).not.toHaveProperty("snapshotDiffMessage");
  });

  it("sums the files' counts", () => {
    const files = flattenSnapshots([snapshot({ changedFiles: [stat("a", "added", { additions: 3, deletions: 1 }), stat("b", "modified", { additions: 4, deletions: 5 })] })]);
    expect(summarizeReviewFiles(files)).toEqual({ files: 2, additions: 7, deletions: 6 });
  });
});
