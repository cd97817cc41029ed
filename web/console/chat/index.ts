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
