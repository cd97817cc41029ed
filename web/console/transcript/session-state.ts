// The state the transcript reducer folds for one run thread, and the events it accepts.
import type {
  AskUserAnswer,
  AskUserRequest,
  AskUserResolution,
  MessageDeltaEvent,
  PermissionOption,
  PermissionOutcome,
  PermissionRequestEvent,
  PlanEvent,
  PlanReviewRequest,
  PromptQueueEntry,
  ToolCallEvent,
  ToolCallUpdateEvent,
  UrlElicitationRequest,
} from "../chat/acp-events.ts";
import type { JsonRpcId } from "../chat/acp-frame.ts";
import type { ToolCallPayload } from "../chat/tool-call-payload.ts";
import { EMPTY_TRANSCRIPT, type LiveTranscript } from "./live-transcript.ts";
import type { SystemEvent, TranscriptTone } from "./transcript-message.ts";
import type { TurnOrigin, TurnPhase } from "./turn-activity.ts";

export type AttentionState = "pending" | "sending" | "failed";

interface AttentionItem {
  /** The request id as text. */
  readonly key: string;
  readonly state: AttentionState;
  readonly error?: string;
}

export interface PermissionItem extends AttentionItem {
  readonly requestId: JsonRpcId;
  readonly toolCallId: string;
  readonly title: string;
  readonly options: readonly PermissionOption[];
  readonly forcePrompt: boolean;
  /** The merged payload of the tool call the permission is for. */
  readonly payload: ToolCallPayload;
}

/** A plan review from the agent, or one the console raised from a reply's plan tags ("assistant"). */
export type PlanReviewItemRequest = Omit<PlanReviewRequest, "proposal"> & {
  readonly proposal: Omit<PlanReviewRequest["proposal"], "source"> & { readonly source: "permission" | "assistant" };
};

export interface PlanReviewItem extends AttentionItem {
  readonly request: PlanReviewItemRequest;
}

export interface AskUserItem extends AttentionItem {
  readonly request: AskUserRequest;
  /** What the user answered, once sent. */
  readonly answer?: AskUserAnswer;
}

export interface UrlElicitationItem extends AttentionItem {
  readonly request: UrlElicitationRequest;
}

export interface PermissionDecision {
  readonly key: string;
  readonly outcome: PermissionOutcome;
  /** The chosen option's kind ("allow_once", "reject_always", …), when an option was chosen. */
  readonly kind?: string;
}

export interface SessionState {
  readonly transcript: LiveTranscript;
  readonly turn: TurnPhase;
  readonly turnOrigin: TurnOrigin;
  /** Raised each time the turn goes from idle to active. */
  readonly turnSerial: number;
  /** Raised each time a turn ends (a repeated end of the same turn is not counted); a lost channel idles a turn without ending it. */
  readonly turnsEnded: number;
  readonly permissions: readonly PermissionItem[];
  readonly planReviews: readonly PlanReviewItem[];
  readonly askUsers: readonly AskUserItem[];
  readonly urlElicitations: readonly UrlElicitationItem[];
  /** Answered permissions by tool call id. */
  readonly decisions: Readonly<Record<string, PermissionDecision>>;
  readonly lastStopReason: string | null;
  /** Events that touched the transcript since the last turn end. */
  readonly framesSinceTurnEnd: number;
  /** The last snapshot's active turn was cut short. */
  readonly truncated: boolean;
  readonly turnStartedAt: string | null;
  readonly promptQueue: readonly PromptQueueEntry[];
}

export const INITIAL_SESSION_STATE: SessionState = {
  transcript: EMPTY_TRANSCRIPT,
  turn: "idle",
  turnOrigin: "none",
  turnSerial: 0,
  turnsEnded: 0,
  permissions: [],
  planReviews: [],
  askUsers: [],
  urlElicitations: [],
  decisions: {},
  lastStopReason: null,
  framesSinceTurnEnd: 0,
  truncated: false,
  turnStartedAt: null,
  promptQueue: [],
};

export function initialSessionState(): SessionState {
  return INITIAL_SESSION_STATE;
}

export type ChatEvent =
  | { readonly kind: "message_delta"; readonly delta: MessageDeltaEvent; readonly awaitingEcho?: boolean }
  | { readonly kind: "prompt_sent" }
  /** A waiting prompt's echo came, by the prompt's message id; without one, no echo will come. */
  | { readonly kind: "prompt_echoed"; readonly messageId?: string }
  | { readonly kind: "prompt_rejected"; readonly clientMessageId: string }
  | { readonly kind: "tool_call"; readonly call: ToolCallEvent }
  | { readonly kind: "tool_call_update"; readonly update: ToolCallUpdateEvent }
  | { readonly kind: "plan"; readonly plan: PlanEvent }
  | { readonly kind: "permission_request"; readonly request: PermissionRequestEvent }
  | { readonly kind: "plan_review_request"; readonly request: PlanReviewRequest }
  | { readonly kind: "ask_user"; readonly request: AskUserRequest }
  | { readonly kind: "url_elicitation"; readonly request: UrlElicitationRequest }
  | {
      readonly kind: "turn_ended";
      readonly stopReason: string;
      readonly stopDetail?: string;
      readonly planEmulated: boolean;
    }
  | { readonly kind: "resync"; readonly snapshot: unknown }
  | { readonly kind: "status"; readonly phase: string }
  | { readonly kind: "system_note"; readonly text: string; readonly tone?: TranscriptTone; readonly event?: SystemEvent }
  | { readonly kind: "attention_answered"; readonly key: string; readonly outcome?: PermissionOutcome }
  | { readonly kind: "attention_sending"; readonly key: string; readonly answer: AskUserAnswer }
  | { readonly kind: "ask_user_resolved"; readonly resolution: AskUserResolution }
  | { readonly kind: "attention_withdrawn"; readonly keys: readonly string[] }
  | { readonly kind: "pending_attention"; readonly permissionIds: readonly string[]; readonly askUserIds: readonly string[] }
  | { readonly kind: "prompt_queue"; readonly prompts: readonly PromptQueueEntry[] }
  | { readonly kind: "attention_failed"; readonly key: string; readonly error: string }
  | { readonly kind: "attention_dismissed"; readonly key: string };

export type ChatEventKind = ChatEvent["kind"];

export const CHAT_EVENT_KINDS: readonly ChatEventKind[] = [
  "message_delta",
  "prompt_sent",
  "prompt_echoed",
  "prompt_rejected",
  "tool_call",
  "tool_call_update",
  "plan",
  "permission_request",
  "plan_review_request",
  "ask_user",
  "url_elicitation",
  "turn_ended",
  "resync",
  "status",
  "system_note",
  "attention_answered",
  "attention_sending",
  "ask_user_resolved",
  "attention_withdrawn",
  "pending_attention",
  "prompt_queue",
  "attention_failed",
  "attention_dismissed",
];
