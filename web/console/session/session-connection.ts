// What the session controller needs of its chat connection. The attach client of the chat folder
// fits it; tests hand in their own.
import type { AcpBinding } from "../chat/acp-binding.ts";
import type { AcpClientState, AttachmentRole, ControllerChange, PresenceEntry, ResumeCursor } from "../chat/acp-client-options.ts";
import type { AttachSessionApi } from "../chat/attach-session-api.ts";
import type { AttachStatus } from "../chat/attach-status.ts";
import type { ForegroundClient } from "../chat/foreground-connection.ts";
import type { JsonObject } from "../chat/json-values.ts";
import type { ThreadMode } from "../chat/thread-mode.ts";
import type { ServerQueuedPrompt } from "./outbox.ts";

export type PermissionOutcome = { readonly outcome: "selected"; readonly optionId: string } | { readonly outcome: "cancelled" };

/** An answer to a question: a text, a choice of several, or the fields of a form. */
export type AskUserAnswer = string | readonly string[] | Readonly<Record<string, string | readonly string[]>>;

export interface SessionMessageDelta {
  readonly role: "user" | "assistant" | "thought";
  readonly text: string;
  readonly replayed?: boolean;
  readonly messageId?: string;
  readonly clientMessageId?: string;
  readonly authorUserId?: string;
  readonly authorEmail?: string;
  readonly actionId?: string;
  readonly [field: string]: unknown;
}

export interface TypingHint {
  readonly attachSessionId: string;
  readonly userId: string;
  readonly email: string;
  readonly typing: boolean;
}

export interface SessionConnectionCallbacks {
  onStatus?(status: AttachStatus): void;
  onBinding?(binding: AcpBinding): void;
  onSequence?(seq: number): void;
  onStateChange?(state: AcpClientState): void;
  onMessageDelta?(delta: SessionMessageDelta): void;
  onToolCall?(call: unknown): void;
  onToolCallUpdate?(update: unknown): void;
  onPlan?(plan: unknown): void;
  onPermissionRequest?(request: unknown): void;
  onPlanReviewRequest?(request: unknown): void;
  onAskUser?(request: unknown): void;
  onAskUserResolved?(resolution: unknown): void;
  onUrlElicitation?(request: unknown): void;
  onAttentionWithdrawn?(keys: readonly string[]): void;
  onPendingAttention?(pending: { readonly permissionIds: readonly string[]; readonly askUserIds: readonly string[] }): void;
  onPromptQueue?(prompts: readonly ServerQueuedPrompt[]): void;
  onPromptRejected?(rejection: { readonly clientMessageId: string; readonly reason: string; readonly message?: string }): void;
  onPromptCommandFailed?(failure: { readonly actionId: string; readonly message?: string }): void;
  onTurnSteered?(): void;
  onTurnEnded?(stopReason: string, detail?: string): void;
  onResync?(snapshot: JsonObject): void;
  onRuntimeRestarted?(restart: { readonly reason: string; readonly generation?: number }): void;
  onSessionNotice?(notice: { readonly level?: string; readonly message?: string; readonly [field: string]: unknown }): void;
  onRunStatus?(status: string): void;
  onControllerChange?(change: ControllerChange): void;
  onPresenceChange?(presence: readonly PresenceEntry[]): void;
  onTypingHint?(hint: TypingHint): void;
  onPorts?(ports: readonly unknown[]): void;
}

export interface SessionConnection extends ForegroundClient {
  readonly ready: boolean;
  readonly attachmentRole: AttachmentRole;
  readonly presence: readonly PresenceEntry[];
  readonly presenceReported: boolean;
  sendPrompt(text: string, options: { readonly attachments?: readonly unknown[]; readonly clientMessageId: string }): boolean;
  cancelTurn(): boolean;
  respondPermission(requestId: string, outcome: PermissionOutcome): boolean;
  respondAskUser(requestId: string, answer: AskUserAnswer): boolean;
  respondUrlElicitation(requestId: string, action: string): boolean;
  setMode(modeId: string): boolean;
  setModel(modelId: string): boolean;
  setEffort(effortId: string): boolean;
  setEmulatedPlanMode(active: boolean): boolean;
  setConfigOption(id: string, value: string): boolean;
  withdrawQueuedPrompt(actionId: string): boolean;
  takeControl(): boolean;
  stopBackgroundTask(id: string): boolean;
  clearGoal(): boolean;
  requestSnapshot(): boolean;
  sendTyping(typing: boolean): boolean;
}

export interface SessionConnectionOptions {
  readonly runId: string;
  readonly threadMode: ThreadMode;
  readonly threadId?: string;
  readonly attachSessions: AttachSessionApi;
  readonly resumeCursor?: ResumeCursor;
  readonly initialLastSequence?: number;
  readonly allowInsecureLocalhost?: boolean;
  readonly callbacks: SessionConnectionCallbacks;
}

export type SessionConnectionFactory = (options: SessionConnectionOptions) => SessionConnection;

const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(["localhost", "127.0.0.1", "[::1]", "::1"]);

/** Plain-http loopback only: a page served over https never lowers the transport rules. */
export function allowsInsecureLocalhost(location: { readonly protocol: string; readonly hostname: string } | undefined): boolean {
  return location?.protocol === "http:" && LOOPBACK_HOSTS.has(location.hostname);
}
