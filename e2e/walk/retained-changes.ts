// What the control plane retained of a finished session's sandbox: one repository's snapshot with
// its gzipped unified diff, as WorkspaceSnapshotService lists it.
import { gzipSync } from "node:zlib";

import { create } from "@bufbuild/protobuf";

import { WorkspaceDiffCompression, WorkspaceFileChangeType, WorkspaceSnapshotSchema, type WorkspaceSnapshot } from "../../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";

const DIFF = `diff --git a/CMakeLists.txt b/CMakeLists.txt
index 1111111..2222222 100644
--- a/CMakeLists.txt
+++ b/CMakeLists.txt
@@ -1,3 +1,4 @@
 cmake_minimum_required(VERSION 3.25)
 project(app CXX)
+find_package(Threads REQUIRED)
 add_executable(app src/main.cpp)
diff --git a/src/main.cpp b/src/main.cpp
index 3333333..4444444 100644
--- a/src/main.cpp
+++ b/src/main.cpp
@@ -1,2 +1,2 @@
-#include <windows.h>
+#include <thread>
 int main() {}
`;

export const RETAINED_PATHS = ["CMakeLists.txt", "src/main.cpp"] as const;

export function retainedSnapshots(runId: string): WorkspaceSnapshot[] {
  return [
    create(WorkspaceSnapshotSchema, {
      id: `snap_${runId}`,
      runId,
      repository: { repositoryId: "repo_app", repositoryFullName: "acme/app", isPrimary: true },
      baseBranch: "main",
      finalBranch: `mzx/${runId}`,
      changedFiles: [
        { path: "CMakeLists.txt", changeType: WorkspaceFileChangeType.MODIFIED, additions: 1n, deletions: 0n },
        { path: "src/main.cpp", changeType: WorkspaceFileChangeType.MODIFIED, additions: 1n, deletions: 1n },
      ],
      compressedUnifiedDiff: new Uint8Array(gzipSync(DIFF)),
      diffCompression: WorkspaceDiffCompression.GZIP,
      version: 1n,
    }),
  ];
}
