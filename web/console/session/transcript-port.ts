// The parts of the transcript reducer's session state that the controller reads, and the reducer
// itself as the controller calls it.
import type { AskUserRequest, PermissionOption, PlanReviewRequest, UrlElicitationRequest } from "../chat/acp-events.ts";
import type { JsonRpcId } from "../chat/acp-frame.ts";
import type { ServerQueuedPrompt } from "./outbox.ts";

export interface ChatEvent {
  readonly type: string;
  readonly [field: string]: unknown;
}

export interface AttentionItem {
  readonly key: string;
  readonly state: "pending" | "sending" | "failed";
  readonly error?: string;
}

export interface PermissionItem extends AttentionItem {
  readonly requestId: JsonRpcId;
  readonly toolCallId: string;
  readonly title: string;
  readonly options: readonly PermissionOption[];
  readonly forcePrompt: boolean;
}

export interface PlanReviewItem extends AttentionItem {
  readonly request: PlanReviewRequest;
}

export interface AskUserItem extends AttentionItem {
  readonly request: AskUserRequest;
}

export interface UrlElicitationItem extends AttentionItem {
  readonly request: UrlElicitationRequest;
}

export interface TranscriptBlockView {
  readonly kind: string;
  readonly status?: string;
}

export interface SessionStateView {
  readonly transcript: { readonly messages: readonly { readonly blocks: readonly TranscriptBlockView[] }[] };
  readonly turn: "idle" | "active";
  readonly turnOrigin: "none" | "prompt" | "agent";
  readonly turnSerial: number;
  readonly permissions: readonly PermissionItem[];
  readonly planReviews: readonly PlanReviewItem[];
  readonly askUsers: readonly AskUserItem[];
  readonly urlElicitations: readonly UrlElicitationItem[];
  readonly promptQueue: readonly ServerQueuedPrompt[];
}

export interface SystemEvent {
  readonly kind: string;
  readonly [field: string]: unknown;
}

/** The transcript folder as the controller uses it: the reducer and the wording of its notes. */
export interface TranscriptPort<S extends SessionStateView> {
  readonly initialState: S;
  reduceEvents(state: S, events: readonly ChatEvent[], now: string): S;
  eventText(event: SystemEvent): string;
  refusedPromptNote(prompt: string, message: string | undefined): string;
  sessionNoticeText(notice: unknown): string;
}

/** A tool block still waiting or running anywhere in the live transcript. */
export function hasRunningToolBlock(state: SessionStateView): boolean {
  return state.transcript.messages.some((message) =>
    message.blocks.some((block) => block.kind === "tool" && (block.status === "pending" || block.status === "in_progress")),
  );
}
