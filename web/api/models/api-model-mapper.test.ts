import { create, fromJson, type JsonObject } from "@bufbuild/protobuf";
import { describe, expect, it } from "vitest";

import {
  toAgentModel,
  toIdentitySummary,
  toOrganizationModel,
  toProjectModel,
  toRunActionModel,
  toRunDetail,
  toRunModel,
  toSandboxDetail,
  toSandboxModel,
  toSessionModel,
  toWorkflowProgress,
} from "./api-model-mapper.ts";
import { AgentDefinitionSchema } from "../gen/mirtolex/agents/v1/agents_pb.ts";
import {
  type EnvironmentType,
  type Role,
  OrganizationMemberSchema,
  OrganizationSchema,
  ProjectSchema,
  ResolveSessionResponseSchema,
} from "../gen/mirtolex/identity/v1/identity_pb.ts";
import { RunActionSchema, RunSchema, RunUsageSchema, RunWorkflowProgressSchema } from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxSchema } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";

// Messages are built from their JSON form, as the control plane sends them: 64-bit numbers are strings.
const runJson = {
  id: "run_1",
  projectId: "proj_1",
  agentDefinitionId: "agent_1",
  environmentId: "env_1",
  regionCode: "in",
  status: "RUN_STATUS_PAUSED",
  desiredState: "RUN_DESIRED_STATE_RUNNING",
  currentRole: "controller",
  runtimeId: "rt_1",
  primaryThreadId: "thread_1",
  version: "18446744073709551615",
  objective: "Fix the build",
  sessionTitle: "Build fix",
  initialPrompt: "Please fix",
  createdAt: "2026-12-01T10:00:00Z",
  updatedAt: "2026-12-01T11:00:00Z",
  startedAt: "2026-12-01T10:01:00Z",
  completedAt: "",
  failureReason: "sandbox_stopped",
  folderId: "folder_1",
  visibility: "RUN_VISIBILITY_SELECTED",
  createdByWorkosUserId: "user_1",
  sandboxId: "sbx_1",
  forkSourceRunId: "run_0",
  sourceType: "desktop",
  attentionKind: "permission",
  lastHeartbeatStatus: "ready",
  archivedAt: "",
  branch: "mzx/fix",
  baseBranch: "main",
  workspacePath: "/workspace",
  model: "opus",
  initialMode: "plan",
  taskId: "task_1",
  providerConnectionId: "conn_own",
  servedProviderConnectionId: "conn_served",
  openExposureCount: 2,
  bootDetail: "pulling image",
  repositories: [
    {
      projectRepositoryLinkId: "link_1",
      githubInstallationId: "9007199254740993",
      githubRepositoryId: "42",
      repositoryFullName: "acme/app",
      repositoryCloneUrl: "https://github.example.test/acme/app.git",
      baseBranch: "main",
      isPrimary: true,
      workspaceRelativePath: "app",
    },
  ],
};

describe("runs", () => {
  it("maps a run in the record's key order, with 64-bit values as exact text", () => {
    const model = toRunModel(fromJson(RunSchema, runJson));
    expect(Object.keys(model)).toEqual([
      "id",
      "projectId",
      "agentDefinitionId",
      "environmentId",
      "regionCode",
      "status",
      "desiredState",
      "currentRole",
      "runtimeId",
      "primaryThreadId",
      "version",
      "objective",
      "sessionTitle",
      "initialPrompt",
      "createdAt",
      "updatedAt",
      "startedAt",
      "completedAt",
      "failureReason",
      "folderId",
      "visibility",
      "createdByUserId",
      "sandboxId",
      "forkSourceRunId",
      "sourceType",
      "attentionKind",
      "lastHeartbeatStatus",
      "archivedAt",
    ]);
    expect(model).toMatchObject({
      status: "paused",
      desiredState: "running",
      version: "18446744073709551615",
      visibility: "selected",
      createdByUserId: "user_1",
    });
  });

  it.each([
    [0, "unspecified"],
    [1, "queued"],
    [2, "provisioning"],
    [3, "running"],
    [4, "pausing"],
    [5, "paused"],
    [6, "cancelling"],
    [7, "cancelled"],
    [8, "succeeded"],
    [9, "failed"],
    [10, "unspecified"],
  ])("run status %i is %s", (status, word) => {
    expect(toRunModel(create(RunSchema, { status })).status).toBe(word);
  });

  it.each([
    { desiredState: 0, visibility: 0, expected: ["unspecified", "project"] },
    { desiredState: 2, visibility: 1, expected: ["paused", "project"] },
    { desiredState: 3, visibility: 3, expected: ["cancelled", "private"] },
    { desiredState: 8, visibility: 9, expected: ["unspecified", "project"] },
  ])("desired state $desiredState and visibility $visibility", ({ desiredState, visibility, expected }) => {
    const model = toRunModel(create(RunSchema, { desiredState, visibility }));
    expect([model.desiredState, model.visibility]).toEqual(expected);
  });

  it("makes the richer run detail with its optional keys only when set", () => {
    const detail = toRunDetail(fromJson(RunSchema, runJson));
    expect(detail).toMatchObject({
      taskId: "task_1",
      bootDetail: "pulling image",
      initialPrompt: "Please fix",
      accountConnectionId: "conn_served",
      title: "Build fix",
      forkSourceRunId: "run_0",
      sourceType: "desktop",
      attentionKind: "permission",
      openExposureCount: 2,
      repositories: [{ githubInstallationId: "9007199254740993", githubRepositoryId: "42", isPrimary: true }],
    });
    for (const key of [
      "hasInitialInput",
      "archivedAt",
      "parentRunId",
      "rootRunId",
      "delegationRole",
      "delegationDepth",
      "childAttentionKind",
      "usage",
      "workflow",
    ]) {
      expect(detail).not.toHaveProperty(key);
    }

    const bare = toRunDetail(create(RunSchema, { providerConnectionId: "conn_own" }));
    expect(bare).toMatchObject({ taskId: "", bootDetail: "", accountConnectionId: "conn_own", folderId: "" });
    for (const key of ["initialPrompt", "title", "forkSourceRunId", "sourceType", "attentionKind"]) {
      expect(bare).not.toHaveProperty(key);
    }
    expect(toRunDetail(create(RunSchema))).not.toHaveProperty("accountConnectionId");
  });

  it.each([
    { parentRunId: "", delegationRole: 1, expected: undefined },
    { parentRunId: "run_p", delegationRole: 0, expected: "general" },
    { parentRunId: "run_p", delegationRole: 2, expected: "research" },
    { parentRunId: "run_p", delegationRole: 5, expected: "test" },
    { parentRunId: "run_p", delegationRole: 6, expected: "general" },
    { parentRunId: "run_p", delegationRole: 99, expected: "general" },
  ])("delegation role $delegationRole under parent '$parentRunId'", ({ parentRunId, delegationRole, expected }) => {
    expect(toRunDetail(create(RunSchema, { parentRunId, delegationRole })).delegationRole).toBe(expected);
  });

  it("adds usage as text and the workflow of a GetRun answer", () => {
    const detail = toRunDetail(create(RunSchema), {
      usage: create(RunUsageSchema, {
        cpuMillicores: 1500n,
        memoryBytes: 2n ** 40n,
        diskUsedBytes: 3n,
        diskTotalBytes: 4n,
      }),
      workflow: create(RunWorkflowProgressSchema, { maxIterations: 3 }),
    });
    expect(detail.usage).toEqual({
      cpuMillicores: "1500",
      memoryBytes: "1099511627776",
      memoryLimitBytes: "0",
      diskUsedBytes: "3",
      diskTotalBytes: "4",
    });
    expect(detail.workflow).toEqual({ maxIterations: 3, planner: "agent", stages: [] });
  });

  it.each([
    { planHarness: "platform:pm", stages: [], planner: "product_manager" },
    { planHarness: "", stages: [{ stage: "plan", role: "product_manager" }], planner: "product_manager" },
    {
      planHarness: "",
      stages: [
        { stage: "plan", role: "agent" },
        { stage: "build", role: "product_manager" },
      ],
      planner: "agent",
    },
  ])("workflow planner $planner", ({ planHarness, stages, planner }) => {
    expect(toWorkflowProgress(create(RunWorkflowProgressSchema, { planHarness, stages })).planner).toBe(planner);
  });

  it("maps workflow stages with their checks and recordings", () => {
    const workflow = fromJson(RunWorkflowProgressSchema, {
      maxIterations: 2,
      stages: [
        {
          stageExecutionId: "st_1",
          iterationNumber: 1,
          stage: "verify",
          role: "tester",
          status: "passed",
          checks: [
            {
              verifierId: "v1",
              command: "npm test",
              exitCode: 1,
              recordings: [{ id: "rec", contentType: "video/webm", sizeBytes: "2048", name: "run.webm" }],
            },
          ],
        },
      ],
    });
    expect(toWorkflowProgress(workflow).stages[0]).toMatchObject({
      id: "st_1",
      iteration: 1,
      checks: [{ verifierId: "v1", exitCode: 1, recordings: [{ id: "rec", sizeBytes: 2048, name: "run.webm" }] }],
    });
  });

  it.each([
    [1, "pending"],
    [2, "delivering"],
    [3, "delivered"],
    [4, "completed"],
    [5, "delivery_unknown"],
    [6, "failed"],
    [7, "cancelled"],
    [0, "unspecified"],
    [12, "unspecified"],
  ])("run action status %i is %s", (status, word) => {
    expect(toRunActionModel(create(RunActionSchema, { status })).status).toBe(word);
  });
});

describe("identity and projects", () => {
  it.each([
    [1, 5, "Free", "owner"],
    [4, 1, "Starter", "admin"],
    [2, 2, "Team", "member"],
    [3, 4, "Enterprise", "billing"],
    [0, 3, "Unspecified", "viewer"],
    [9, 0, "Unspecified", "unspecified"],
    [1, 7, "Free", "unspecified"],
  ])("plan slug %i and role %i are %s and %s", (planSlug, role, plan, word) => {
    const model = toOrganizationModel(
      create(OrganizationSchema, { planSlug }),
      create(OrganizationMemberSchema, { role }),
    );
    expect([model.plan, model.role]).toEqual([plan, word]);
  });

  it("gives an organisation without member the unspecified role", () => {
    expect(toOrganizationModel(create(OrganizationSchema), undefined).role).toBe("unspecified");
  });

  it.each([
    {
      name: "the active organisation first when it is not among the available ones",
      response: { organization: { id: "o_active" }, availableOrgs: [{ organization: { id: "o_1" } }, {}] },
      ids: ["o_active", "o_1"],
      active: "o_active",
    },
    {
      name: "the available order when the active one is among them",
      response: {
        organization: { id: "o_2" },
        availableOrgs: [{ organization: { id: "o_1" } }, { organization: { id: "o_2" } }],
      },
      ids: ["o_1", "o_2"],
      active: "o_2",
    },
    {
      name: "the first organisation without an active one",
      response: { availableOrgs: [{ organization: { id: "o_1" } }] },
      ids: ["o_1"],
      active: "o_1",
    },
    { name: "nothing at all", response: {}, ids: [], active: "" },
  ])("session: $name", ({ response, ids, active }) => {
    const session = toSessionModel(create(ResolveSessionResponseSchema, response));
    expect(session.organizations.map((organization) => organization.id)).toEqual(ids);
    expect(session.activeOrganizationId).toBe(active);
    expect(session.user).toBeNull();
  });

  it("maps a project with its environments and its icon only when set", () => {
    const project = toProjectModel(
      create(ProjectSchema, {
        id: "p1",
        orgId: "o1",
        name: "App",
        slug: "app",
        regionCode: "us",
        createdAt: "t",
        environments: [
          { id: "e0", type: 0, isEnabled: true },
          { id: "e1", type: 1 },
          { id: "e2", type: 2, isEnabled: true },
          { id: "e3", type: 3 },
          { id: "e4", type: 8 as EnvironmentType },
        ],
      }),
    );
    expect(project).toEqual({
      id: "p1",
      orgId: "o1",
      name: "App",
      slug: "app",
      regionCode: "us",
      environments: [
        { id: "e0", name: "development", enabled: true },
        { id: "e1", name: "development", enabled: false },
        { id: "e2", name: "staging", enabled: true },
        { id: "e3", name: "production", enabled: false },
        { id: "e4", name: "development", enabled: false },
      ],
      createdAt: "t",
    });
    expect(toProjectModel(create(ProjectSchema, { icon: "🚀" })).icon).toBe("🚀");
  });

  it("summarises the identity with the member's details as fallback", () => {
    const summary = toIdentitySummary(
      create(ResolveSessionResponseSchema, {
        user: { workosUserId: "", email: "", firstName: "  ", lastName: " Lovelace " },
        member: { workosUserId: "user_m", email: "m@example.test", firstName: " Ada ", role: 5 },
        organization: { id: "o1", workosOrgId: "org_w", name: "Acme", planSlug: 4 },
        availableOrgs: [
          { organization: { id: "o2", planSlug: 3 }, member: { role: 4 } },
          { member: { role: 9 as Role } },
        ],
        suspension: { customerMessage: "Paused for review", suspendedAt: "t" },
      }),
    );
    expect(summary).toEqual({
      user: { id: "user_m", email: "m@example.test", firstName: "Ada", lastName: "Lovelace" },
      organization: { id: "o1", workosOrgId: "org_w", name: "Acme", planSlug: "free" },
      role: "owner",
      availableOrgs: [
        { organization: { id: "o2", workosOrgId: "", name: "", planSlug: "enterprise" }, role: "billing" },
        { organization: { id: "", workosOrgId: "", name: "", planSlug: "free" }, role: "viewer" },
      ],
      suspension: { customerMessage: "Paused for review", suspendedAt: "t" },
    });
    expect(toIdentitySummary(create(ResolveSessionResponseSchema))).toEqual({
      user: { id: "", email: "", firstName: null, lastName: null },
      organization: { id: "", workosOrgId: "", name: "", planSlug: "free" },
      role: "viewer",
      availableOrgs: [],
      suspension: null,
    });
  });

  it.each([
    [1, "admin"],
    [2, "member"],
    [3, "viewer"],
    [4, "billing"],
    [5, "owner"],
    [0, "viewer"],
    [6, "viewer"],
  ])("identity role number %i is %s", (role, word) => {
    expect(toIdentitySummary(create(ResolveSessionResponseSchema, { member: { role } })).role).toBe(word);
  });

  it.each([
    [1, "free"],
    [2, "team"],
    [3, "enterprise"],
    [4, "free"],
    [0, "free"],
  ])("identity plan number %i is %s", (planSlug, word) => {
    expect(
      toIdentitySummary(create(ResolveSessionResponseSchema, { organization: { planSlug } })).organization.planSlug,
    ).toBe(word);
  });
});

describe("agents", () => {
  it.each([
    [1, "", "claude-code"],
    [2, "", "codex"],
    [3, "", "kiro"],
    [4, "zorvo/1.2", "zorvo"],
    [4, "cursor/2025.1", "cursor"],
    [4, "antigravity/0.9", "antigravity"],
    [4, "custom/agent", "acp"],
    [4, "", "acp"],
    [1, "zorvo/1.2", "claude-code"],
    [0, "", "unspecified"],
    [7, "", "unspecified"],
  ])("harness %i with release %j is %s", (harness, harnessProfileRelease, word) => {
    expect(toAgentModel(create(AgentDefinitionSchema, { harness, harnessProfileRelease })).harness).toBe(word);
  });

  it.each([
    [1, "default"],
    [2, "accept-edits"],
    [3, "auto"],
    [4, "bypass-permissions"],
    [0, "unspecified"],
    [5, "unspecified"],
  ])("permission mode %i is %s", (permissionMode, word) => {
    expect(toAgentModel(create(AgentDefinitionSchema, { permissionMode })).permissionMode).toBe(word);
  });

  it.each([
    [1, "active", true],
    [2, "archived", false],
    [0, "unspecified", false],
    [3, "unspecified", false],
  ])("agent status %i is %s", (status, word, active) => {
    const agent = toAgentModel(create(AgentDefinitionSchema, { status }));
    expect([agent.status, agent.active]).toEqual([word, active]);
  });

  it.each([
    [" Large ", "large"],
    ["XLARGE", "xlarge"],
    ["custom", "custom"],
    ["small", "small"],
    ["huge", "unspecified"],
    ["", "unspecified"],
  ])("resource size %j is %s", (size, word) => {
    expect(
      toAgentModel(create(AgentDefinitionSchema, { defaultResources: { size, cpuLimit: "4" } })).defaultResources,
    ).toEqual({
      size: word,
      cpuRequest: "",
      cpuLimit: "4",
      memoryRequest: "",
      memoryLimit: "",
    });
  });

  it("copies the settings object, keeps the version as text and leaves out absent resources", () => {
    const message = fromJson(AgentDefinitionSchema, {
      settings: { effort: "high", tools: { web: true } },
      version: "9007199254740993",
    });
    const agent = toAgentModel(message);
    expect(agent.settings).toEqual({ effort: "high", tools: { web: true } });
    (message.settings?.["tools"] as Record<string, unknown>)["web"] = false;
    expect(agent.settings).toEqual({ effort: "high", tools: { web: true } });
    expect(agent.version).toBe("9007199254740993");
    expect(agent).not.toHaveProperty("defaultResources");
    expect(toAgentModel(create(AgentDefinitionSchema)).settings).toEqual({});
  });
});

describe("sandboxes", () => {
  it.each([
    [1, 1, "queued", "running"],
    [2, 1, "scheduled", "running"],
    [3, 1, "starting", "running"],
    [4, 1, "running", "running"],
    [5, 2, "stopping", "stopped"],
    [6, 2, "stopped", "stopped"],
    [7, 0, "failed", "unspecified"],
    [0, 3, "unspecified", "unspecified"],
    [11, 2, "unspecified", "stopped"],
  ])("status %i and desired state %i are %s and %s", (status, desiredState, statusWord, desiredWord) => {
    const sandbox = create(SandboxSchema, { status, desiredState });
    expect([toSandboxModel(sandbox).status, toSandboxModel(sandbox).desiredState]).toEqual([statusWord, desiredWord]);
    expect([toSandboxDetail(sandbox).status, toSandboxDetail(sandbox).desiredState]).toEqual([statusWord, desiredWord]);
  });

  it("maps the facade's short record", () => {
    const sandbox = fromJson(SandboxSchema, {
      id: "sbx",
      regionCode: "in",
      version: "77",
      keepAwakeUntil: "2026-12-15T22:00:00Z",
    });
    expect(toSandboxModel(sandbox)).toEqual({
      id: "sbx",
      regionCode: "in",
      status: "unspecified",
      desiredState: "unspecified",
      version: "77",
      keepAwakeUntil: "2026-12-15T22:00:00Z",
    });
    expect(toSandboxModel(create(SandboxSchema))).not.toHaveProperty("keepAwakeUntil");
  });

  it.each([
    { name: "neither set", json: {} as JsonObject, lifetime: undefined },
    {
      name: "a start time",
      json: { lifetimeStartedAt: "t0" } as JsonObject,
      lifetime: { lifetimeStartedAt: "t0", accumulatedRunningSeconds: "0" },
    },
    {
      name: "running seconds",
      json: { accumulatedRunningSeconds: "90" } as JsonObject,
      lifetime: { lifetimeStartedAt: "", accumulatedRunningSeconds: "90" },
    },
  ])("lifetime keys with $name", ({ json, lifetime }) => {
    const detail = toSandboxDetail(fromJson(SandboxSchema, json));
    if (lifetime) expect(detail).toMatchObject(lifetime);
    else for (const key of ["lifetimeStartedAt", "accumulatedRunningSeconds"]) expect(detail).not.toHaveProperty(key);
  });

  it("keeps an empty boot detail that was sent and the limits only when set", () => {
    const detail = toSandboxDetail(
      fromJson(SandboxSchema, {
        bootDetail: "",
        maxWallclockSeconds: "86400",
        idleTtlSeconds: "900",
        instanceClass: "m7i.4xlarge",
        usage: { diskTotalBytes: "1000" },
      }),
    );
    expect(detail).toMatchObject({
      bootDetail: "",
      maxWallclockSeconds: "86400",
      idleTtlSeconds: "900",
      instanceClass: "m7i.4xlarge",
    });
    expect(detail.usage).toMatchObject({ diskTotalBytes: "1000", cpuMillicores: "0" });
    for (const key of ["cpuLimit", "memoryLimit", "keepAwakeUntil"]) expect(detail).not.toHaveProperty(key);
    expect(toSandboxDetail(create(SandboxSchema))).not.toHaveProperty("bootDetail");
  });
});
