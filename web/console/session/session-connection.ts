// What the session controller needs of its chat connection. The attach client of the chat folder
// fits it; tests hand in their own.
import { AcpAttachClient, type PromptOptions } from "../chat/acp-attach-client.ts";
import type { AcpClientCallbacks, AttachmentRole, PresenceEntry, ResumeCursor } from "../chat/acp-client-options.ts";
import type { AskUserAnswer, PermissionOutcome } from "../chat/acp-events.ts";
import type { JsonRpcId } from "../chat/acp-frame.ts";
import type { AttachSessionApi } from "../chat/attach-session-api.ts";
import type { ForegroundClient } from "../chat/foreground-connection.ts";
import type { ThreadMode } from "../chat/thread-mode.ts";

export interface SessionConnection extends ForegroundClient {
  readonly ready: boolean;
  readonly attachmentRole: AttachmentRole;
  readonly presence: readonly PresenceEntry[];
  readonly presenceReported: boolean;
  sendPrompt(text: string, options: PromptOptions): boolean;
  cancelTurn(): boolean;
  // The agent matches an answer by its request's own id, number or text.
  respondPermission(requestId: JsonRpcId, outcome: PermissionOutcome): boolean;
  respondAskUser(requestId: JsonRpcId, answer: AskUserAnswer): boolean;
  respondUrlElicitation(requestId: JsonRpcId, accepted: boolean): boolean;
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
  readonly callbacks: AcpClientCallbacks;
}

export type SessionConnectionFactory = (options: SessionConnectionOptions) => SessionConnection;

/** The chat attach client itself, when the controller is given no other factory. */
export const attachClientConnection: SessionConnectionFactory = (options) => new AcpAttachClient(options);

const LOOPBACK_HOSTS: ReadonlySet<string> = new Set(["localhost", "127.0.0.1", "[::1]", "::1"]);

/** Plain-http loopback only: a page served over https never lowers the transport rules. */
export function allowsInsecureLocalhost(location: { readonly protocol: string; readonly hostname: string } | undefined): boolean {
  return location?.protocol === "http:" && LOOPBACK_HOSTS.has(location.hostname);
}
