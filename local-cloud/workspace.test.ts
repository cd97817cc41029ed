import { accessSync, constants, mkdtempSync, rmSync, unlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";

import { afterEach, describe, expect, it } from "vitest";

import { WorkspaceFileChangeType } from "../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { makeWorkspace, openWorkspace } from "./workspace.ts";

const folders: string[] = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});
const scratch = () => {
  const folder = mkdtempSync(join(tmpdir(), "mzx-workspace-"));
  folders.push(folder);
  return join(folder, "tree");
};

const FILES = {
  "README.md": "# Demo\n",
  "src/app.js": "export const answer = 41;\n",
  "src/old.js": "export const old = true;\n",
  "scripts/check.sh": "#!/usr/bin/env bash\necho checked\n",
};

describe("a session's workspace", () => {
  it("is a git tree of the project's files, whose scripts run", async () => {
    const workspace = await makeWorkspace(scratch(), FILES);
    expect(workspace.read("README.md")).toBe("# Demo\n");
    expect(workspace.read("missing.txt")).toBeUndefined();
    accessSync(join(workspace.folder, "scripts/check.sh"), constants.X_OK);
    expect(await workspace.command("scripts/check.sh && git log --oneline | wc -l")).toEqual({ output: "checked\n1\n", exitCode: 0 });
    expect((await workspace.command("exit 3")).exitCode).toBe(3);
    expect(() => workspace.read("../outside")).toThrow(/outside the workspace/);
    expect(() => workspace.write("/etc/passwd", "no")).toThrow(/outside the workspace/);
  });

  it("snapshots its changes against the start, untracked and deleted files included, without touching the agent's index", async () => {
    const folder = scratch();
    const workspace = await makeWorkspace(folder, FILES, { "src/app.js": "export const answer = 42;\n" });
    workspace.write("src/new.js", "export const added = 1;\nexport const more = 2;\n");
    unlinkSync(join(folder, "src/old.js"));
    const snapshot = await workspace.snapshot("r-1", { id: "repo-1", fullName: "demo/app" });
    expect(snapshot.repository).toMatchObject({ repositoryId: "repo-1", repositoryFullName: "demo/app", isPrimary: true });
    expect(snapshot.changedFiles.map((file) => [file.path, WorkspaceFileChangeType[file.changeType], Number(file.additions), Number(file.deletions)])).toEqual([
      ["src/app.js", "MODIFIED", 1, 1],
      ["src/new.js", "ADDED", 2, 0],
      ["src/old.js", "DELETED", 0, 1],
    ]);
    const diff = gunzipSync(snapshot.compressedUnifiedDiff).toString();
    expect(diff).toContain("-export const answer = 41;\n+export const answer = 42;");
    expect(diff).toContain("+export const more = 2;");
    // The agent's own index still knows nothing of the new file.
    expect((await workspace.command("git status --short")).output).toContain("?? src/new.js");
  });

  it("is kept as it is when made again, so a run with --keep finds its changes", async () => {
    const folder = scratch();
    const first = await makeWorkspace(folder, FILES);
    first.write("NOTES.md", "kept\n");
    const again = await makeWorkspace(folder, { "README.md": "# Another\n" });
    expect(again.read("NOTES.md")).toBe("kept\n");
    expect(openWorkspace(folder).read("README.md")).toBe("# Demo\n");
  });
});
