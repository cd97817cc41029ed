import { ConnectError, Code } from "@connectrpc/connect";
import { describe, expect, it, vi } from "vitest";

import type { AttachmentModel, RunModel } from "../api/models/page-records.ts";
import { ImportErrorText } from "./import-error-text.ts";
import {
  compactAge,
  groupRows,
  matchRows,
  rowMatches,
  searchWords,
  startBranch,
  toLocalSessions,
  type ContextRepository,
  type ImportPhase,
  type LocalSession,
} from "./import-rows.ts";
import { hexDigest, LocalSessionImporter, NOT_READY, type ImporterBackend } from "./local-session-importer.ts";

const SESSION_ID = "0a1b2c3d-0000-4000-8000-00000000abcd";

function session(extra: Partial<LocalSession> = {}): LocalSession {
  return {
    id: SESSION_ID,
    title: "Fix the flaky login test",
    cwd: "/home/ana/src/console",
    gitBranch: "main",
    repository: null,
    claudeCodeVersion: "2.0.1",
    startedAt: "2026-12-01T10:00:00Z",
    updatedAtMs: 0,
    sizeBytes: 100,
    ...extra,
  };
}

const REPOSITORIES: ContextRepository[] = [
  { fullName: "Mirtolex/Console", defaultBranch: "main", linkedToProject: true, projectRepositoryLinkId: "link_console" },
  { fullName: "mirtolex/unlinked", defaultBranch: "main", linkedToProject: false, projectRepositoryLinkId: "" },
  { fullName: "mirtolex/nolinkid", defaultBranch: "main", linkedToProject: true, projectRepositoryLinkId: "" },
];

describe("matching sessions to repositories", () => {
  it.each<[string, Partial<LocalSession>, { place: string; blocked: string | null; linkId: string | null }]>([
    ["differs only in case", { repository: "mirtolex/console" }, { place: "Mirtolex/Console", blocked: null, linkId: "link_console" }],
    ["is not linked", { repository: "mirtolex/unlinked" }, { place: "mirtolex/unlinked", blocked: "mirtolex/unlinked isn't linked to this project", linkId: null }],
    ["is linked without a link id", { repository: "mirtolex/nolinkid" }, { place: "mirtolex/nolinkid", blocked: "mirtolex/nolinkid isn't linked to this project", linkId: null }],
    ["has none, in a folder", { repository: null, cwd: "C:\\work\\scratch\\" }, { place: "scratch", blocked: null, linkId: null }],
    ["has none and no folder", { repository: null, cwd: null }, { place: "Unknown folder", blocked: null, linkId: null }],
    ["has none and a root folder", { repository: null, cwd: "/" }, { place: "Unknown folder", blocked: null, linkId: null }],
  ])("a session whose repository %s", (_, extra, expected) => {
    const [row] = matchRows([session(extra)], REPOSITORIES);
    expect({ place: row!.place, blocked: row!.blocked, linkId: row!.repository?.linkId ?? null }).toEqual(expected);
  });

  it("groups rows in the fixed order, each keeping the list's order, empty groups left out", () => {
    const rows = matchRows(
      [
        session({ id: "a", repository: "other/x" }),
        session({ id: "b", repository: null }),
        session({ id: "c", repository: "mirtolex/console" }),
        session({ id: "d", repository: null }),
      ],
      REPOSITORIES,
    );
    expect(groupRows(rows).map((group) => [group.heading, group.rows.map((row) => row.session.id)])).toEqual([
      ["In this project's repositories", ["c"]],
      ["Outside a GitHub repository", ["b", "d"]],
      ["In other repositories", ["a"]],
    ]);
    expect(groupRows(rows.filter((row) => row.blocked === null && row.repository === null)).map((group) => group.heading)).toEqual([
      "Outside a GitHub repository",
    ]);
  });
});

describe("search", () => {
  const [row] = matchRows([session({ repository: "mirtolex/console", gitBranch: "feature/Login" })], REPOSITORIES);
  it.each([
    ["", true],
    ["   ", true],
    ["flaky", true],
    ["FLAKY login", true],
    ["flaky  mirtolex/console", true],
    ["feature/login src", true],
    ["flaky nothere", false],
    ["ana", true],
  ])("%j shows the row: %s", (search, shown) => {
    expect(rowMatches(row!, searchWords(search))).toBe(shown);
  });
});

describe("row facts", () => {
  it.each([
    [0, "now"],
    [59_999, "now"],
    [60_000, "1m"],
    [3_599_999, "59m"],
    [3_600_000, "1h"],
    [86_399_999, "23h"],
    [86_400_000, "1d"],
    [-5_000, "now"],
  ])("an age of %i ms reads %s", (age, text) => {
    expect(compactAge(1_000_000_000_000 - age, 1_000_000_000_000)).toBe(text);
  });

  const linked = { linkId: "l", defaultBranch: "main", fullName: "m/c" };
  it.each<[string, string | null, typeof linked | null, string | null]>([
    ["a feature branch", " feature/x ", linked, "feature/x"],
    ["the default branch", "main", linked, null],
    ["a blank branch", "   ", linked, null],
    ["no branch", null, linked, null],
    ["no linked repository", "feature/x", null, null],
    ["a branch that differs from the default only in case", "Main", linked, "Main"],
  ])("%s gives start branch %j", (_, gitBranch, repository, expected) => {
    expect(startBranch({ gitBranch }, repository)).toBe(expected);
  });

  it("reads the shell's list, dropping what is not a session", () => {
    expect(toLocalSessions([{ id: "x", title: "t", updatedAtMs: 5, cwd: null }, { title: "no id" }, 3, null])).toEqual([
      { id: "x", title: "t", cwd: null, gitBranch: null, repository: null, claudeCodeVersion: null, startedAt: null, updatedAtMs: 5, sizeBytes: 0 },
    ]);
    expect(toLocalSessions({ not: "a list" })).toEqual([]);
  });
});

describe("ImportErrorText", () => {
  it.each<[unknown, string | null]>([
    [new Error("[failed_precondition] transcript holds no conversation"), "That session has no conversation to continue."],
    [new ConnectError("import needs a Claude Code agent", Code.InvalidArgument), "Only a Claude Code agent can continue this session."],
    ["uses session attachments, which are not enabled here", "Importing sessions isn't available in this project's region yet."],
    [new Error("no provider connection"), "Choose the AI account Claude Code uses in this project's settings, then import again."],
    [new Error("attachment already in use"), "That upload already started a session. Import the session again."],
    [new Error("Holds No Conversation"), null],
    ["The attachment upload failed (403).", null],
    [new Error("The transcript is too large to import."), null],
  ])("%s → %j", (error, text) => {
    expect(ImportErrorText(error)).toBe(text);
  });
});

const RUN = { id: "run_1" } as RunModel;
const COMPRESSED = new Uint8Array([0x1f, 0x8b, 8, 0, 1, 2, 3]);

function backend(overrides: Partial<ImporterBackend> = {}) {
  const ready = { id: "att_1", status: "ready" } as AttachmentModel;
  return {
    createAttachmentUpload: vi.fn<ImporterBackend["createAttachmentUpload"]>(async () => ({
      attachment: { id: "att_1", status: "pending_upload" } as AttachmentModel,
      uploadUrl: "https://bucket.storage.example/o",
      requiredHeaders: { "content-type": "application/gzip" },
    })),
    completeAttachmentUpload: vi.fn<ImporterBackend["completeAttachmentUpload"]>(async () => ready),
    createRun: vi.fn<ImporterBackend["createRun"]>(async () => RUN),
    ...overrides,
  };
}

function runImport(client: ImporterBackend, extra: { session?: Partial<LocalSession>; linked?: boolean; invoke?: () => Promise<unknown>; upload?: () => Promise<void> } = {}) {
  const phases: ImportPhase[] = [];
  const upload = vi.fn(extra.upload ?? (async () => {}));
  const invoke = vi.fn(extra.invoke ?? (async () => COMPRESSED.slice().buffer));
  let uuid = 0;
  const result = LocalSessionImporter(
    {
      backend: client,
      session: session(extra.session),
      project: { id: "proj_1", regionCode: "in" },
      agentId: "agent_cc",
      repository: extra.linked === false ? null : { linkId: "link_console", defaultBranch: "main", fullName: "Mirtolex/Console" },
      onPhase: (phase) => phases.push(phase),
    },
    { invoke, upload, randomUUID: () => `uuid-${++uuid}` },
  );
  return { result, phases, upload, invoke };
}

describe("LocalSessionImporter", () => {
  it("compresses, uploads with a lower-case hex digest, completes and starts a private run", async () => {
    const client = backend();
    const { result, phases, upload, invoke } = runImport(client, { session: { gitBranch: "feature/x" } });
    await expect(result).resolves.toEqual({ run: RUN, missingBranch: null });
    expect(phases).toEqual(["reading", "uploading", "starting"]);
    expect(invoke.mock.calls).toEqual([["local_session_compress", { sessionId: SESSION_ID }]]);

    const expectedDigest = hexDigest(await crypto.subtle.digest("SHA-256", COMPRESSED));
    expect(expectedDigest).toMatch(/^[0-9a-f]{64}$/);
    expect(vi.mocked(client.createAttachmentUpload).mock.calls[0]![0]).toEqual({
      project: { id: "proj_1", regionCode: "in" },
      name: `${SESSION_ID}.jsonl.gz`,
      mimeType: "application/gzip",
      sizeBytes: COMPRESSED.byteLength,
      sha256: expectedDigest,
    });
    const sent = upload.mock.calls[0] as unknown as [{ url: string; headers: Record<string, string>; body: Uint8Array }];
    expect([sent[0].url, sent[0].headers, [...sent[0].body]]).toEqual(["https://bucket.storage.example/o", { "content-type": "application/gzip" }, [...COMPRESSED]]);
    expect(vi.mocked(client.completeAttachmentUpload).mock.calls[0]![0]).toEqual({ project: { id: "proj_1", regionCode: "in" }, attachmentId: "att_1" });
    expect(vi.mocked(client.createRun).mock.calls[0]![0]).toEqual({
      project: { id: "proj_1", regionCode: "in" },
      agentDefinitionId: "agent_cc",
      objective: "Fix the flaky login test",
      prompt: "",
      sourceType: "desktop",
      repositorySelection: { primaryLinkId: "link_console", additionalLinkIds: [] },
      createFrom: { branch: "feature/x" },
      importSessionAttachmentId: "att_1",
      visibility: "private",
      clientRequestId: "uuid-1",
    });
  });

  it("starts a session outside a repository in a blank workspace without a branch", async () => {
    const client = backend();
    await runImport(client, { linked: false, session: { gitBranch: "feature/x" } }).result;
    const args = vi.mocked(client.createRun).mock.calls[0]![0];
    expect(args.repositorySelection).toEqual({ primaryLinkId: "", additionalLinkIds: [], blankWorkspace: true });
    expect(args.createFrom).toBeUndefined();
  });

  it("drops a branch GitHub does not have once, with a fresh request id", async () => {
    const createRun = vi
      .fn<ImporterBackend["createRun"]>()
      .mockRejectedValueOnce(new ConnectError("create_from source not found: feature/x", Code.FailedPrecondition))
      .mockResolvedValueOnce(RUN);
    const client = backend({ createRun });
    await expect(runImport(client, { session: { gitBranch: "feature/x" } }).result).resolves.toEqual({ run: RUN, missingBranch: "feature/x" });
    expect(createRun.mock.calls.map(([args]) => [args.createFrom, args.clientRequestId])).toEqual([
      [{ branch: "feature/x" }, "uuid-1"],
      [undefined, "uuid-2"],
    ]);
  });

  it.each<[string, Partial<LocalSession>, Error]>([
    ["without a start branch", { gitBranch: "main" }, new Error("create_from source not found")],
    ["for another refusal", { gitBranch: "feature/x" }, new Error("[failed_precondition] needs a Claude Code agent")],
  ])("does not retry %s", async (_, extra, refusal) => {
    const createRun = vi.fn<ImporterBackend["createRun"]>().mockRejectedValue(refusal);
    await expect(runImport(backend({ createRun }), { session: extra }).result).rejects.toBe(refusal);
    expect(createRun).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Parameters<typeof runImport>[1], Partial<ImporterBackend>, unknown, ImportPhase]>([
    ["the compression", { invoke: () => Promise.reject("The transcript is over the 256 MiB import limit.") }, {}, "The transcript is over the 256 MiB import limit.", "reading"],
    ["the upload creation", {}, { createAttachmentUpload: () => Promise.reject(new Error("[permission_denied] no")) }, new Error("[permission_denied] no"), "uploading"],
    ["the storage upload", { upload: () => Promise.reject("The attachment upload failed (403).") }, {}, "The attachment upload failed (403).", "uploading"],
    ["a completion that is not ready", {}, { completeAttachmentUpload: async () => ({ id: "att_1", status: "rejected" }) as AttachmentModel }, new Error(NOT_READY), "uploading"],
    ["the run", {}, { createRun: () => Promise.reject(new Error("[invalid_argument] attachment already in use")) }, new Error("[invalid_argument] attachment already in use"), "starting"],
  ])("fails at %s with its error, in its phase", async (_, extra, overrides, expected, lastPhase) => {
    const client = backend(overrides);
    const { result, phases, upload } = runImport(client, extra);
    await expect(result).rejects.toEqual(expected);
    expect(phases.at(-1)).toBe(lastPhase);
    if (lastPhase === "reading") expect(upload).not.toHaveBeenCalled();
    if (lastPhase !== "starting") expect(client.createRun).not.toHaveBeenCalled();
  });
});
