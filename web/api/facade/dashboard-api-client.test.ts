// @vitest-environment node
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createMessageFeed, pageOf } from "../../../testing/control-plane";
import type { DashboardApiClient } from "./dashboard-api-client.ts";
import {
  AgentDefinitionService,
  AgentDefinitionStatus,
  Harness,
  PermissionMode,
} from "../gen/mirtolex/agents/v1/agents_pb.ts";
import { AttachmentService, AttachmentStatus } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import type { DelegatedTaskStatus, DelegationRole } from "../gen/mirtolex/run/v1/delegation_pb.ts";
import { IdentityService, Role } from "../gen/mirtolex/identity/v1/identity_pb.ts";
import {
  PermissionDecision,
  RunActionKind,
  RunActionStatus,
  RunService,
  RunStatus,
  RunVisibility,
  SessionInboxGroup,
  SessionInboxScope,
  type WatchSessionInboxResponse,
} from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { MessageAuthor, ThreadService } from "../gen/mirtolex/thread/v1/thread_pb.ts";
import type { PrimaryOperations } from "./primary-operations.ts";
import {
  ACCESS_TOKEN,
  REGIONAL_PROJECT,
  startFacadeStandIns,
  type FacadeStandIns,
  type PlaneName,
} from "../test-support/facade-stand-ins.ts";

let standIns: FacadeStandIns;
let api: DashboardApiClient;

beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());
beforeEach(() => {
  standIns.reset();
  api = standIns.facade();
});

const project = REGIONAL_PROJECT;
const run = {
  id: "run_1",
  regionCode: "in",
  version: "7",
  status: "paused",
  failureReason: "sandbox_stopped",
  desiredState: "running",
  sandboxId: " sbx_1 ",
};
const stoppedSandbox = {
  id: "sbx_1",
  status: SandboxStatus.STOPPED,
  desiredState: SandboxDesiredState.STOPPED,
  version: 12n,
};

interface OriginCase {
  readonly name: string;
  readonly plane: PlaneName;
  /** Methods the operation sends, in order. */
  readonly methods: readonly string[];
  readonly script: (standIns: FacadeStandIns) => void;
  readonly call: (api: DashboardApiClient, operations: PrimaryOperations) => Promise<unknown>;
  /** The last request of the last method, as received. */
  readonly request?: Record<string, unknown>;
  /** Optional fields of that request that must stay unset. */
  readonly unset?: readonly string[];
  readonly result?: unknown;
}

const originCases: OriginCase[] = [
  {
    name: "resolveSession",
    plane: "primary",
    methods: ["ResolveSession"],
    script: (s) =>
      s.respond(IdentityService, {
        resolveSession: () => ({
          user: { workosUserId: "user_1", email: "a@example.test", firstName: "Ada", lastName: "L", avatarUrl: "" },
          organization: { id: "org_active", name: "Active", planSlug: 2 },
          member: { role: Role.ADMIN },
          availableOrgs: [
            { organization: { id: "org_b", name: "B", planSlug: 4 }, member: { role: Role.MEMBER } },
            { member: {} },
          ],
        }),
      }),
    call: (a) => a.resolveSession(),
    result: {
      user: { id: "user_1", email: "a@example.test", firstName: "Ada", lastName: "L", avatarUrl: "" },
      organizations: [
        { id: "org_active", workosOrgId: "", name: "Active", plan: "Team", role: "admin" },
        { id: "org_b", workosOrgId: "", name: "B", plan: "Starter", role: "member" },
      ],
      activeOrganizationId: "org_active",
    },
  },
  {
    name: "listProjects reads every page",
    plane: "primary",
    methods: ["ListProjects", "ListProjects"],
    script: (s) =>
      s.respond(IdentityService, {
        listProjects: (request) => {
          const page = pageOf(["p1", "p2", "p3"], { pageSize: 2, pageToken: request.pageToken });
          return { projects: page.items.map((id) => ({ id, regionCode: "in" })), nextPageToken: page.nextPageToken };
        },
      }),
    call: async (a) => (await a.listProjects()).map((p) => p.id),
    request: { pageSize: 500, pageToken: "offset:2" },
    result: ["p1", "p2", "p3"],
  },
  {
    name: "listAgents reads the first page of active agents",
    plane: "primary",
    methods: ["ListAgentDefinitions"],
    script: (s) =>
      s.respond(AgentDefinitionService, {
        listAgentDefinitions: () => ({
          agentDefinitions: [{ id: "agent_1", harness: Harness.CODEX }],
          nextPageToken: "more",
        }),
      }),
    call: async (a) => (await a.listAgents("proj_in")).map((agent) => [agent.id, agent.harness]),
    request: { projectId: "proj_in", statusFilter: AgentDefinitionStatus.ACTIVE, pageSize: 100, pageToken: "" },
    result: [["agent_1", "codex"]],
  },
  {
    name: "listRuns reads the project's first page",
    plane: "region",
    methods: ["ListRuns"],
    script: (s) => s.respond(RunService, { listRuns: () => ({ runs: [{ id: "run_1" }], nextPageToken: "more" }) }),
    call: async (a) => (await a.listRuns(project)).map((r) => r.id),
    request: {
      projectId: "proj_in",
      statusFilter: RunStatus.UNSPECIFIED,
      pageSize: 100,
      pageToken: "",
      environmentId: "",
    },
    result: ["run_1"],
  },
  {
    name: "listRunsPage passes its options",
    plane: "region",
    methods: ["ListRuns"],
    script: (s) => s.respond(RunService, { listRuns: () => ({ runs: [], nextPageToken: "next-token" }) }),
    call: (a) => a.listRunsPage(project, { status: "paused", pageSize: 25, pageToken: "t1", includeArchived: true }),
    request: {
      statusFilter: RunStatus.PAUSED,
      pageSize: 25,
      pageToken: "t1",
      includeArchived: true,
      archivedOnly: false,
    },
    result: { runs: [], nextPageToken: "next-token" },
  },
  {
    name: "getSessionInbox for the team",
    plane: "primary",
    methods: ["GetSessionInbox"],
    script: (s) => s.respond(RunService, { getSessionInbox: () => ({ needsYouCount: 2 }) }),
    call: (a) => a.getSessionInbox({ scope: "team" }),
    request: { scope: SessionInboxScope.TEAM },
    result: { rows: [], needsYouCount: 2 },
  },
  {
    name: "getRun",
    plane: "region",
    methods: ["GetRun"],
    script: (s) => s.respond(RunService, { getRun: (request) => ({ run: { id: request.runId, version: 3n } }) }),
    call: async (a) => (await a.getRun(project, "run_9"))?.version,
    request: { runId: "run_9" },
    result: "3",
  },
  {
    name: "createAttachmentUpload",
    plane: "region",
    methods: ["CreateAttachmentUpload"],
    script: (s) =>
      s.respond(AttachmentService, {
        createAttachmentUpload: () => ({
          attachment: { id: "att_1", name: "a.txt", status: AttachmentStatus.PENDING_UPLOAD, sizeBytes: 5n },
          uploadUrl: "https://storage.example.test/put",
          requiredHeaders: { "x-amz-acl": "private" },
        }),
      }),
    call: (a) =>
      a.createAttachmentUpload({
        project,
        runId: " run_1 ",
        name: "a.txt",
        mimeType: "text/plain",
        sizeBytes: 5,
        sha256: "ab",
      }),
    request: {
      projectId: "proj_in",
      runId: "run_1",
      threadId: "",
      name: "a.txt",
      declaredMimeType: "text/plain",
      sizeBytes: 5n,
      sha256: "ab",
    },
    result: {
      attachment: {
        id: "att_1",
        name: "a.txt",
        mimeType: "",
        sizeBytes: 5,
        status: "pending_upload",
        previewKind: "file",
      },
      uploadUrl: "https://storage.example.test/put",
      requiredHeaders: { "x-amz-acl": "private" },
    },
  },
  {
    name: "completeAttachmentUpload",
    plane: "region",
    methods: ["CompleteAttachmentUpload"],
    script: (s) =>
      s.respond(AttachmentService, {
        completeAttachmentUpload: () => ({ attachment: { id: "att_1", status: AttachmentStatus.READY } }),
      }),
    call: async (a) => (await a.completeAttachmentUpload({ project, attachmentId: "att_1" })).status,
    request: { attachmentId: "att_1" },
    result: "ready",
  },
  {
    name: "listRunFolders reads every page",
    plane: "region",
    methods: ["ListRunFolders", "ListRunFolders"],
    script: (s) =>
      s.respond(RunService, {
        listRunFolders: (request) => {
          const page = pageOf(["f1", "f2"], { pageSize: 1, pageToken: request.pageToken });
          return { folders: page.items.map((id) => ({ id, runCount: 1 })), nextPageToken: page.nextPageToken };
        },
      }),
    call: async (a) => (await a.listRunFolders(project)).map((f) => f.id),
    request: { projectId: "proj_in", pageSize: 500, pageToken: "offset:1" },
    result: ["f1", "f2"],
  },
  {
    name: "createRunFolder",
    plane: "region",
    methods: ["CreateRunFolder"],
    script: (s) =>
      s.respond(RunService, { createRunFolder: (request) => ({ folder: { id: "f1", name: request.name } }) }),
    call: (a) => a.createRunFolder({ project, name: "Later" }),
    request: { projectId: "proj_in", name: "Later" },
    result: { id: "f1", projectId: "", name: "Later", position: 0, runCount: 0 },
  },
  {
    name: "updateRunFolder sends only what is given",
    plane: "region",
    methods: ["UpdateRunFolder"],
    script: (s) => s.respond(RunService, { updateRunFolder: () => ({ folder: { id: "f1", position: 0 } }) }),
    call: async (a) => (await a.updateRunFolder({ project, folderId: "f1", position: 0 })).id,
    request: { folderId: "f1", position: 0 },
    unset: ["name"],
    result: "f1",
  },
  {
    name: "deleteRunFolder",
    plane: "region",
    methods: ["DeleteRunFolder"],
    script: (s) => s.respond(RunService, { deleteRunFolder: () => ({ unfiledRunCount: 4 }) }),
    call: (a) => a.deleteRunFolder({ project, folderId: "f1" }),
    request: { folderId: "f1" },
    result: { unfiledRunCount: 4 },
  },
  {
    name: "moveRunToFolder",
    plane: "region",
    methods: ["MoveRunToFolder"],
    script: (s) =>
      s.respond(RunService, {
        moveRunToFolder: (request) => ({ run: { id: request.runId, folderId: request.folderId } }),
      }),
    call: async (a) => (await a.moveRunToFolder({ project, runId: "run_1", folderId: "f2" })).folderId,
    request: { runId: "run_1", folderId: "f2" },
    result: "f2",
  },
  {
    name: "resumeRun expects the run's version",
    plane: "region",
    methods: ["ResumeRun"],
    script: (s) => s.respond(RunService, { resumeRun: () => ({ run: { id: "run_1", status: RunStatus.QUEUED } }) }),
    call: async (a) => (await a.resumeRun(run, "because")).status,
    request: { runId: "run_1", reason: "because", expectedVersion: 7n },
    result: "queued",
  },
  {
    name: "resumeRunSandbox wakes the stopped sandbox the run waits on",
    plane: "region",
    methods: ["GetSandbox", "ResumeSandbox"],
    script: (s) =>
      s.respond(SandboxService, {
        getSandbox: () => ({ sandbox: stoppedSandbox }),
        resumeSandbox: () => ({
          sandbox: { ...stoppedSandbox, status: SandboxStatus.QUEUED, desiredState: SandboxDesiredState.RUNNING },
        }),
      }),
    call: async (a) => (await a.resumeRunSandbox(run))?.status,
    request: { sandboxId: "sbx_1", reason: "resumed_from_session", expectedVersion: 12n },
    result: "queued",
  },
  {
    name: "keepRunSandboxAwake sends whole seconds",
    plane: "region",
    methods: ["UpdateSandbox"],
    script: (s) =>
      s.respond(SandboxService, {
        updateSandbox: () => ({ sandbox: { id: "sbx_1", keepAwakeUntil: "2026-12-15T20:00:00Z" } }),
      }),
    call: async (a) => (await a.keepRunSandboxAwake(run, 3600.9))?.keepAwakeUntil,
    request: { sandboxId: "sbx_1", keepAwakeSeconds: 3600n },
    result: "2026-12-15T20:00:00Z",
  },
  {
    name: "reportRunSandboxPresence",
    plane: "region",
    methods: ["ReportSandboxPresence"],
    script: (s) => s.respond(SandboxService, { reportSandboxPresence: () => ({}) }),
    call: (a) => a.reportRunSandboxPresence(run),
    request: { sandboxId: "sbx_1" },
    result: undefined,
  },
  {
    name: "archiveRun",
    plane: "region",
    methods: ["ArchiveRun"],
    script: (s) =>
      s.respond(RunService, { archiveRun: () => ({ run: { id: "run_1", archivedAt: "t" }, sandboxStopped: true }) }),
    call: async (a) => {
      const answer = await a.archiveRun(run);
      return [answer.run.archivedAt, answer.sandboxStopped];
    },
    request: { runId: "run_1" },
    result: ["t", true],
  },
  {
    name: "unarchiveRun",
    plane: "region",
    methods: ["UnarchiveRun"],
    script: (s) => s.respond(RunService, { unarchiveRun: () => ({ run: { id: "run_1" } }) }),
    call: async (a) => (await a.unarchiveRun(run)).archivedAt,
    request: { runId: "run_1" },
    result: "",
  },
  {
    name: "submitRunAction carries the client action id",
    plane: "region",
    methods: ["SubmitRunAction"],
    script: (s) =>
      s.respond(RunService, {
        submitRunAction: (request) => ({
          action: {
            id: "act_1",
            clientActionId: request.clientActionId,
            runId: request.runId,
            status: RunActionStatus.PENDING,
          },
        }),
      }),
    call: (a) => a.submitRunAction({ project, runId: "run_1", clientActionId: "client-1", prompt: "hi" }),
    request: { runId: "run_1", threadId: "", clientActionId: "client-1", kind: RunActionKind.PROMPT, prompt: "hi" },
    result: {
      id: "act_1",
      clientActionId: "client-1",
      runId: "run_1",
      threadId: "",
      status: "pending",
      failureReason: "",
    },
  },
  {
    name: "recordPermissionDecision",
    plane: "region",
    methods: ["RespondToPermission"],
    script: (s) => s.respond(RunService, { respondToPermission: () => ({}) }),
    call: (a) =>
      a.recordPermissionDecision({
        project,
        runId: "run_1",
        permissionRequestId: "perm_1",
        decision: "approve",
        selectedOptionId: "allow",
      }),
    request: {
      runId: "run_1",
      permissionRequestId: "perm_1",
      decision: PermissionDecision.APPROVE,
      selectedOptionId: "allow",
      expectedVersion: 0n,
    },
    result: undefined,
  },
  {
    name: "listThreadMessages",
    plane: "region",
    methods: ["GetThreadMessages"],
    script: (s) =>
      s.respond(ThreadService, {
        getThreadMessages: () => ({
          messages: [
            { id: "m1", author: MessageAuthor.USER, blocks: [{ block: { case: "text", value: { text: "hi" } } }] },
          ],
        }),
      }),
    call: async (a) => (await a.listThreadMessages(project, "thread_1")).map((m) => [m.id, m.author, m.blocks]),
    request: { threadId: "thread_1", pageSize: 100, pageToken: "" },
    result: [["m1", "user", [{ kind: "text", text: "hi" }]]],
  },
  {
    name: "loadIdentity",
    plane: "primary",
    methods: ["ResolveSession"],
    script: (s) =>
      s.respond(IdentityService, { resolveSession: () => ({ member: { role: Role.OWNER, workosUserId: "user_m" } }) }),
    call: async (_a, o) => {
      const identity = await o.loadIdentity();
      return [identity.user.id, identity.role];
    },
    result: ["user_m", "owner"],
  },
  {
    name: "loadActiveSandboxes adds the sandbox asked for",
    plane: "primary",
    methods: ["ListSandboxes", "GetSandbox"],
    script: (s) =>
      s.respond(SandboxService, {
        listSandboxes: () => ({ sandboxes: [{ id: "sbx_a", projectId: "proj_in" }] }),
        getSandbox: (request) => ({ sandbox: { id: request.sandboxId, projectId: "proj_in" } }),
      }),
    call: async (_a, o) => (await o.loadActiveSandboxes("proj_in", "sbx_b")).map((sandbox) => sandbox.id),
    request: { sandboxId: "sbx_b" },
    result: ["sbx_a", "sbx_b"],
  },
  {
    name: "listDelegatedTasks reads every page of 200",
    plane: "primary",
    methods: ["ListDelegatedTasks", "ListDelegatedTasks"],
    script: (s) =>
      s.respond(RunService, {
        listDelegatedTasks: (request) => {
          const page = pageOf(["dtk_1", "dtk_2"], { pageSize: 1, pageToken: request.pageToken });
          return { tasks: page.items.map((taskId) => ({ taskId, status: (taskId === "dtk_1" ? 4 : 77) as DelegatedTaskStatus, role: 99 as DelegationRole })), nextPageToken: page.nextPageToken };
        },
      }),
    call: async (_a, o) => (await o.listDelegatedTasks("run_parent")).map((task) => [task.taskId, task.status, task.role]),
    request: { runId: "run_parent", pageSize: 200, pageToken: "offset:1" },
    result: [
      ["dtk_1", "completed"],
      ["dtk_2", "queued"],
    ].map(([id, status]) => [id, status, "general"]),
  },
  {
    name: "cancelDelegatedRun",
    plane: "primary",
    methods: ["CancelRun"],
    script: (s) => s.respond(RunService, { cancelRun: (request) => ({ run: { id: request.runId } }) }),
    call: async (_a, o) => (await o.cancelDelegatedRun({ runId: "run_child", reason: "cancelled_from_console" }))?.id,
    request: { runId: "run_child", reason: "cancelled_from_console", expectedVersion: 0n },
    result: "run_child",
  },
  {
    name: "loadSandbox",
    plane: "primary",
    methods: ["GetSandbox"],
    script: (s) => s.respond(SandboxService, { getSandbox: () => ({}) }),
    call: (_a, o) => o.loadSandbox(" sbx_1 "),
    request: { sandboxId: "sbx_1" },
    result: null,
  },
  {
    name: "wakeSandbox",
    plane: "primary",
    methods: ["ResumeSandbox"],
    script: (s) => s.respond(SandboxService, { resumeSandbox: (request) => ({ sandbox: { id: request.sandboxId } }) }),
    call: async (_a, o) => (await o.wakeSandbox(" sbx_1 ", " archive_undone ", "12"))?.id,
    request: { sandboxId: "sbx_1", reason: "archive_undone", expectedVersion: 12n },
    result: "sbx_1",
  },
  {
    name: "loadRunDetail",
    plane: "primary",
    methods: ["GetRun"],
    script: (s) => s.respond(RunService, { getRun: () => ({ run: { id: "run_1" }, usage: { cpuMillicores: 250n } }) }),
    call: async (_a, o) => (await o.loadRunDetail("run_1"))?.usage?.cpuMillicores,
    request: { runId: "run_1" },
    result: "250",
  },
  {
    name: "forkRunFrom",
    plane: "primary",
    methods: ["CreateRun"],
    script: (s) => s.respond(RunService, { createRun: () => ({ run: { id: "run_fork", forkSourceRunId: "run_1" } }) }),
    call: async (_a, o) =>
      (
        await o.forkRunFrom({
          projectId: "proj_in",
          sourceRunId: "run_1",
          messageId: "m1",
          agentDefinitionId: " agent_1 ",
          model: " opus ",
        })
      )?.id,
    request: {
      projectId: "proj_in",
      agentDefinitionId: "agent_1",
      model: "opus",
      providerConnectionId: "",
      forkFrom: { runId: "run_1", messageId: "m1" },
    },
    result: "run_fork",
  },
  {
    name: "cancelDelegatedRun",
    plane: "primary",
    methods: ["CancelRun"],
    script: (s) =>
      s.respond(RunService, { cancelRun: () => ({ run: { id: "run_child", status: RunStatus.CANCELLING } }) }),
    call: async (_a, o) =>
      (await o.cancelDelegatedRun({ runId: "run_child", reason: "not needed", expectedVersion: "4" }))?.status,
    request: { runId: "run_child", reason: "not needed", expectedVersion: 4n },
    result: "cancelling",
  },
  {
    name: "loadModelCatalog",
    plane: "primary",
    methods: ["GetModelCatalog"],
    script: (s) =>
      s.respond(AgentDefinitionService, {
        getModelCatalog: () => ({
          harnesses: [
            { harness: "codex", models: [{ id: "gpt", label: "GPT", efforts: [{ id: "high", label: "High" }] }] },
          ],
        }),
      }),
    call: (_a, o) => o.loadModelCatalog(),
    result: {
      codex: [
        {
          id: "gpt",
          label: "GPT",
          badge: "",
          isDefault: false,
          efforts: [{ id: "high", label: "High" }],
          defaultEffort: "",
          contextWindowLabel: "",
          supportsPlanMode: false,
        },
      ],
    },
  },
];

describe("each operation goes to the origin it belongs to", () => {
  it.each(originCases)("$name → $plane", async ({ plane, methods, script, call, request, unset = [], result }) => {
    script(standIns);
    const answer = await call(api, standIns.operations);
    const other: PlaneName = plane === "primary" ? "region" : "primary";
    expect(standIns.callsByPlane()).toEqual({ [plane]: methods, [other]: [] });
    const received = standIns.lastCall(plane, methods.at(-1) ?? "");
    if (request) expect(received?.request).toMatchObject(request);
    for (const key of unset) expect(received?.request).not.toHaveProperty(key);
    expect(received?.requestHeader.get("authorization")).toBe(`Bearer ${ACCESS_TOKEN}`);
    expect(answer).toEqual(result);
  });
});

describe("createRun", () => {
  const base = {
    project,
    agentDefinitionId: "agent_1",
    objective: "Fix it",
    prompt: "Fix the bug",
    sourceType: "desktop",
  };
  const scriptCreate = () => standIns.respond(RunService, { createRun: () => ({ run: { id: "run_new" } }) });
  const sent = () => standIns.lastCall("region", "CreateRun")?.request;

  it("sends the request the launch page asks for, to the project's origin", async () => {
    scriptCreate();
    const created = await api.createRun({
      ...base,
      environmentId: "env_1",
      initialAttachmentIds: ["att_1", " att_1", "", "att_2 "],
      repositorySelection: { primaryLinkId: "link_1", additionalLinkIds: ["link_2"] },
      createFrom: { branch: "  ", pullRequestNumber: " 42 " },
      model: "opus",
      effort: " high ",
      permissionMode: "accept-edits",
      clientRequestId: " req-1 ",
      importSessionAttachmentId: "att_import",
      visibility: "private",
    });
    expect(created.id).toBe("run_new");
    expect(sent()).toMatchObject({
      projectId: "proj_in",
      regionCode: "in",
      environmentId: "env_1",
      initialPrompt: "",
      initialInput: { text: "Fix the bug", attachmentIds: ["att_1", "att_2"] },
      repositorySelection: {
        primaryProjectRepositoryLinkId: "link_1",
        additionalProjectRepositoryLinkIds: ["link_2"],
        blankWorkspace: false,
      },
      createFrom: { source: { case: "pullRequestNumber", value: 42n } },
      effort: "high",
      permissionMode: PermissionMode.ACCEPT_EDITS,
      clientRequestId: "req-1",
      importSession: { attachmentId: "att_import" },
      visibility: RunVisibility.PRIVATE,
      sourceType: "desktop",
    });
    expect(standIns.callsByPlane().primary).toEqual([]);
  });

  it("sends the prompt itself without attachments, and leaves unset what was not given", async () => {
    scriptCreate();
    await api.createRun({
      ...base,
      initialAttachmentIds: [" ", ""],
      createFrom: { branch: " main " },
      permissionMode: "yolo",
    });
    expect(sent()).toMatchObject({
      initialPrompt: "Fix the bug",
      createFrom: { source: { case: "branch", value: "main" } },
      permissionMode: PermissionMode.UNSPECIFIED,
      visibility: RunVisibility.UNSPECIFIED,
    });
    for (const key of ["initialInput", "taskId", "importSession", "repositorySelection"]) {
      expect(sent()).not.toHaveProperty(key);
    }
  });

  it.each([
    { name: "4,000 code points stay", objective: "😀".repeat(4_000), expected: "😀".repeat(4_000) },
    {
      name: "4,001 code points are cut to 3,999 and an ellipsis",
      objective: "😀".repeat(4_001),
      expected: `${"😀".repeat(3_999)}…`,
    },
    {
      name: "trailing blanks before the cut go",
      objective: `${"a".repeat(3_998)}  ${"b".repeat(10)}`,
      expected: `${"a".repeat(3_998)}…`,
    },
  ])("objective: $name", async ({ objective, expected }) => {
    scriptCreate();
    await api.createRun({ ...base, objective });
    expect((sent() as { objective: string }).objective).toBe(expected);
  });

  it("accepts 125,000 ASCII characters and refuses 500,001 UTF-8 bytes before any request", async () => {
    scriptCreate();
    await api.createRun({ ...base, prompt: "a".repeat(125_000) });
    expect(standIns.callsByPlane().region).toEqual(["CreateRun"]);
    await expect(api.createRun({ ...base, prompt: "€".repeat(166_667) })).rejects.toThrow(
      "This prompt is too long to send. Attach the long part as a file, or shorten it.",
    );
    expect(standIns.callsByPlane().region).toEqual(["CreateRun"]);
  });
});

describe("request words", () => {
  it.each([
    { args: {}, kind: RunActionKind.PROMPT },
    { args: { kind: "steer" as const }, kind: RunActionKind.STEER_PROMPT },
    { args: { kind: "interrupt" as const }, kind: RunActionKind.INTERRUPT_THEN_PROMPT },
    { args: { interruptActiveTurn: true }, kind: RunActionKind.INTERRUPT_THEN_PROMPT },
    { args: { kind: "steer" as const, interruptActiveTurn: true }, kind: RunActionKind.STEER_PROMPT },
  ])("submitRunAction $args sends kind $kind", async ({ args, kind }) => {
    standIns.respond(RunService, { submitRunAction: () => ({}) });
    const action = await api.submitRunAction({ project, runId: "run_1", clientActionId: "c", prompt: "p", ...args });
    expect(action).toBeNull();
    expect(standIns.lastCall("region", "SubmitRunAction")?.request).toMatchObject({ kind });
  });

  it.each([
    ["approve", PermissionDecision.APPROVE],
    ["deny", PermissionDecision.DENY],
    ["cancel", PermissionDecision.CANCEL],
    ["Approve", PermissionDecision.CANCEL],
    ["", PermissionDecision.CANCEL],
  ])("permission decision %j sends %i", async (decision, expected) => {
    standIns.respond(RunService, { respondToPermission: () => ({}) });
    await api.recordPermissionDecision({ project, runId: "run_1", permissionRequestId: "perm", decision });
    expect(standIns.lastCall("region", "RespondToPermission")?.request).toMatchObject({
      decision: expected,
      selectedOptionId: "",
      expectedVersion: 0n,
    });
  });
});

describe("answers without the record asked for", () => {
  it.each([
    {
      name: "createRun",
      script: () => standIns.respond(RunService, { createRun: () => ({}) }),
      call: () =>
        api.createRun({ project, agentDefinitionId: "a", objective: "o", prompt: "p", sourceType: "desktop" }),
      error: "Run creation returned no run.",
    },
    {
      name: "createAttachmentUpload without URL",
      script: () =>
        standIns.respond(AttachmentService, { createAttachmentUpload: () => ({ attachment: { id: "att" } }) }),
      call: () => api.createAttachmentUpload({ project, name: "n", mimeType: "m", sizeBytes: 1, sha256: "s" }),
      error: "Attachment upload creation returned no target.",
    },
    {
      name: "completeAttachmentUpload",
      script: () => standIns.respond(AttachmentService, { completeAttachmentUpload: () => ({}) }),
      call: () => api.completeAttachmentUpload({ project, attachmentId: "att" }),
      error: "Attachment completion returned no attachment.",
    },
    {
      name: "createRunFolder",
      script: () => standIns.respond(RunService, { createRunFolder: () => ({}) }),
      call: () => api.createRunFolder({ project, name: "n" }),
      error: "Folder was not returned",
    },
    {
      name: "updateRunFolder",
      script: () => standIns.respond(RunService, { updateRunFolder: () => ({}) }),
      call: () => api.updateRunFolder({ project, folderId: "f", name: "n" }),
      error: "Folder was not returned",
    },
    {
      name: "moveRunToFolder",
      script: () => standIns.respond(RunService, { moveRunToFolder: () => ({}) }),
      call: () => api.moveRunToFolder({ project, runId: "r", folderId: "f" }),
      error: "Session was not returned",
    },
    {
      name: "archiveRun",
      script: () => standIns.respond(RunService, { archiveRun: () => ({ sandboxStopped: true }) }),
      call: () => api.archiveRun(run),
      error: "Session was not returned",
    },
    {
      name: "unarchiveRun",
      script: () => standIns.respond(RunService, { unarchiveRun: () => ({}) }),
      call: () => api.unarchiveRun(run),
      error: "Session was not returned",
    },
    {
      name: "resumeRun",
      script: () => standIns.respond(RunService, { resumeRun: () => ({}) }),
      call: () => api.resumeRun(run, "r"),
      error: "Run control returned no run.",
    },
    {
      name: "resumeRunSandbox without sandbox",
      script: () => standIns.respond(SandboxService, { getSandbox: () => ({}) }),
      call: () => api.resumeRunSandbox(run),
      error: "This session has no sandbox to resume.",
    },
    {
      name: "resumeRunSandbox without sandbox id",
      script: () => {},
      call: () => api.resumeRunSandbox({ ...run, sandboxId: " " }),
      error: "This session has no sandbox to resume.",
    },
    {
      name: "keepRunSandboxAwake without sandbox id",
      script: () => {},
      call: () => api.keepRunSandboxAwake({ ...run, sandboxId: "" }, 60),
      error: "This session has no sandbox to keep awake.",
    },
    {
      name: "a repeated page token",
      script: () =>
        standIns.respond(IdentityService, {
          listProjects: () => ({ projects: [{ id: "p" }], nextPageToken: " same " }),
        }),
      call: () => api.listProjects(),
      error: "List pagination returned a repeated page token",
    },
    {
      name: "a repeated sandbox page token",
      script: () => standIns.respond(SandboxService, { listSandboxes: () => ({ nextPageToken: "again" }) }),
      call: () => standIns.operations.loadActiveSandboxes("proj_in"),
      error: "Sandbox pagination returned a repeated page token",
    },
    {
      name: "a repeated delegated-task page token",
      script: () => standIns.respond(RunService, { listDelegatedTasks: () => ({ tasks: [{ taskId: "dtk_1" }], nextPageToken: "again" }) }),
      call: () => standIns.operations.listDelegatedTasks("run_parent"),
      error: "Delegated task pagination returned a repeated page token",
    },
    {
      name: "loadActiveSandboxes with a blank project",
      script: () => {},
      call: () => standIns.operations.loadActiveSandboxes("  "),
      error: "projectId is required to list sandboxes",
    },
  ])("$name", async ({ script, call, error }) => {
    script();
    await expect(call()).rejects.toThrow(new Error(error));
  });

  it("passes the control plane's own errors through unchanged", async () => {
    standIns.respond(RunService, {
      getRun: () => {
        throw new ConnectError("no such run", Code.NotFound);
      },
    });
    const failure = await api.getRun(project, "run_x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ConnectError);
    expect(failure).toMatchObject({ code: Code.NotFound, rawMessage: "no such run" });
  });
});

describe("sandbox of a paused run", () => {
  it.each([
    {
      name: "paused by the user",
      run: { ...run, failureReason: "" },
      sandbox: stoppedSandbox,
      methods: [],
      result: null,
    },
    { name: "running", run: { ...run, status: "running" }, sandbox: stoppedSandbox, methods: [], result: null },
    {
      name: "its sandbox still going to sleep",
      run,
      sandbox: { ...stoppedSandbox, status: SandboxStatus.STOPPING },
      methods: ["GetSandbox"],
      result: "stopping",
    },
    {
      name: "its sandbox already waking",
      run,
      sandbox: { ...stoppedSandbox, desiredState: SandboxDesiredState.RUNNING },
      methods: ["GetSandbox"],
      result: "stopped",
    },
  ])("$name", async ({ run: paused, sandbox, methods, result }) => {
    standIns.respond(SandboxService, { getSandbox: () => ({ sandbox }), resumeSandbox: () => ({}) });
    const answer = await api.resumeRunSandbox(paused);
    expect(answer?.status ?? null).toBe(result);
    expect(standIns.callsByPlane().region).toEqual(methods);
  });

  it("answers the sandbox it read when the wake returns none", async () => {
    standIns.respond(SandboxService, { getSandbox: () => ({ sandbox: stoppedSandbox }), resumeSandbox: () => ({}) });
    expect(await api.resumeRunSandbox(run, "custom")).toMatchObject({ id: "sbx_1", status: "stopped", version: "12" });
    expect(standIns.lastCall("region", "ResumeSandbox")?.request).toMatchObject({ reason: "custom" });
  });
});

describe("presence reports", () => {
  it("stops reporting a sandbox that is gone, and a region that cannot take reports", async () => {
    const answers = new Map<string, Code>([
      ["sbx_gone", Code.NotFound],
      ["sbx_denied", Code.PermissionDenied],
      ["sbx_old_region", Code.Unimplemented],
      ["sbx_busy", Code.Unavailable],
    ]);
    standIns.respond(SandboxService, {
      reportSandboxPresence: (request) => {
        const code = answers.get(request.sandboxId);
        if (code !== undefined) throw new ConnectError("refused", code);
        return {};
      },
    });
    const report = (sandboxId: string, regionCode = "in") =>
      api.reportRunSandboxPresence({ id: "r", regionCode, sandboxId });
    const sentIds = () => standIns.planes.region.calls.map((call) => (call.request as { sandboxId: string }).sandboxId);

    for (const id of ["sbx_gone", "sbx_denied", "sbx_busy", "sbx_gone", "sbx_denied", "sbx_busy", " "])
      await report(id);
    expect(sentIds()).toEqual(["sbx_gone", "sbx_denied", "sbx_busy", "sbx_busy"]);

    await report("sbx_old_region");
    await report("sbx_fine");
    expect(sentIds().slice(4)).toEqual(["sbx_old_region"]);

    // A new facade starts with nothing suppressed.
    await standIns.facade().reportRunSandboxPresence({ id: "r", regionCode: "in", sandboxId: "sbx_gone" });
    expect(sentIds().at(-1)).toBe("sbx_gone");
  });
});

describe("inbox", () => {
  it("drops rows of no known group and clears waiting details outside needs-you", async () => {
    standIns.respond(RunService, {
      getSessionInbox: () => ({
        needsYouCount: 1,
        rows: [
          {
            runId: "a",
            group: SessionInboxGroup.NEEDS_YOU,
            waitingKind: "permission",
            waitingSince: "t1",
            status: RunStatus.RUNNING,
          },
          { runId: "b", group: SessionInboxGroup.WORKING, waitingKind: "permission", waitingSince: "t2" },
          { runId: "c", group: SessionInboxGroup.UNSPECIFIED },
          { runId: "d", group: 17 as SessionInboxGroup },
        ],
      }),
    });
    const inbox = await api.getSessionInbox();
    expect(standIns.lastCall("primary", "GetSessionInbox")?.request).toMatchObject({ scope: SessionInboxScope.MINE });
    expect(inbox.rows.map((row) => [row.runId, row.group, row.status, row.waitingKind, row.waitingSince])).toEqual([
      ["a", "needs_you", "running", "permission", "t1"],
      ["b", "working", "unspecified", "", ""],
    ]);
  });

  it("streams snapshots and heartbeats from the primary origin until the signal ends it", async () => {
    const feed = createMessageFeed<Partial<WatchSessionInboxResponse>>();
    standIns.respond(RunService, { watchSessionInbox: (_request, context) => feed.stream(context.signal) as never });
    const controller = new AbortController();
    const events = api.watchSessionInbox({ scope: "team" }, controller.signal)[Symbol.asyncIterator]();

    feed.push({ event: { case: "snapshot", value: { needsYouCount: 3, rows: [] } as never } });
    expect(await events.next()).toEqual({
      done: false,
      value: { kind: "snapshot", inbox: { rows: [], needsYouCount: 3 } },
    });
    feed.push({ event: { case: "heartbeat", value: {} as never } });
    expect(await events.next()).toEqual({ done: false, value: { kind: "heartbeat" } });

    controller.abort();
    expect(await events.next()).toEqual({ done: true, value: undefined });
    expect(standIns.callsByPlane()).toEqual({ primary: ["WatchSessionInbox"], region: [] });
    expect(standIns.lastCall("primary", "WatchSessionInbox")?.request).toMatchObject({ scope: SessionInboxScope.TEAM });
  });

  it("ends the stream with the control plane's error when nobody stopped it", async () => {
    standIns.respond(RunService, {
      async *watchSessionInbox() {
        yield { event: { case: "heartbeat", value: {} } };
        throw new ConnectError("inbox feed lost", Code.Unavailable);
      },
    });
    const seen: string[] = [];
    const watching = (async () => {
      for await (const event of api.watchSessionInbox()) seen.push(event.kind);
    })();
    await expect(watching).rejects.toMatchObject({ code: Code.Unavailable });
    expect(seen).toEqual(["heartbeat"]);
  });

  it("limits unary calls to 15 seconds and leaves the stream without a limit", async () => {
    const limits: number[] = [];
    const timers = {
      setTimeout: (callback: () => void, ms: number) => (limits.push(ms), setTimeout(callback, ms)),
      clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    };
    const timed = standIns.facade({ timers });
    standIns.respond(RunService, {
      getSessionInbox: () => ({}),
      async *watchSessionInbox() {
        yield { event: { case: "heartbeat", value: {} } };
      },
    });
    await timed.getSessionInbox();
    expect(limits).toEqual([15_000]);
    for await (const event of timed.watchSessionInbox()) expect(event).toEqual({ kind: "heartbeat" });
    expect(limits).toEqual([15_000]);
  });
});

describe("stored thread", () => {
  it("reads at most 10 pages of 100 and stops at an empty token", async () => {
    const messages = Array.from({ length: 1_100 }, (_, index) => ({
      id: `m${index}`,
      author: MessageAuthor.AGENT,
      stopReason: 5,
    }));
    standIns.respond(ThreadService, {
      getThreadMessages: (request) => {
        const page = pageOf(messages, request);
        return { messages: page.items, nextPageToken: page.nextPageToken };
      },
    });
    const transcript = await api.listThreadMessages(project, "thread_1");
    expect(standIns.callsByPlane().region).toHaveLength(10);
    expect(transcript).toHaveLength(2_000);
    expect(transcript.slice(-2).map((message) => message.id)).toEqual(["m999", "m999:stop"]);

    standIns.reset();
    standIns.respond(ThreadService, { getThreadMessages: () => ({ messages: messages.slice(0, 3) }) });
    expect(await api.listThreadMessages(project, "thread_2")).toHaveLength(6);
    expect(standIns.callsByPlane().region).toEqual(["GetThreadMessages"]);
  });

  it("makes no call for an empty thread id", async () => {
    expect(await api.listThreadMessages(project, "")).toEqual([]);
    expect(standIns.callsByPlane()).toEqual({ primary: [], region: [] });
  });
});
