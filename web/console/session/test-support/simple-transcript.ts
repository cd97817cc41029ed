// A small stand-in for the transcript reducer: enough turn, message and attention bookkeeping to
// watch what the controller feeds it.
import type { ServerQueuedPrompt } from "../outbox.ts";
import type { ChatEvent, PermissionItem, SessionStateView, SystemEvent, TranscriptPort } from "../transcript-port.ts";

export interface SimpleMessage {
  readonly author: string;
  readonly text: string;
  readonly messageId?: string;
  readonly clientMessageId?: string;
  readonly blocks: readonly { kind: string; status?: string }[];
}

export interface SimpleState extends SessionStateView {
  readonly transcript: { readonly messages: readonly SimpleMessage[] };
  readonly events: readonly ChatEvent[];
}

const initialState: SimpleState = {
  transcript: { messages: [] },
  turn: "idle",
  turnOrigin: "none",
  turnSerial: 0,
  permissions: [],
  planReviews: [],
  askUsers: [],
  urlElicitations: [],
  promptQueue: [],
  events: [],
};

type Lists = "permissions" | "planReviews" | "askUsers" | "urlElicitations";
const LISTS: readonly Lists[] = ["permissions", "planReviews", "askUsers", "urlElicitations"];
const DOWN_PHASES = new Set(["error", "closed", "offline", "reconnecting"]);

function activate(state: SimpleState, origin: "prompt" | "agent"): SimpleState {
  if (state.turn === "active") return state.turnOrigin === "none" ? { ...state, turnOrigin: origin } : state;
  return { ...state, turn: "active", turnOrigin: origin, turnSerial: state.turnSerial + 1 };
}

function append(state: SimpleState, message: SimpleMessage): SimpleState {
  return { ...state, transcript: { messages: [...state.transcript.messages, message] } };
}

function withoutKey(state: SimpleState, key: string): SimpleState {
  const next = { ...state } as Record<Lists, unknown>;
  for (const list of LISTS) next[list] = state[list].filter((item) => item.key !== key);
  return next as unknown as SimpleState;
}

function mapKey(state: SimpleState, key: string, change: Record<string, unknown>): SimpleState {
  const next = { ...state } as Record<Lists, unknown>;
  for (const list of LISTS) next[list] = state[list].map((item) => (item.key === key ? { ...item, ...change } : item));
  return next as unknown as SimpleState;
}

function reduceOne(state: SimpleState, event: ChatEvent): SimpleState {
  switch (event.type) {
    case "prompt_sent":
      return activate(state, "prompt");
    case "message_delta": {
      const delta = event.delta as { role: string; text: string; messageId?: string; clientMessageId?: string; replayed?: boolean; authorUserId?: string };
      const next = append(state, { author: delta.role, text: delta.text, messageId: delta.messageId, clientMessageId: delta.clientMessageId, blocks: [{ kind: "text" }] });
      if (delta.replayed) return next;
      if (delta.role === "user") return delta.authorUserId ? activate(next, "prompt") : next;
      return activate(next, "agent");
    }
    case "tool_call": {
      const call = event.call as { status?: string; replayed?: boolean };
      const next = append(state, { author: "tool", text: "", blocks: [{ kind: "tool", status: call.status ?? "pending" }] });
      return call.replayed ? next : activate(next, "agent");
    }
    case "turn_ended":
      return { ...state, turn: "idle", turnOrigin: "none" };
    case "status":
      return DOWN_PHASES.has(String(event.phase)) && state.turn === "active" ? { ...state, turn: "idle", turnOrigin: "none" } : state;
    case "permission_request": {
      const request = event.request as Omit<PermissionItem, "key" | "state">;
      return { ...state, permissions: [...state.permissions, { ...request, key: String(request.requestId), state: "pending" }] };
    }
    case "plan_review_request": {
      const request = event.request as { requestId: string };
      return { ...state, planReviews: [...state.planReviews, { key: String(request.requestId), request, state: "pending" } as never] };
    }
    case "ask_user": {
      const request = event.request as { requestId: string };
      return { ...state, askUsers: [...state.askUsers, { key: String(request.requestId), request, state: "pending" } as never] };
    }
    case "url_elicitation": {
      const request = event.request as { requestId: string };
      return { ...state, urlElicitations: [...state.urlElicitations, { key: String(request.requestId), request, state: "pending" } as never] };
    }
    case "attention_answered":
    case "attention_dismissed":
      return withoutKey(state, String(event.key));
    case "attention_sending":
      return mapKey(state, String(event.key), { state: "sending", answer: event.answer });
    case "attention_failed":
      return mapKey(state, String(event.key), { state: "failed", error: event.error });
    case "prompt_queue":
      return { ...state, promptQueue: event.prompts as ServerQueuedPrompt[] };
    case "system_note":
      return append(state, { author: "system", text: String(event.text), blocks: [{ kind: "text" }] });
    case "prompt_rejected":
      return { ...state, transcript: { messages: state.transcript.messages.filter((m) => m.clientMessageId !== event.clientMessageId) } };
    default:
      return state;
  }
}

export const simpleTranscript: TranscriptPort<SimpleState> = {
  initialState,
  reduceEvents: (state, events) => {
    let next = state;
    for (const event of events) next = reduceOne(next, event);
    return { ...next, events: [...state.events, ...events] };
  },
  eventText: (event: SystemEvent) => `event:${event.kind}${event.modeId ? `:${String(event.modeId)}` : ""}`,
  refusedPromptNote: (prompt, message) => `refused:${prompt}:${message ?? ""}`,
  sessionNoticeText: () => "notice",
};

export function userTexts(state: SimpleState): string[] {
  return state.transcript.messages.filter((message) => message.author === "user").map((message) => message.text);
}
