// The review shown by the changes test page: one repository's snapshot with a few kinds of change.
import { create } from "@bufbuild/protobuf";
import { gzipSync, strToU8 } from "fflate";

import {
  WorkspaceDiffCompression,
  WorkspaceFileChangeType,
  WorkspaceSnapshotSchema,
  type WorkspaceSnapshot,
} from "../api/gen/mirtolex/workspace/v1/workspace_pb.ts";

export const FIXTURE_RUN_ID = "run_review";

const DIFF = `diff --git a/src/app.ts b/src/app.ts
index 1111111..2222222 100644
--- a/src/app.ts
+++ b/src/app.ts
@@ -1,7 +1,8 @@
 import { start } from "./server";
 
-const port = 3000;
+const port = Number(process.env.PORT ?? 3000);
+const host = "127.0.0.1";
 
 export function main() {
-  start(port);
+  start(port, host);
 }
diff --git a/src/util/strings.ts b/src/util/strings.ts
new file mode 100644
index 0000000..3333333
--- /dev/null
+++ b/src/util/strings.ts
@@ -0,0 +1,3 @@
+export function shout(text: string): string {
+  return text.toUpperCase();
+}
diff --git a/docs/readme.md b/docs/readme.md
index 4444444..5555555 100644
--- a/docs/readme.md
+++ b/docs/readme.md
@@ -1,2 +1,2 @@
 # App
-Run it.
+Run it with \`PORT\` set.
diff --git a/notes/old.txt b/notes/new.txt
similarity index 100%
rename from notes/old.txt
rename to notes/new.txt
diff --git a/assets/logo.png b/assets/logo.png
index 6666666..7777777 100644
Binary files a/assets/logo.png and b/assets/logo.png differ
`;

export const FIXTURE_PATHS = ["src/app.ts", "src/util/strings.ts", "docs/readme.md", "notes/new.txt", "assets/logo.png"];

export function fixtureSnapshots(): WorkspaceSnapshot[] {
  const stat = (path: string, changeType: WorkspaceFileChangeType, additions: bigint, deletions: bigint, extra: { previousPath?: string; isBinary?: boolean } = {}) => ({
    path,
    changeType,
    additions,
    deletions,
    ...extra,
  });
  return [
    create(WorkspaceSnapshotSchema, {
      id: "snap_1",
      runId: FIXTURE_RUN_ID,
      repository: { repositoryId: "repo_app", repositoryFullName: "acme/app", isPrimary: true },
      baseBranch: "main",
      finalBranch: "mzx/tidy-server",
      changedFiles: [
        stat("src/app.ts", WorkspaceFileChangeType.MODIFIED, 3n, 2n),
        stat("src/util/strings.ts", WorkspaceFileChangeType.ADDED, 3n, 0n),
        stat("docs/readme.md", WorkspaceFileChangeType.MODIFIED, 1n, 1n),
        stat("notes/new.txt", WorkspaceFileChangeType.RENAMED, 0n, 0n, { previousPath: "notes/old.txt" }),
        stat("assets/logo.png", WorkspaceFileChangeType.MODIFIED, 0n, 0n, { isBinary: true }),
      ],
      compressedUnifiedDiff: gzipSync(strToU8(DIFF)),
      diffCompression: WorkspaceDiffCompression.GZIP,
      version: 2n,
    }),
  ];
}
