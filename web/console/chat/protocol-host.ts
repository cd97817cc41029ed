// What the protocol surface keeps between frames, and what it needs of the connection.
import type { AcpBinding } from "./acp-binding.ts";
import type { AcpConnection } from "./acp-connection.ts";
import type { AcpClientCallbacks, AskUserSource, ElicitationField, KiroSubagent } from "./acp-events.ts";
import type { JsonRpcId } from "./acp-frame.ts";
import { initialAcpClientState, type AcpClientState, type SessionFailure } from "./acp-state.ts";
import type { ChatProtocolConfig } from "./chat-deployment.ts";
import { mergeState } from "./state-merge.ts";

/** The part of the connection the protocol surface drives. */
export type ConnectionPort = Pick<
  AcpConnection,
  | "ready"
  | "authenticated"
  | "restored"
  | "sessionLoading"
  | "sessionId"
  | "binding"
  | "attachmentRole"
  | "send"
  | "request"
  | "respond"
  | "respondError"
  | "protocolFailure"
  | "setRole"
  | "setPresence"
  | "markRestored"
  | "becomeReady"
  | "requestSnapshot"
> & { readonly binding: AcpBinding | null };

/** A server request id as a table key: a number and a text of the same digits are different requests. */
export function requestKey(id: JsonRpcId): string {
  return `${typeof id}:${String(id)}`;
}

export interface PreparedAnswer {
  readonly questionKey: string;
  readonly answer: string;
}

/** The client-side tables; teardown clears the request tables, an identity change the records. */
export class ProtocolStore {
  state: AcpClientState = initialAcpClientState;

  readonly questionSources = new Map<string, AskUserSource>();
  readonly formFields = new Map<string, readonly ElicitationField[]>();
  readonly urlElicitations = new Set<string>();
  readonly permissionQuestions = new Map<string, { readonly approvingOptionId: string; readonly questionKey: string }>();
  preparedAnswers: PreparedAnswer[] = [];
  readonly pendingEfforts = new Map<string, string>();
  readonly rollbacks = new Map<string, Partial<AcpClientState>>();
  readonly promptMessageIds = new Map<string, string>();

  /** Up while a slash-transport effort change runs: the agent's chunks are its reply to "/effort". */
  effortChanging = false;
  /** The effort the server last reported, or the last one announced to it. */
  lastEffortId: string | null = null;

  readonly todoToolCallIds = new Set<string>();
  readonly kiroSubagents = new Map<string, KiroSubagent>();
  kiroSubagentToolCallId: string | null = null;
  readonly mcpNotices = new Set<string>();
  /** A warning that outlives the next turn completion. */
  keptWarning: SessionFailure | null = null;

  constructor(private readonly onStateChange: (state: AcpClientState) => void) {}

  /** Applies a change; one that alters nothing keeps the state object and reports nothing. */
  update(change: Partial<AcpClientState>): void {
    const next = mergeState(this.state, change);
    if (next === this.state) return;
    this.state = next;
    this.onStateChange(next);
  }

  forgetRequest(id: JsonRpcId): void {
    const key = requestKey(id);
    this.questionSources.delete(key);
    this.formFields.delete(key);
    this.urlElicitations.delete(key);
    this.permissionQuestions.delete(key);
  }

  clearRequests(): void {
    this.promptMessageIds.clear();
    this.rollbacks.clear();
  }

  clearAll(): void {
    this.clearRequests();
    this.pendingEfforts.clear();
    this.lastEffortId = null;
    this.questionSources.clear();
    this.formFields.clear();
    this.urlElicitations.clear();
    this.permissionQuestions.clear();
    this.preparedAnswers = [];
    this.effortChanging = false;
  }

  forgetRecords(): void {
    this.todoToolCallIds.clear();
    this.kiroSubagents.clear();
    this.kiroSubagentToolCallId = null;
  }
}

export interface ProtocolHost {
  readonly store: ProtocolStore;
  readonly port: ConnectionPort;
  readonly callbacks: AcpClientCallbacks;
  readonly config: ChatProtocolConfig;
  readonly now: () => Date;
  readonly randomId: () => string;
}
