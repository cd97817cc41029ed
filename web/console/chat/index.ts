export { AcpAttachClient, EXPIRY_RECONNECT_FLOOR_MS, initialAcpClientState } from "./acp-attach-client.ts";
export type {
  AcpClientCallbacks,
  AcpClientOptions,
  AcpClientState,
  AttachmentRole,
  AttachSocket,
  AttachSocketFactory,
  ControllerChange,
  PresenceEntry,
  ResumeCursor,
} from "./acp-attach-client.ts";
export { bindingIdentity } from "./acp-binding.ts";
export type { AcpBinding } from "./acp-binding.ts";
export { parseAcpFrame } from "./acp-frame.ts";
export type { AcpFrame, JsonRpcId } from "./acp-frame.ts";
export { AgentStreamProtocolError, AgentStreamValidator, validateAgentStreamFrame } from "./agent-stream-validator.ts";
export type { AgentStreamEventType, AgentStreamFrame } from "./agent-stream-validator.ts";
export { AcpAttachSessionError, attachErrorText, shortAttachErrorText } from "./attach-errors.ts";
export type { AcpAttachSessionErrorCode } from "./attach-errors.ts";
export type { AttachScheduler } from "./attach-scheduler.ts";
export { ACP_SUBPROTOCOL, createAttachSessionApi, validateAttachResponse } from "./attach-session-api.ts";
export type { AttachCredential, AttachSessionApi, AttachSessionApiOptions } from "./attach-session-api.ts";
export { ChatSentences, closeDescription } from "./attach-status.ts";
export type { AttachPhase, AttachStatus } from "./attach-status.ts";
export { attachExpiryDelay, checkAttachUrl } from "./attach-url.ts";
export { ForegroundConnection } from "./foreground-connection.ts";
export { ReplaySequenceTracker } from "./replay-sequence-tracker.ts";
export { threadModeFor } from "./thread-mode.ts";
export type { ThreadMode } from "./thread-mode.ts";
export { activeTurnOf, planEntriesOf, snapshotToolCallOf } from "./active-turn.ts";
export type { ActiveTurn, ActiveTurnItem } from "./active-turn.ts";
export type {
  AskUserAnswer,
  AskUserOutcome,
  AskUserRequest,
  AskUserResolution,
  AskUserSource,
  DetectedPort,
  ElicitationField,
  ImageContent,
  KiroSubagent,
  MessageAttachment,
  MessageDeltaEvent,
  MessageRole,
  PendingAttention,
  PermissionOption,
  PermissionOutcome,
  PermissionRequestEvent,
  PlanEntry,
  PlanEvent,
  PlanProposal,
  PlanReviewRequest,
  PlanTransition,
  PortsRecord,
  PreviewKind,
  PromptCommandFailure,
  PromptQueueEntry,
  PromptQueueState,
  PromptRejection,
  ResourceContent,
  ResourceLinkContent,
  RichContent,
  RunStatus,
  RuntimeRestart,
  SessionNotice,
  SessionNoticeLevel,
  SubagentInfo,
  SubagentListUpdate,
  SubagentProvider,
  ToolCallEvent,
  ToolCallUpdateEvent,
  TypingHint,
  UrlElicitationRequest,
} from "./acp-events.ts";
export { DEFAULT_EFFORT_LEVELS } from "./acp-state.ts";
export type {
  AgentAuthStatus,
  BackgroundTask,
  CompactionState,
  ConfigOption,
  ConfigOptionValue,
  ContextUsage,
  EffortLevel,
  EffortState,
  MidTurnDelivery,
  ModelState,
  ModeState,
  PlanMode,
  RateLimitState,
  SandboxActivity,
  SessionFailure,
  SessionFailureAction,
  SessionGoal,
  SessionMode,
  SessionModel,
  SlashCommand,
  SlashCommandAction,
  TokenCount,
  TurnQuota,
  TurnUsage,
} from "./acp-state.ts";
export {
  contentText,
  imageOf,
  isImageMimeType,
  isValidImage,
  MAX_IMAGE_BASE64_LENGTH,
  MAX_RESOURCE_TEXT_BYTES,
  messageAttachmentsOf,
  richContentOf,
  subagentOf,
} from "./content-readers.ts";
export { permissionOptionsByKind, readPermissionOptions } from "./permission-options.ts";
export type { PermissionOptionsByKind } from "./permission-options.ts";
export { isPlanLikeMode, isPlanModeActive, planModeIdOf, workingModeIdOf } from "./plan-mode.ts";
export {
  EMPTY_TOOL_CALL_PAYLOAD,
  mergeToolCallPayload,
  rawToolContentText,
  todoListOf,
  toolCallPayloadOf,
  toolCallPayloadText,
} from "./tool-call-payload.ts";
export type { ToolAttachment, ToolAttachmentStatus, ToolCallPayload, ToolContentItem, ToolDiff } from "./tool-call-payload.ts";
export type { PromptOptions } from "./acp-attach-client.ts";
export {
  elicitationContent,
  elicitationFieldsOf,
  isProviderSignInUrl,
  permissionEventOf,
  permissionQuestionOf,
  planReviewOf,
  planReviewOption,
  platformQuestionOf,
  questionKey,
} from "./attention-requests.ts";
export { deployedChatProtocolConfig } from "./chat-deployment.ts";
export type { ChatProtocolConfig } from "./chat-deployment.ts";
export {
  currentModelSupportsEffort,
  modelOptionOf,
  modeOptionOf,
  nativePlanModeTarget,
  thoughtLevelOptionOf,
} from "./session-config.ts";
export { addTurnUsage, contextPercentOf, readConfigOptions, readModelState, readModeState, readSlashCommands, readTurnUsage } from "./session-records.ts";
