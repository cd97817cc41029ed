// The events the chat client reports to its owner, one record type per callback.
import type { AcpBinding } from "./acp-binding.ts";
import type { JsonRpcId } from "./acp-frame.ts";
import type { AcpClientState } from "./acp-state.ts";
import type { AgentStreamFrame } from "./agent-stream-validator.ts";
import type { AttachStatus } from "./attach-status.ts";
import type { JsonObject } from "./json-values.ts";

export type AttachmentRole = "controller" | "observer";

export interface ControllerChange {
  readonly role: AttachmentRole;
  readonly reason?: string;
  readonly canTakeControl: boolean;
}

export interface PresenceEntry {
  readonly attachSessionId: string;
  readonly userId: string;
  readonly email: string;
  readonly canDrive: boolean;
  readonly attachedAt?: string;
}

export type SubagentProvider = "codex" | "claude" | "kiro";

/** Which subagent a frame belongs to, as the agents' metadata tells it. */
export interface SubagentInfo {
  readonly provider: SubagentProvider;
  readonly parentToolCallId?: string;
  readonly threadId?: string;
  readonly path?: string;
  readonly activity?: string;
  readonly tool?: string;
  readonly senderThreadId?: string;
  readonly receiverThreadIds?: readonly string[];
}

export type PreviewKind = "image" | "pdf" | "text" | "code" | "file";

/** An attachment of a user message. */
export interface MessageAttachment {
  readonly id: string;
  readonly name: string;
  readonly mimeType: string;
  readonly sizeBytes: number;
  readonly previewKind: PreviewKind;
  readonly width?: number;
  readonly height?: number;
}

export interface ImageContent {
  readonly kind: "image";
  readonly mimeType: string;
  readonly data: string;
}

export interface ResourceLinkContent {
  readonly kind: "resource_link";
  readonly uri: string;
  readonly name: string;
  readonly title?: string;
  readonly description?: string;
  readonly mimeType?: string;
  readonly size?: number;
}

export interface ResourceContent {
  readonly kind: "resource";
  readonly uri: string;
  readonly mimeType?: string;
  readonly text?: string;
}

/** A non-text block of an assistant chunk. */
export type RichContent = ImageContent | ResourceLinkContent | ResourceContent;

export type MessageRole = "assistant" | "user" | "thought";

export interface MessageDeltaEvent {
  readonly role: MessageRole;
  readonly text: string;
  readonly clientMessageId?: string;
  readonly attachments?: readonly MessageAttachment[];
  readonly content?: RichContent;
  readonly replayed?: boolean;
  readonly messageId?: string;
  readonly authorUserId?: string;
  readonly authorEmail?: string;
  readonly actionId?: string;
  readonly parentToolCallId?: string;
  readonly subagent?: SubagentInfo;
}

export interface ToolCallEvent {
  readonly toolCallId: string;
  readonly title: string;
  readonly kind?: string;
  readonly status: string;
  /** The ACP tool call (or chunk) as the agent sent it. */
  readonly raw: JsonObject;
  readonly subagent?: SubagentInfo;
  readonly replayed?: boolean;
}

export interface ToolCallUpdateEvent {
  readonly toolCallId: string;
  readonly status: string;
  readonly title?: string;
  readonly raw: JsonObject;
  readonly subagent?: SubagentInfo;
  readonly replayed?: boolean;
}

export interface PlanEntry {
  readonly content: string;
  readonly priority: string;
  readonly status: string;
}

export interface PlanEvent {
  readonly proposalId?: string;
  readonly entries: readonly PlanEntry[];
  readonly source: "native";
  readonly replayed?: boolean;
}

export interface PermissionOption {
  readonly optionId: string;
  readonly name: string;
  readonly kind: string;
  readonly _meta?: JsonObject;
}

export interface PermissionRequestEvent {
  readonly requestId: JsonRpcId;
  readonly toolCallId: string;
  readonly title: string;
  readonly options: readonly PermissionOption[];
  /** The request's params as the agent sent them. */
  readonly raw: JsonObject;
  readonly forcePrompt: boolean;
}

export type PlanTransition = "exit_plan_mode" | "switch_mode";

export interface PlanProposal {
  readonly proposalId: string;
  readonly markdown?: string;
  readonly entries: readonly PlanEntry[];
  readonly source: "permission";
}

export interface PlanReviewRequest {
  readonly requestId: JsonRpcId;
  readonly toolCallId: string;
  readonly title: string;
  readonly proposal: PlanProposal;
  readonly options: readonly PermissionOption[];
  readonly raw: JsonObject;
  readonly forcePrompt: boolean;
  readonly transition: PlanTransition;
}

export type PermissionOutcome = { readonly outcome: "selected"; readonly optionId: string } | { readonly outcome: "cancelled" };

/** One question of a form elicitation. */
export interface ElicitationField {
  readonly id: string;
  readonly question: string;
  readonly options: readonly string[];
  readonly multiSelect: boolean;
  /** The free-text companion property, when the form has one. */
  readonly otherId?: string;
}

export type AskUserSource = "mzx" | "elicitation" | "permission";

export interface AskUserRequest {
  readonly requestId: JsonRpcId;
  readonly question: string;
  readonly options: readonly string[];
  readonly fields?: readonly ElicitationField[];
  readonly source?: AskUserSource;
}

/** A text, a list of chosen options, or answers by field id. */
export type AskUserAnswer = string | readonly string[] | Readonly<Record<string, string | readonly string[]>>;

export type AskUserOutcome = "answered" | "cancelled" | "expired";

export interface AskUserResolution {
  readonly requestId: JsonRpcId;
  readonly question: string;
  readonly options: readonly string[];
  readonly outcome: AskUserOutcome;
  readonly answer?: string;
  readonly replayed?: boolean;
}

export interface UrlElicitationRequest {
  readonly requestId: JsonRpcId;
  readonly elicitationId: string;
  readonly message: string;
  readonly url: string;
}

export interface PendingAttention {
  readonly permissionIds: readonly string[];
  readonly askUserIds: readonly string[];
}

export type PromptQueueState = "queued" | "sending" | "delivered" | "failed" | "withdrawn";

export interface PromptQueueEntry {
  readonly actionId: string;
  readonly text: string;
  readonly state: PromptQueueState;
  readonly authorUserId?: string;
  readonly error?: string;
  readonly queuedAt?: string;
}

export interface PromptRejection {
  readonly clientMessageId: string;
  readonly reason: "turn_active" | "refused";
  readonly message?: string;
}

export interface PromptCommandFailure {
  readonly actionId: string;
  readonly message: string;
}

export interface RuntimeRestart {
  readonly reason: string;
  readonly generation: number | null;
}

export type SessionNoticeLevel = "info" | "warning" | "error";

export interface SessionNotice {
  readonly level: SessionNoticeLevel;
  readonly code: string;
  readonly message: string;
  readonly requestedMode?: string;
  readonly currentMode?: string;
  readonly rule?: string;
  readonly requested?: string;
  readonly allowed?: string;
  readonly serverName?: string;
}

export type RunStatus =
  | "queued"
  | "provisioning"
  | "running"
  | "pausing"
  | "paused"
  | "cancelling"
  | "cancelled"
  | "succeeded"
  | "failed";

export interface TypingHint {
  readonly attachSessionId: string;
  readonly userId: string;
  readonly email: string;
  readonly typing: boolean;
}

export interface DetectedPort {
  readonly port: number;
  readonly source: "detected";
  readonly firstSeenAt?: string;
}

export interface PortsRecord {
  readonly ports: readonly DetectedPort[];
  readonly detecting: boolean;
  readonly generation: number;
  readonly observedAt?: string;
  readonly permittedRange?: unknown;
}

export interface KiroSubagent {
  readonly provider: "kiro";
  readonly parentToolCallId: string;
  readonly threadId: string;
  readonly path?: string;
  readonly activity: string;
}

export interface SubagentListUpdate {
  readonly provider: "kiro";
  readonly subagents: readonly KiroSubagent[];
  readonly pendingStages: unknown;
  readonly raw: JsonObject;
}

export interface AcpClientCallbacks {
  onStatus?(status: AttachStatus): void;
  onBinding?(binding: AcpBinding): void;
  onSequence?(seq: number): void;
  onStateChange?(state: AcpClientState): void;
  onMessageDelta?(delta: MessageDeltaEvent): void;
  onToolCall?(call: ToolCallEvent): void;
  onToolCallUpdate?(update: ToolCallUpdateEvent): void;
  onPlan?(plan: PlanEvent): void;
  onPermissionRequest?(request: PermissionRequestEvent): void;
  onPlanReviewRequest?(request: PlanReviewRequest): void;
  onAskUser?(request: AskUserRequest): void;
  onAskUserResolved?(resolution: AskUserResolution): void;
  onUrlElicitation?(request: UrlElicitationRequest): void;
  onAttentionWithdrawn?(requestIds: readonly JsonRpcId[]): void;
  onPendingAttention?(pending: PendingAttention): void;
  onPromptQueue?(prompts: readonly PromptQueueEntry[]): void;
  onPromptRejected?(rejection: PromptRejection): void;
  onPromptCommandFailed?(failure: PromptCommandFailure): void;
  onTurnSteered?(params: JsonObject): void;
  onTurnEnded?(stopReason: string, error?: string): void;
  onResync?(snapshot: JsonObject): void;
  onRuntimeRestarted?(restart: RuntimeRestart): void;
  onSessionNotice?(notice: SessionNotice): void;
  onRunStatus?(status: RunStatus): void;
  onControllerChange?(change: ControllerChange): void;
  onPresenceChange?(presence: readonly PresenceEntry[]): void;
  onTypingHint?(hint: TypingHint): void;
  onPorts?(ports: PortsRecord): void;
  onAgentEvent?(frame: AgentStreamFrame): void;
  onSubagentListUpdate?(update: SubagentListUpdate): void;
}
