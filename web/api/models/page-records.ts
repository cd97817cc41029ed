// The page's plain records of the cloud API's messages. Keys keep the order the views read;
// 64-bit numbers are decimal text unless a key says otherwise; times are the text the
// control plane sent.
import type { AttachmentRecord } from "./attachment-record.ts";

export type AttachmentModel = AttachmentRecord;

export interface UserModel {
  readonly id: string;
  readonly email: string;
  readonly firstName: string;
  readonly lastName: string;
  readonly avatarUrl: string;
}

export type PlanName = "Free" | "Starter" | "Team" | "Enterprise" | "Unspecified";
export type RoleWord = "owner" | "admin" | "member" | "billing" | "viewer";

export interface OrganizationModel {
  readonly id: string;
  readonly workosOrgId: string;
  readonly name: string;
  readonly plan: PlanName;
  readonly role: RoleWord | "unspecified";
}

export interface EnvironmentModel {
  readonly id: string;
  readonly name: "development" | "staging" | "production";
  readonly enabled: boolean;
}

export interface ProjectModel {
  readonly id: string;
  readonly orgId: string;
  readonly name: string;
  readonly slug: string;
  readonly regionCode: string;
  readonly environments: readonly EnvironmentModel[];
  readonly createdAt: string;
  readonly icon?: string;
}

export type HarnessWord = "claude-code" | "codex" | "kiro" | "zorvo" | "cursor" | "antigravity" | "acp" | "unspecified";
export type PermissionModeWord = "default" | "accept-edits" | "auto" | "bypass-permissions" | "unspecified";
export type SandboxSizeWord = "small" | "medium" | "large" | "xlarge" | "custom" | "unspecified";

export interface ResourceSpecModel {
  readonly size: SandboxSizeWord;
  readonly cpuRequest: string;
  readonly cpuLimit: string;
  readonly memoryRequest: string;
  readonly memoryLimit: string;
}

export interface AgentModel {
  readonly id: string;
  readonly projectId: string;
  readonly name: string;
  readonly harness: HarnessWord;
  readonly repoUrl: string;
  readonly harnessProfileRelease: string;
  readonly model: string;
  readonly systemPrompt: string;
  readonly permissionMode: PermissionModeWord;
  readonly providerConnectionId: string;
  readonly settings: Record<string, unknown>;
  readonly defaultResources?: ResourceSpecModel;
  readonly status: "active" | "archived" | "unspecified";
  readonly version: string;
  readonly createdBy: string;
  readonly createdAt: string;
  readonly updatedAt: string;
  readonly archivedAt: string;
  readonly active: boolean;
}

export type RunStatusWord =
  | "queued"
  | "provisioning"
  | "running"
  | "pausing"
  | "paused"
  | "cancelling"
  | "cancelled"
  | "succeeded"
  | "failed"
  | "unspecified";
export type RunDesiredStateWord = "running" | "paused" | "cancelled" | "unspecified";
export type RunVisibilityWord = "project" | "selected" | "private";

export interface RunModel {
  readonly id: string;
  readonly projectId: string;
  readonly agentDefinitionId: string;
  readonly environmentId: string;
  readonly regionCode: string;
  readonly status: RunStatusWord;
  readonly desiredState: RunDesiredStateWord;
  readonly currentRole: string;
  readonly runtimeId: string;
  readonly primaryThreadId: string;
  readonly version: string;
  readonly objective: string;
  readonly sessionTitle: string;
  readonly initialPrompt: string;
  readonly createdAt: string;
  readonly updatedAt: string;
  readonly startedAt: string;
  readonly completedAt: string;
  readonly failureReason: string;
  readonly folderId: string;
  readonly visibility: RunVisibilityWord;
  readonly createdByUserId: string;
  readonly sandboxId: string;
  readonly forkSourceRunId: string;
  readonly sourceType: string;
  readonly attentionKind: string;
  readonly lastHeartbeatStatus: string;
  readonly archivedAt: string;
}

export interface UsageModel {
  readonly cpuMillicores: string;
  readonly memoryBytes: string;
  readonly memoryLimitBytes: string;
  readonly diskUsedBytes: string;
  readonly diskTotalBytes: string;
}

export interface RunRepositoryModel {
  readonly projectRepositoryLinkId: string;
  readonly githubInstallationId: string;
  readonly githubRepositoryId: string;
  readonly repositoryFullName: string;
  readonly repositoryCloneUrl: string;
  readonly baseBranch: string;
  readonly isPrimary: boolean;
  readonly workspaceRelativePath: string;
}

export interface WorkflowCheckRecording {
  readonly id: string;
  readonly contentType: string;
  readonly sizeBytes: number;
  readonly name: string;
}

export interface WorkflowCheck {
  readonly verifierId: string;
  readonly command: string;
  readonly exitCode: number;
  readonly criterionId: string;
  readonly criterion: string;
  readonly recordings: readonly WorkflowCheckRecording[];
}

export interface WorkflowStage {
  readonly id: string;
  readonly iteration: number;
  readonly stage: string;
  readonly role: string;
  readonly status: string;
  readonly verdict: string;
  readonly commitSha: string;
  readonly failureReason: string;
  readonly startedAt: string;
  readonly completedAt: string;
  readonly checks: readonly WorkflowCheck[];
}

export interface WorkflowProgress {
  readonly maxIterations: number;
  readonly planner: "product_manager" | "agent";
  readonly stages: readonly WorkflowStage[];
}

export type DelegationRoleWord = "implementation" | "research" | "review" | "design" | "test" | "general";

export interface RunDetail {
  readonly id: string;
  readonly taskId: string;
  readonly sandboxId: string;
  readonly projectId: string;
  readonly agentDefinitionId: string;
  readonly model: string;
  readonly initialMode: string;
  readonly environmentId: string;
  readonly regionCode: string;
  readonly status: RunStatusWord;
  readonly desiredState: RunDesiredStateWord;
  readonly currentRole: string;
  readonly runtimeId: string;
  readonly primaryThreadId: string;
  readonly version: string;
  readonly createdAt: string;
  readonly updatedAt: string;
  readonly startedAt: string;
  readonly completedAt: string;
  readonly failureReason: string;
  readonly bootDetail: string;
  readonly lastHeartbeatStatus: string;
  readonly branch: string;
  readonly baseBranch: string;
  readonly workspacePath: string;
  readonly objective: string;
  readonly initialPrompt?: string;
  readonly hasInitialInput?: true;
  readonly accountConnectionId?: string;
  readonly title?: string;
  readonly folderId: string;
  readonly forkSourceRunId?: string;
  readonly sourceType?: string;
  readonly repositories: readonly RunRepositoryModel[];
  readonly openExposureCount: number;
  readonly attentionKind?: string;
  readonly visibility: RunVisibilityWord;
  readonly createdByUserId: string;
  readonly archivedAt?: string;
  readonly parentRunId?: string;
  readonly rootRunId?: string;
  readonly delegationRole?: DelegationRoleWord;
  readonly delegationDepth?: number;
  readonly childAttentionKind?: string;
  readonly usage?: UsageModel;
  readonly workflow?: WorkflowProgress;
}

export type InboxGroup = "needs_you" | "working" | "in_review" | "recent";

export interface InboxRow {
  readonly runId: string;
  readonly projectId: string;
  readonly title: string;
  readonly status: RunStatusWord;
  readonly group: InboxGroup;
  readonly updatedAt: string;
  readonly waitingKind: string;
  readonly waitingSince: string;
  readonly folderId: string;
}

export interface InboxModel {
  readonly rows: readonly InboxRow[];
  readonly needsYouCount: number;
}

export interface RunFolderModel {
  readonly id: string;
  readonly projectId: string;
  readonly name: string;
  readonly position: number;
  readonly runCount: number;
}

export type RunActionStatusWord =
  "pending" | "delivering" | "delivered" | "completed" | "delivery_unknown" | "failed" | "cancelled" | "unspecified";

export interface RunActionModel {
  readonly id: string;
  readonly clientActionId: string;
  readonly runId: string;
  readonly threadId: string;
  readonly status: RunActionStatusWord;
  readonly failureReason: string;
}

export type SandboxStatusWord =
  "queued" | "scheduled" | "starting" | "running" | "stopping" | "stopped" | "failed" | "unspecified";
export type SandboxDesiredStateWord = "running" | "stopped" | "unspecified";

export interface SandboxModel {
  readonly id: string;
  readonly regionCode: string;
  readonly status: SandboxStatusWord;
  readonly desiredState: SandboxDesiredStateWord;
  readonly version: string;
  readonly keepAwakeUntil?: string;
}

export interface SandboxDetail {
  readonly id: string;
  readonly projectId: string;
  readonly regionCode: string;
  readonly displayName: string;
  readonly status: SandboxStatusWord;
  readonly desiredState: SandboxDesiredStateWord;
  readonly autoCreated: boolean;
  readonly resourceSize: string;
  readonly cpuLimit?: string;
  readonly memoryLimit?: string;
  readonly instanceClass?: string;
  readonly storageGb: number;
  readonly snapshotId: string;
  readonly harnessImage: string;
  readonly maxWallclockSeconds: string;
  readonly snapshotOnStop: boolean;
  readonly lastStopSnapshotId: string;
  readonly idleTtlSeconds: string;
  readonly runtimeId: string;
  readonly activeRunCount: number;
  readonly usage?: UsageModel;
  readonly createdAt: string;
  readonly startedAt: string;
  readonly lifetimeStartedAt?: string;
  readonly accumulatedRunningSeconds?: string;
  readonly completedAt: string;
  readonly updatedAt: string;
  readonly failureReason: string;
  readonly bootDetail?: string;
  readonly lastHeartbeatStatus: string;
  readonly harnessOutdated: boolean;
  readonly standbySpare: boolean;
  readonly keepAwakeUntil?: string;
  readonly version: string;
}

export type PlanSlugWord = "free" | "team" | "enterprise";

export interface IdentityOrganization {
  readonly id: string;
  readonly workosOrgId: string;
  readonly name: string;
  readonly planSlug: PlanSlugWord;
}

export interface IdentitySummary {
  readonly user: {
    readonly id: string;
    readonly email: string;
    readonly firstName: string | null;
    readonly lastName: string | null;
  };
  readonly organization: IdentityOrganization;
  readonly role: RoleWord;
  readonly availableOrgs: readonly { readonly organization: IdentityOrganization; readonly role: RoleWord }[];
  readonly suspension: { readonly customerMessage: string; readonly suspendedAt: string } | null;
}

export interface CatalogModel {
  readonly id: string;
  readonly label: string;
  readonly badge: string;
  readonly isDefault: boolean;
  readonly efforts: readonly { readonly id: string; readonly label: string }[];
  readonly defaultEffort: string;
  readonly contextWindowLabel: string;
  readonly supportsPlanMode: boolean;
}

/** The models of each harness, keyed by the harness text. */
export type ModelCatalog = Readonly<Record<string, readonly CatalogModel[]>>;

export type DelegatedTaskStatusWord = "queued" | "running" | "waiting" | "completed" | "failed" | "cancelled";

export interface DelegatedTaskChange {
  readonly repository: string;
  readonly branch: string;
  readonly baseCommit: string;
  readonly headCommit: string;
  readonly commits: number;
  readonly filesChanged: number;
  readonly insertions: number;
  readonly deletions: number;
}

export interface DelegatedTaskPendingRequest {
  readonly requestId: string;
  readonly kind: string;
  readonly question: string;
  readonly parentMayAnswer: boolean;
}

export interface DelegatedTaskPublication {
  readonly repository: string;
  readonly branch: string;
  readonly pullRequestNumber: number;
  readonly pullRequestUrl: string;
  readonly status: string;
}

export interface DelegatedTaskRecord {
  readonly taskId: string;
  readonly childRunId: string;
  readonly parentRunId: string;
  readonly title: string;
  readonly role: DelegationRoleWord;
  readonly harness: string;
  readonly model: string;
  readonly agentDefinitionId: string;
  readonly status: DelegatedTaskStatusWord;
  readonly summary: string;
  readonly summaryTruncated: boolean;
  readonly changes: readonly DelegatedTaskChange[];
  readonly changesCapture: string;
  readonly changesCaptureDetail: string;
  readonly failureReason: string;
  readonly pendingRequests: readonly DelegatedTaskPendingRequest[];
  readonly publications: readonly DelegatedTaskPublication[];
  readonly cancelSource: string;
  readonly createdAt: string;
  readonly completedAt: string;
}
