import { gzipSync } from "node:zlib";

import { create } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import { gunzipSync } from "fflate";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createTrustingFetch, pageOf, startControlPlane, type ControlPlane } from "../../../testing/control-plane";
import type { MessageInitShape } from "@bufbuild/protobuf";
import {
  WorkspaceDiffCompression,
  WorkspaceFileChangeType,
  WorkspaceSnapshotSchema,
  WorkspaceSnapshotService,
  type WorkspaceSnapshot,
} from "../../api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { createPrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import { GUNZIP_INPUT_PIECE_BYTES, gunzipCapped } from "./capped-gunzip.ts";
import { ChangesSnapshotLoader, MAX_INFLATED_DIFF_BYTES } from "./changes-snapshot-loader.ts";

const gzip = (text: string | Uint8Array) => new Uint8Array(gzipSync(text));

function snapshot(id: string, repositoryId: string, version: bigint, extra: Omit<MessageInitShape<typeof WorkspaceSnapshotSchema>, "$typeName"> = {}): WorkspaceSnapshot {
  return create(WorkspaceSnapshotSchema, {
    id,
    runId: "run_1",
    repository: { repositoryId, repositoryFullName: `acme/${repositoryId}` },
    version,
    ...extra,
  });
}

describe("ChangesSnapshotLoader against the control-plane stand-in", () => {
  let plane: ControlPlane;
  let loader: ChangesSnapshotLoader;
  const serve = (snapshots: WorkspaceSnapshot[]) =>
    plane.handle(WorkspaceSnapshotService, {
      listWorkspaceSnapshots: (request) => {
        const page = pageOf(snapshots, request);
        return { snapshots: page.items, nextPageToken: page.nextPageToken };
      },
    });

  beforeAll(async () => {
    plane = await startControlPlane();
    const clients = createPrimaryApiClients({ origin: plane.origin, fetch: createTrustingFetch(plane.caCertificate) });
    loader = new ChangesSnapshotLoader(clients.workspaceSnapshots);
  });
  afterAll(() => plane.close());
  beforeEach(() => plane.reset());

  it("pages through every snapshot of the run, 100 at a time", async () => {
    serve(Array.from({ length: 230 }, (_, index) => snapshot(`s${index}`, `repo${index}`, 1n)));
    const loaded = await loader.load("run_1");
    expect(loaded).toHaveLength(230);
    const sent = plane.calls.map((call) => call.request as { runId: string; repositoryId: string; pageSize: number; pageToken: string });
    expect(sent.map(({ runId, repositoryId, pageSize, pageToken }) => ({ runId, repositoryId, pageSize, pageToken }))).toEqual([
      { runId: "run_1", repositoryId: "", pageSize: 100, pageToken: "" },
      { runId: "run_1", repositoryId: "", pageSize: 100, pageToken: "offset:100" },
      { runId: "run_1", repositoryId: "", pageSize: 100, pageToken: "offset:200" },
    ]);
  });

  it("keeps the newest version per repository as 64-bit integers, first seen on a tie, primary first", async () => {
    serve([
      snapshot("a9", "a", 9n),
      snapshot("a10", "a", 10n),
      snapshot("b999", "b", 999n),
      snapshot("bmax", "b", 9_223_372_036_854_775_807n),
      // Equal as doubles, different as integers.
      snapshot("c992", "c", 9_007_199_254_740_992n),
      snapshot("c993", "c", 9_007_199_254_740_993n),
      snapshot("d-first", "d", 5n),
      snapshot("d-second", "d", 5n),
      snapshot("primary", "p", 1n, { repository: { repositoryId: "p", isPrimary: true } }),
    ]);
    const loaded = await loader.load("run_1");
    expect(loaded.map((s) => [s.id, s.version])).toEqual([
      ["primary", "1"],
      ["a10", "10"],
      ["bmax", "9223372036854775807"],
      ["c993", "9007199254740993"],
      ["d-first", "5"],
    ]);
    expect(loaded[0]?.isPrimary).toBe(true);
    expect(loaded[1]?.isPrimary).toBe(false);
  });

  it.each([
    ["a gzip from zlib", gzip("diff --git a/x b/x\n+ok\n"), WorkspaceDiffCompression.GZIP, "diff --git a/x b/x\n+ok\n"],
    ["invalid UTF-8, replaced", gzip(new Uint8Array([0x61, 0xff, 0x62])), WorkspaceDiffCompression.GZIP, "a\uFFFDb"],
    ["ZSTD, not read", new Uint8Array([0x28, 0xb5, 0x2f, 0xfd, 0, 0, 0]), WorkspaceDiffCompression.ZSTD, ""],
    ["no compression named", gzip("text"), WorkspaceDiffCompression.UNSPECIFIED, ""],
    ["a corrupt gzip", gzip("diff --git a/x b/x\n").map((byte, index) => (index > 12 ? byte ^ 0x5a : byte)), WorkspaceDiffCompression.GZIP, ""],
    ["a gzip cut short", gzip("x".repeat(10_000)).subarray(0, 20), WorkspaceDiffCompression.GZIP, ""],
  ])("reads %s", async (_, compressedUnifiedDiff, diffCompression, text) => {
    serve([snapshot("s", "r", 1n, { compressedUnifiedDiff, diffCompression })]);
    const [loaded] = await loader.load("run_1");
    expect(loaded?.unifiedDiff).toBe(text);
  });

  it("maps the changed files, clamping counts above 2^53 - 1", async () => {
    serve([
      snapshot("s", "r", 1n, {
        changedFiles: [
          { path: "new.txt", previousPath: "old.txt", changeType: WorkspaceFileChangeType.RENAMED, additions: 18_446_744_073_709_551_615n, deletions: 3n },
          { path: "odd.txt", changeType: 42 as WorkspaceFileChangeType, isBinary: true, diffTruncated: true },
        ],
      }),
    ]);
    const [loaded] = await loader.load("run_1");
    expect(loaded?.changedFiles).toEqual([
      { path: "new.txt", previousPath: "old.txt", changeType: "renamed", additions: Number.MAX_SAFE_INTEGER, deletions: 3, isBinary: false, diffTruncated: false },
      { path: "odd.txt", changeType: "unspecified", additions: 0, deletions: 0, isBinary: true, diffTruncated: true },
    ]);
    expect(loaded).toMatchObject({ repositoryFullName: "acme/r", projectRepositoryLinkId: "", workspaceRelativePath: "", isPrimary: false });
  });

  // Last: inflating 64 MiB holds the event loop (the stand-in's too) long enough to drop idle connections.
  it("reads a bomb past 64 MiB as empty text", async () => {
    serve([snapshot("s", "r", 1n, { compressedUnifiedDiff: gzip(new Uint8Array(MAX_INFLATED_DIFF_BYTES + 1)), diffCompression: WorkspaceDiffCompression.GZIP })]);
    const [loaded] = await loader.load("run_1");
    expect(loaded?.unifiedDiff).toBe("");
  });

  it("fails when the listing fails", async () => {
    plane.handle(WorkspaceSnapshotService, {
      listWorkspaceSnapshots: () => {
        throw new ConnectError("nope", Code.Unavailable);
      },
    });
    await expect(loader.load("run_1")).rejects.toThrow("nope");
  });
});

describe("the capped gunzip", () => {
  // The most one input piece can inflate to (deflate's best ratio is about 1032:1).
  const ONE_PIECE_OUT = GUNZIP_INPUT_PIECE_BYTES * 1032 + 65_536;

  it("stops a bomb within one piece past the cap instead of inflating it whole", () => {
    const cap = 4 * 1024 * 1024;
    const bomb = gzip(new Uint8Array(256 * 1024 * 1024));
    expect(bomb.length).toBeLessThan(300_000);
    const outcome = gunzipCapped(bomb, cap);
    expect(outcome.ok).toBe(false);
    if (outcome.ok) return;
    expect(outcome.reason).toBe("too-large");
    expect(outcome.inflatedBytes).toBeGreaterThan(cap);
    expect(outcome.inflatedBytes).toBeLessThanOrEqual(cap + ONE_PIECE_OUT);
  });

  it("gives exactly what a one-shot inflation gives, up to and at the cap", () => {
    const text = new TextEncoder().encode("line of a diff\n".repeat(100_000));
    const packed = gzip(text);
    const outcome = gunzipCapped(packed, text.length);
    expect(outcome.ok && Buffer.from(outcome.bytes).equals(Buffer.from(gunzipSync(packed)))).toBe(true);
    expect(gunzipCapped(packed, text.length - 1)).toMatchObject({ ok: false, reason: "too-large" });
  });
});
