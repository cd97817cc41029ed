// Turns the control plane's response messages into the page's plain records.
import type { JsonObject } from "@bufbuild/protobuf";

import { toAttachmentRecord } from "./attachment-record.ts";
import {
  AgentDefinitionStatus,
  Harness,
  PermissionMode,
  type AgentDefinition,
  type HarnessCatalog,
  type ResourceSpec,
} from "../gen/mirtolex/agents/v1/agents_pb.ts";
import type { AttachmentRef } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import {
  EnvironmentType,
  PlanSlug,
  Role,
  type AvailableOrg,
  type Organization,
  type OrganizationMember,
  type Project,
  type ResolveSessionResponse,
  type User,
} from "../gen/mirtolex/identity/v1/identity_pb.ts";
import { DelegatedTaskStatus, DelegationRole, type DelegatedTask } from "../gen/mirtolex/run/v1/delegation_pb.ts";
import {
  RunActionStatus,
  RunDesiredState,
  RunStatus,
  RunVisibility,
  SessionInboxGroup,
  type GetRunResponse,
  type GetSessionInboxResponse,
  type Run,
  type RunAction,
  type RunFolder,
  type RunUsage,
  type RunWorkflowProgress,
  type SessionInboxRow,
} from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxStatus, type Sandbox } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import type {
  AgentModel,
  AttachmentModel,
  CatalogModel,
  DelegatedTaskRecord,
  DelegatedTaskStatusWord,
  DelegationRoleWord,
  EnvironmentModel,
  HarnessWord,
  IdentityOrganization,
  IdentitySummary,
  InboxGroup,
  InboxModel,
  InboxRow,
  ModelCatalog,
  OrganizationModel,
  PermissionModeWord,
  PlanName,
  PlanSlugWord,
  ProjectModel,
  RoleWord,
  RunActionModel,
  RunActionStatusWord,
  RunDesiredStateWord,
  RunDetail,
  RunFolderModel,
  RunModel,
  RunStatusWord,
  RunVisibilityWord,
  SandboxDesiredStateWord,
  SandboxDetail,
  SandboxModel,
  SandboxSizeWord,
  SandboxStatusWord,
  UsageModel,
  UserModel,
  WorkflowProgress,
} from "./page-records.ts";

type WordTable<E extends number, W extends string> = Readonly<Partial<Record<E, W>>>;

function word<E extends number, W extends string, F extends string>(
  table: WordTable<E, W>,
  value: E,
  fallback: F,
): W | F {
  return table[value] ?? fallback;
}

/** Keeps a key only when its value is non-empty, non-zero or true. */
function ifSet<K extends string, V extends string | number | boolean>(key: K, value: V): { [P in K]?: V } {
  return (value === "" || value === 0 || value === false ? {} : { [key]: value }) as { [P in K]?: V };
}

const PLAN_NAMES: WordTable<PlanSlug, PlanName> = {
  [PlanSlug.FREE]: "Free",
  [PlanSlug.STARTER]: "Starter",
  [PlanSlug.TEAM]: "Team",
  [PlanSlug.ENTERPRISE]: "Enterprise",
};

const ROLE_WORDS: WordTable<Role, RoleWord> = {
  [Role.OWNER]: "owner",
  [Role.ADMIN]: "admin",
  [Role.MEMBER]: "member",
  [Role.BILLING]: "billing",
  [Role.VIEWER]: "viewer",
};

const ENVIRONMENT_NAMES: WordTable<EnvironmentType, EnvironmentModel["name"]> = {
  [EnvironmentType.STAGING]: "staging",
  [EnvironmentType.PRODUCTION]: "production",
};

const HARNESS_WORDS: WordTable<Harness, HarnessWord> = {
  [Harness.CLAUDE_CODE]: "claude-code",
  [Harness.CODEX]: "codex",
  [Harness.KIRO]: "kiro",
};

// Agents that speak the open agent protocol are told apart by their profile release.
const ACP_PROFILE_PREFIXES: readonly (readonly [string, HarnessWord])[] = [
  ["zorvo/", "zorvo"],
  ["cursor/", "cursor"],
  ["antigravity/", "antigravity"],
];

const PERMISSION_MODE_WORDS: WordTable<PermissionMode, PermissionModeWord> = {
  [PermissionMode.DEFAULT]: "default",
  [PermissionMode.ACCEPT_EDITS]: "accept-edits",
  [PermissionMode.AUTO]: "auto",
  [PermissionMode.BYPASS_PERMISSIONS]: "bypass-permissions",
};

const AGENT_STATUS_WORDS: WordTable<AgentDefinitionStatus, AgentModel["status"]> = {
  [AgentDefinitionStatus.ACTIVE]: "active",
  [AgentDefinitionStatus.ARCHIVED]: "archived",
};

const SANDBOX_SIZES: ReadonlySet<string> = new Set(["small", "medium", "large", "xlarge", "custom"]);

const RUN_STATUS_WORDS: WordTable<RunStatus, RunStatusWord> = {
  [RunStatus.QUEUED]: "queued",
  [RunStatus.PROVISIONING]: "provisioning",
  [RunStatus.RUNNING]: "running",
  [RunStatus.PAUSING]: "pausing",
  [RunStatus.PAUSED]: "paused",
  [RunStatus.CANCELLING]: "cancelling",
  [RunStatus.CANCELLED]: "cancelled",
  [RunStatus.SUCCEEDED]: "succeeded",
  [RunStatus.FAILED]: "failed",
};

const RUN_DESIRED_STATE_WORDS: WordTable<RunDesiredState, RunDesiredStateWord> = {
  [RunDesiredState.RUNNING]: "running",
  [RunDesiredState.PAUSED]: "paused",
  [RunDesiredState.CANCELLED]: "cancelled",
};

const RUN_VISIBILITY_WORDS: WordTable<RunVisibility, RunVisibilityWord> = {
  [RunVisibility.SELECTED]: "selected",
  [RunVisibility.PRIVATE]: "private",
};

const DELEGATION_ROLE_WORDS: WordTable<DelegationRole, DelegationRoleWord> = {
  [DelegationRole.IMPLEMENTATION]: "implementation",
  [DelegationRole.RESEARCH]: "research",
  [DelegationRole.REVIEW]: "review",
  [DelegationRole.DESIGN]: "design",
  [DelegationRole.TEST]: "test",
};

const DELEGATED_TASK_STATUSES: WordTable<DelegatedTaskStatus, DelegatedTaskStatusWord> = {
  [DelegatedTaskStatus.QUEUED]: "queued",
  [DelegatedTaskStatus.RUNNING]: "running",
  [DelegatedTaskStatus.WAITING]: "waiting",
  [DelegatedTaskStatus.COMPLETED]: "completed",
  [DelegatedTaskStatus.FAILED]: "failed",
  [DelegatedTaskStatus.CANCELLED]: "cancelled",
};

const INBOX_GROUPS: WordTable<SessionInboxGroup, InboxGroup> = {
  [SessionInboxGroup.NEEDS_YOU]: "needs_you",
  [SessionInboxGroup.WORKING]: "working",
  [SessionInboxGroup.IN_REVIEW]: "in_review",
  [SessionInboxGroup.RECENT]: "recent",
};

const RUN_ACTION_STATUS_WORDS: WordTable<RunActionStatus, RunActionStatusWord> = {
  [RunActionStatus.PENDING]: "pending",
  [RunActionStatus.DELIVERING]: "delivering",
  [RunActionStatus.DELIVERED]: "delivered",
  [RunActionStatus.COMPLETED]: "completed",
  [RunActionStatus.DELIVERY_UNKNOWN]: "delivery_unknown",
  [RunActionStatus.FAILED]: "failed",
  [RunActionStatus.CANCELLED]: "cancelled",
};

const SANDBOX_STATUS_WORDS: WordTable<SandboxStatus, SandboxStatusWord> = {
  [SandboxStatus.QUEUED]: "queued",
  [SandboxStatus.SCHEDULED]: "scheduled",
  [SandboxStatus.STARTING]: "starting",
  [SandboxStatus.RUNNING]: "running",
  [SandboxStatus.STOPPING]: "stopping",
  [SandboxStatus.STOPPED]: "stopped",
  [SandboxStatus.FAILED]: "failed",
};

const SANDBOX_DESIRED_STATE_WORDS: WordTable<SandboxDesiredState, SandboxDesiredStateWord> = {
  [SandboxDesiredState.RUNNING]: "running",
  [SandboxDesiredState.STOPPED]: "stopped",
};

// The identity summary reads the enum numbers with its own defaults.
const SUMMARY_PLAN_SLUGS: Readonly<Record<number, PlanSlugWord>> = { 1: "free", 2: "team", 3: "enterprise" };
const SUMMARY_ROLES: Readonly<Record<number, RoleWord>> = {
  1: "admin",
  2: "member",
  3: "viewer",
  4: "billing",
  5: "owner",
};

/** A record's version text back as the number a request carries; 0 when empty. */
export function versionNumber(version: string | undefined): bigint {
  const text = version?.trim() ?? "";
  return /^\d+$/.test(text) ? BigInt(text) : 0n;
}

export function runStatusWord(status: RunStatus): RunStatusWord {
  return word(RUN_STATUS_WORDS, status, "unspecified");
}

/** The status filter of a run list; an unknown word filters nothing. */
export function runStatusFromWord(text: string | undefined): RunStatus {
  const entry = Object.entries(RUN_STATUS_WORDS).find(([, name]) => name === text);
  return entry ? (Number(entry[0]) as RunStatus) : RunStatus.UNSPECIFIED;
}

export function permissionModeFromWord(text: string | undefined): PermissionMode {
  const entry = Object.entries(PERMISSION_MODE_WORDS).find(([, name]) => name === text);
  return entry ? (Number(entry[0]) as PermissionMode) : PermissionMode.UNSPECIFIED;
}

export function runVisibilityFromWord(text: string): RunVisibility {
  if (text === "selected") return RunVisibility.SELECTED;
  if (text === "private") return RunVisibility.PRIVATE;
  return RunVisibility.PROJECT;
}

export function sandboxStatusWord(status: SandboxStatus): SandboxStatusWord {
  return word(SANDBOX_STATUS_WORDS, status, "unspecified");
}

export function toUserModel(user: User | undefined): UserModel | null {
  if (!user) return null;
  return {
    id: user.workosUserId,
    email: user.email,
    firstName: user.firstName,
    lastName: user.lastName,
    avatarUrl: user.avatarUrl,
  };
}

export function toOrganizationModel(
  organization: Organization,
  member: OrganizationMember | undefined,
): OrganizationModel {
  return {
    id: organization.id,
    workosOrgId: organization.workosOrgId,
    name: organization.name,
    plan: word(PLAN_NAMES, organization.planSlug, "Unspecified"),
    role: member ? word(ROLE_WORDS, member.role, "unspecified") : "unspecified",
  };
}

export interface SessionModel {
  readonly user: UserModel | null;
  readonly organizations: readonly OrganizationModel[];
  readonly activeOrganizationId: string;
}

export function toSessionModel(response: ResolveSessionResponse): SessionModel {
  const organizations = response.availableOrgs.flatMap((entry: AvailableOrg) =>
    entry.organization ? [toOrganizationModel(entry.organization, entry.member)] : [],
  );
  const active = response.organization;
  if (active && !organizations.some((organization) => organization.id === active.id)) {
    organizations.unshift(toOrganizationModel(active, response.member));
  }
  return {
    user: toUserModel(response.user),
    organizations,
    activeOrganizationId: active?.id ?? organizations[0]?.id ?? "",
  };
}

export function toProjectModel(project: Project): ProjectModel {
  return {
    id: project.id,
    orgId: project.orgId,
    name: project.name,
    slug: project.slug,
    regionCode: project.regionCode,
    environments: project.environments.map((environment) => ({
      id: environment.id,
      name: word(ENVIRONMENT_NAMES, environment.type, "development"),
      enabled: environment.isEnabled,
    })),
    createdAt: project.createdAt,
    ...ifSet("icon", project.icon),
  };
}

export function harnessWord(harness: Harness, harnessProfileRelease: string): HarnessWord {
  if (harness !== Harness.ACP) return word(HARNESS_WORDS, harness, "unspecified");
  return ACP_PROFILE_PREFIXES.find(([prefix]) => harnessProfileRelease.startsWith(prefix))?.[1] ?? "acp";
}

function sandboxSizeWord(size: string): SandboxSizeWord {
  const name = size.trim().toLowerCase();
  return SANDBOX_SIZES.has(name) ? (name as SandboxSizeWord) : "unspecified";
}

function toResourceSpec(spec: ResourceSpec) {
  return {
    size: sandboxSizeWord(spec.size),
    cpuRequest: spec.cpuRequest,
    cpuLimit: spec.cpuLimit,
    memoryRequest: spec.memoryRequest,
    memoryLimit: spec.memoryLimit,
  };
}

function copyJsonObject(value: JsonObject | undefined): Record<string, unknown> {
  return value ? (structuredClone(value) as Record<string, unknown>) : {};
}

export function toAgentModel(agent: AgentDefinition): AgentModel {
  return {
    id: agent.id,
    projectId: agent.projectId,
    name: agent.name,
    harness: harnessWord(agent.harness, agent.harnessProfileRelease),
    repoUrl: agent.repoUrl,
    harnessProfileRelease: agent.harnessProfileRelease,
    model: agent.model,
    systemPrompt: agent.systemPrompt,
    permissionMode: word(PERMISSION_MODE_WORDS, agent.permissionMode, "unspecified"),
    providerConnectionId: agent.providerConnectionId,
    settings: copyJsonObject(agent.settings),
    ...(agent.defaultResources ? { defaultResources: toResourceSpec(agent.defaultResources) } : {}),
    status: word(AGENT_STATUS_WORDS, agent.status, "unspecified"),
    version: agent.version.toString(),
    createdBy: agent.createdBy,
    createdAt: agent.createdAt,
    updatedAt: agent.updatedAt,
    archivedAt: agent.archivedAt,
    active: agent.status === AgentDefinitionStatus.ACTIVE,
  };
}

export function toRunModel(run: Run): RunModel {
  return {
    id: run.id,
    projectId: run.projectId,
    agentDefinitionId: run.agentDefinitionId,
    environmentId: run.environmentId,
    regionCode: run.regionCode,
    status: runStatusWord(run.status),
    desiredState: word(RUN_DESIRED_STATE_WORDS, run.desiredState, "unspecified"),
    currentRole: run.currentRole,
    runtimeId: run.runtimeId,
    primaryThreadId: run.primaryThreadId,
    version: run.version.toString(),
    objective: run.objective,
    sessionTitle: run.sessionTitle,
    initialPrompt: run.initialPrompt,
    createdAt: run.createdAt,
    updatedAt: run.updatedAt,
    startedAt: run.startedAt,
    completedAt: run.completedAt,
    failureReason: run.failureReason,
    folderId: run.folderId,
    visibility: word(RUN_VISIBILITY_WORDS, run.visibility, "project"),
    createdByUserId: run.createdByWorkosUserId,
    sandboxId: run.sandboxId,
    forkSourceRunId: run.forkSourceRunId,
    sourceType: run.sourceType,
    attentionKind: run.attentionKind,
    lastHeartbeatStatus: run.lastHeartbeatStatus,
    archivedAt: run.archivedAt,
  };
}

export function toUsageModel(usage: RunUsage): UsageModel {
  return {
    cpuMillicores: usage.cpuMillicores.toString(),
    memoryBytes: usage.memoryBytes.toString(),
    memoryLimitBytes: usage.memoryLimitBytes.toString(),
    diskUsedBytes: usage.diskUsedBytes.toString(),
    diskTotalBytes: usage.diskTotalBytes.toString(),
  };
}

export function toWorkflowProgress(workflow: RunWorkflowProgress): WorkflowProgress {
  const pmPlanned =
    workflow.planHarness === "platform:pm" ||
    workflow.stages.some((stage) => stage.stage === "plan" && stage.role === "product_manager");
  return {
    maxIterations: workflow.maxIterations,
    planner: pmPlanned ? "product_manager" : "agent",
    stages: workflow.stages.map((stage) => ({
      id: stage.stageExecutionId,
      iteration: stage.iterationNumber,
      stage: stage.stage,
      role: stage.role,
      status: stage.status,
      verdict: stage.verdict,
      commitSha: stage.commitSha,
      failureReason: stage.failureReason,
      startedAt: stage.startedAt,
      completedAt: stage.completedAt,
      checks: stage.checks.map((check) => ({
        verifierId: check.verifierId,
        command: check.command,
        exitCode: check.exitCode,
        criterionId: check.criterionId,
        criterion: check.criterion,
        recordings: check.recordings.map((recording) => ({
          id: recording.id,
          contentType: recording.contentType,
          sizeBytes: Number(recording.sizeBytes),
          name: recording.name,
        })),
      })),
    })),
  };
}

export function toRunDetail(run: Run, extras: Partial<Pick<GetRunResponse, "usage" | "workflow">> = {}): RunDetail {
  const accountConnectionId = run.servedProviderConnectionId || run.providerConnectionId;
  return {
    id: run.id,
    taskId: run.taskId ?? "",
    sandboxId: run.sandboxId,
    projectId: run.projectId,
    agentDefinitionId: run.agentDefinitionId,
    model: run.model,
    initialMode: run.initialMode,
    environmentId: run.environmentId,
    regionCode: run.regionCode,
    status: runStatusWord(run.status),
    desiredState: word(RUN_DESIRED_STATE_WORDS, run.desiredState, "unspecified"),
    currentRole: run.currentRole,
    runtimeId: run.runtimeId,
    primaryThreadId: run.primaryThreadId,
    version: run.version.toString(),
    createdAt: run.createdAt,
    updatedAt: run.updatedAt,
    startedAt: run.startedAt,
    completedAt: run.completedAt,
    failureReason: run.failureReason,
    bootDetail: run.bootDetail ?? "",
    lastHeartbeatStatus: run.lastHeartbeatStatus,
    branch: run.branch,
    baseBranch: run.baseBranch,
    workspacePath: run.workspacePath,
    objective: run.objective,
    ...ifSet("initialPrompt", run.initialPrompt),
    ...(run.hasInitialInput ? { hasInitialInput: true as const } : {}),
    ...ifSet("accountConnectionId", accountConnectionId),
    ...ifSet("title", run.sessionTitle),
    folderId: run.folderId,
    ...ifSet("forkSourceRunId", run.forkSourceRunId),
    ...ifSet("sourceType", run.sourceType),
    repositories: run.repositories.map((repository) => ({
      projectRepositoryLinkId: repository.projectRepositoryLinkId,
      githubInstallationId: repository.githubInstallationId.toString(),
      githubRepositoryId: repository.githubRepositoryId.toString(),
      repositoryFullName: repository.repositoryFullName,
      repositoryCloneUrl: repository.repositoryCloneUrl,
      baseBranch: repository.baseBranch,
      isPrimary: repository.isPrimary,
      workspaceRelativePath: repository.workspaceRelativePath,
    })),
    openExposureCount: run.openExposureCount,
    ...ifSet("attentionKind", run.attentionKind),
    visibility: word(RUN_VISIBILITY_WORDS, run.visibility, "project"),
    createdByUserId: run.createdByWorkosUserId,
    ...ifSet("archivedAt", run.archivedAt),
    ...ifSet("parentRunId", run.parentRunId),
    ...ifSet("rootRunId", run.rootRunId),
    ...(run.parentRunId ? { delegationRole: word(DELEGATION_ROLE_WORDS, run.delegationRole, "general") } : {}),
    ...ifSet("delegationDepth", run.delegationDepth),
    ...ifSet("childAttentionKind", run.childAttentionKind),
    ...(extras.usage ? { usage: toUsageModel(extras.usage) } : {}),
    ...(extras.workflow ? { workflow: toWorkflowProgress(extras.workflow) } : {}),
  };
}

function toInboxRow(row: SessionInboxRow): InboxRow | null {
  const group = INBOX_GROUPS[row.group];
  if (!group) return null;
  const waiting = group === "needs_you";
  return {
    runId: row.runId,
    projectId: row.projectId,
    title: row.title,
    status: runStatusWord(row.status),
    group,
    updatedAt: row.updatedAt,
    waitingKind: waiting ? row.waitingKind : "",
    waitingSince: waiting ? row.waitingSince : "",
    folderId: row.folderId,
  };
}

export function toInboxModel(inbox: Pick<GetSessionInboxResponse, "rows" | "needsYouCount">): InboxModel {
  return {
    rows: inbox.rows.flatMap((row) => toInboxRow(row) ?? []),
    needsYouCount: inbox.needsYouCount,
  };
}

export function toRunFolderModel(folder: RunFolder): RunFolderModel {
  return {
    id: folder.id,
    projectId: folder.projectId,
    name: folder.name,
    position: folder.position,
    runCount: folder.runCount,
  };
}

export function toAttachmentModel(ref: AttachmentRef): AttachmentModel {
  return toAttachmentRecord(ref);
}

export function toRunActionModel(action: RunAction): RunActionModel {
  return {
    id: action.id,
    clientActionId: action.clientActionId,
    runId: action.runId,
    threadId: action.threadId,
    status: word(RUN_ACTION_STATUS_WORDS, action.status, "unspecified"),
    failureReason: action.failureReason,
  };
}

export function toSandboxModel(sandbox: Sandbox): SandboxModel {
  return {
    id: sandbox.id,
    regionCode: sandbox.regionCode,
    status: sandboxStatusWord(sandbox.status),
    desiredState: word(SANDBOX_DESIRED_STATE_WORDS, sandbox.desiredState, "unspecified"),
    version: sandbox.version.toString(),
    ...ifSet("keepAwakeUntil", sandbox.keepAwakeUntil),
  };
}

export function toSandboxDetail(sandbox: Sandbox): SandboxDetail {
  const lifetimeKnown = sandbox.lifetimeStartedAt !== "" || sandbox.accumulatedRunningSeconds > 0n;
  return {
    id: sandbox.id,
    projectId: sandbox.projectId,
    regionCode: sandbox.regionCode,
    displayName: sandbox.displayName,
    status: sandboxStatusWord(sandbox.status),
    desiredState: word(SANDBOX_DESIRED_STATE_WORDS, sandbox.desiredState, "unspecified"),
    autoCreated: sandbox.autoCreated,
    resourceSize: sandbox.resourceSize,
    ...ifSet("cpuLimit", sandbox.cpuLimit),
    ...ifSet("memoryLimit", sandbox.memoryLimit),
    ...ifSet("instanceClass", sandbox.instanceClass),
    storageGb: sandbox.storageGb,
    snapshotId: sandbox.snapshotId,
    harnessImage: sandbox.harnessImage,
    maxWallclockSeconds: sandbox.maxWallclockSeconds.toString(),
    snapshotOnStop: sandbox.snapshotOnStop,
    lastStopSnapshotId: sandbox.lastStopSnapshotId,
    idleTtlSeconds: sandbox.idleTtlSeconds.toString(),
    runtimeId: sandbox.runtimeId,
    activeRunCount: sandbox.activeRunCount,
    ...(sandbox.usage ? { usage: toUsageModel(sandbox.usage) } : {}),
    createdAt: sandbox.createdAt,
    startedAt: sandbox.startedAt,
    ...(lifetimeKnown
      ? {
          lifetimeStartedAt: sandbox.lifetimeStartedAt,
          accumulatedRunningSeconds: sandbox.accumulatedRunningSeconds.toString(),
        }
      : {}),
    completedAt: sandbox.completedAt,
    updatedAt: sandbox.updatedAt,
    failureReason: sandbox.failureReason,
    ...(sandbox.bootDetail === undefined ? {} : { bootDetail: sandbox.bootDetail }),
    lastHeartbeatStatus: sandbox.lastHeartbeatStatus,
    harnessOutdated: sandbox.harnessOutdated,
    standbySpare: sandbox.standbySpare,
    ...ifSet("keepAwakeUntil", sandbox.keepAwakeUntil),
    version: sandbox.version.toString(),
  };
}

function toIdentityOrganization(organization: Organization | undefined): IdentityOrganization {
  return {
    id: organization?.id ?? "",
    workosOrgId: organization?.workosOrgId ?? "",
    name: organization?.name ?? "",
    planSlug: SUMMARY_PLAN_SLUGS[organization?.planSlug ?? 0] ?? "free",
  };
}

function summaryRole(member: OrganizationMember | undefined): RoleWord {
  return SUMMARY_ROLES[member?.role ?? 0] ?? "viewer";
}

function trimmedOrNull(...candidates: (string | undefined)[]): string | null {
  for (const candidate of candidates) {
    const text = candidate?.trim() ?? "";
    if (text !== "") return text;
  }
  return null;
}

export function toIdentitySummary(response: ResolveSessionResponse): IdentitySummary {
  const { user, member } = response;
  return {
    user: {
      id: user?.workosUserId || member?.workosUserId || "",
      email: user?.email || member?.email || "",
      firstName: trimmedOrNull(user?.firstName, member?.firstName),
      lastName: trimmedOrNull(user?.lastName, member?.lastName),
    },
    organization: toIdentityOrganization(response.organization),
    role: summaryRole(member),
    availableOrgs: response.availableOrgs.map((entry) => ({
      organization: toIdentityOrganization(entry.organization),
      role: summaryRole(entry.member),
    })),
    suspension: response.suspension
      ? { customerMessage: response.suspension.customerMessage, suspendedAt: response.suspension.suspendedAt }
      : null,
  };
}

export function toModelCatalog(harnesses: readonly HarnessCatalog[]): ModelCatalog {
  return Object.fromEntries(
    harnesses.map((catalog) => [
      catalog.harness,
      catalog.models.map((model): CatalogModel => ({
        id: model.id,
        label: model.label,
        badge: model.badge,
        isDefault: model.isDefault,
        efforts: model.efforts.map((effort) => ({ id: effort.id, label: effort.label })),
        defaultEffort: model.defaultEffort,
        contextWindowLabel: model.contextWindowLabel,
        supportsPlanMode: model.supportsPlanMode,
      })),
    ]),
  );
}

/** The mapping functions under one name, as the facade's callers know them. */
export const ApiModelMapper = Object.freeze({
  user: toUserModel,
  organization: toOrganizationModel,
  session: toSessionModel,
  project: toProjectModel,
  agent: toAgentModel,
  run: toRunModel,
  runDetail: toRunDetail,
  workflow: toWorkflowProgress,
  usage: toUsageModel,
  inbox: toInboxModel,
  runFolder: toRunFolderModel,
  attachment: toAttachmentModel,
  runAction: toRunActionModel,
  sandbox: toSandboxModel,
  sandboxDetail: toSandboxDetail,
  identitySummary: toIdentitySummary,
  modelCatalog: toModelCatalog,
});

export function toDelegatedTask(task: DelegatedTask): DelegatedTaskRecord {
  return {
    taskId: task.taskId,
    childRunId: task.childRunId,
    parentRunId: task.parentRunId,
    title: task.title,
    role: word(DELEGATION_ROLE_WORDS, task.role, "general"),
    harness: task.harness,
    model: task.model,
    agentDefinitionId: task.agentDefinitionId,
    status: word(DELEGATED_TASK_STATUSES, task.status, "queued"),
    summary: task.summary,
    summaryTruncated: task.summaryTruncated,
    changes: task.changes.map((change) => ({
      repository: change.repository,
      branch: change.branch,
      baseCommit: change.baseCommit,
      headCommit: change.headCommit,
      commits: change.commits,
      filesChanged: change.filesChanged,
      insertions: change.insertions,
      deletions: change.deletions,
    })),
    changesCapture: task.changesCapture,
    changesCaptureDetail: task.changesCaptureDetail,
    failureReason: task.failureReason,
    pendingRequests: task.pendingRequests.map((request) => ({
      requestId: request.requestId,
      kind: request.kind,
      question: request.question,
      parentMayAnswer: request.parentMayAnswer,
    })),
    publications: task.publications.map((publication) => ({
      repository: publication.repository,
      branch: publication.branch,
      pullRequestNumber: Number(publication.pullRequestNumber),
      pullRequestUrl: publication.pullRequestUrl,
      status: publication.status,
    })),
    cancelSource: task.cancelSource,
    createdAt: task.createdAt,
    completedAt: task.completedAt,
  };
}
