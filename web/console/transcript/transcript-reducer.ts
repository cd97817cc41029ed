// Folds the chat channel's events into the session state of one run thread. A batch shares one
// working copy of the transcript and one "now"; a batch that changes nothing returns the very
// state it was given.
import type {
  AskUserResolution,
  PermissionOutcome,
  PermissionRequestEvent,
  PlanReviewRequest,
} from "../chat/acp-events.ts";
import { activeTurnOf } from "../chat/active-turn.ts";
import { isObject, type JsonObject } from "../chat/json-values.ts";
import { mergeToolCallPayload, toolCallPayloadOf, type ToolCallPayload } from "../chat/tool-call-payload.ts";
import {
  appendDeltaTo,
  appendNoteTo,
  applySnapshotTo,
  closeOpenMessageIn,
  dropRejectedPromptIn,
  isTerminalToolStatus,
  markToolRunningIn,
  mergeToolCallInto,
  settleEchoIn,
  upsertPlanIn,
} from "./live-transcript.ts";
import { planOfText } from "./plan-tags.ts";
import type {
  AskUserItem,
  ChatEvent,
  PermissionItem,
  PlanReviewItem,
  SessionState,
  UrlElicitationItem,
} from "./session-state.ts";
import { stopNote } from "./stop-notes.ts";
import { answerText } from "./system-event-text.ts";
import { askUserQuestion } from "./tool-row.ts";
import { TranscriptDraft } from "./transcript-draft.ts";
import type { SystemEvent, ToolBlock } from "./transcript-message.ts";
import { nextOrigin, nextTurn, type TurnActivityEvent } from "./turn-activity.ts";

type Writable<T> = { -readonly [K in keyof T]: T[K] };
type StateFields = Writable<Omit<SessionState, "transcript">>;
type AttentionList = "permissions" | "planReviews" | "askUsers" | "urlElicitations";

const ATTENTION_LISTS: readonly AttentionList[] = ["permissions", "planReviews", "askUsers", "urlElicitations"];
const RUNNING_SNAPSHOT_STATUSES: ReadonlySet<string> = new Set(["running", "in_progress", "waiting_for_permission"]);
const EMULATED_PLAN_PREFIX = "emulated-plan:";

function requestKey(requestId: unknown): string {
  return typeof requestId === "string" || typeof requestId === "number" ? String(requestId) : "";
}

function isPlatformQuestion(item: AskUserItem): boolean {
  return item.request.source === undefined || item.request.source === "mzx";
}

function rawToolCall(raw: unknown): JsonObject {
  if (!isObject(raw)) return {};
  return isObject(raw.toolCall) ? raw.toolCall : raw;
}

/** The session state fields besides the transcript, copied at their first change. */
class StateDraft {
  readonly #base: SessionState;
  #fields: StateFields | undefined;

  constructor(base: SessionState) {
    this.#base = base;
  }

  get current(): Omit<SessionState, "transcript"> {
    return this.#fields ?? this.#base;
  }

  set<K extends keyof StateFields>(key: K, value: StateFields[K]): void {
    if (this.current[key] === value) return;
    if (!this.#fields) {
      const { transcript: _transcript, ...fields } = this.#base;
      this.#fields = fields;
    }
    this.#fields[key] = value;
  }

  get changed(): boolean {
    return this.#fields !== undefined;
  }
}

class BatchReducer {
  readonly state: StateDraft;
  readonly transcript: TranscriptDraft;
  readonly now: string;

  constructor(state: SessionState, now: string) {
    this.state = new StateDraft(state);
    this.transcript = new TranscriptDraft(state.transcript);
    this.now = now;
  }

  // --- common steps ---

  /** Runs one transcript change with its turn activity; counts it only when it touched the transcript. */
  apply(change: () => void, activity?: TurnActivityEvent): void {
    const before = this.transcript.changes;
    change();
    const touched = this.transcript.changes !== before;
    if (activity && touched) this.activity(activity);
    if (touched) this.state.set("framesSinceTurnEnd", this.state.current.framesSinceTurnEnd + 1);
  }

  activity(activity: TurnActivityEvent): void {
    const { turn, turnOrigin } = this.state.current;
    this.setTurn(nextTurn(turn, activity));
    this.state.set("turnOrigin", nextOrigin(turnOrigin, activity));
  }

  setTurn(turn: SessionState["turn"]): void {
    const current = this.state.current;
    if (current.turn === "idle" && turn === "active") {
      this.state.set("turnSerial", current.turnSerial + 1);
      this.state.set("turnStartedAt", this.now);
    }
    this.state.set("turn", turn);
  }

  removeKeys(keys: ReadonlySet<string>, lists: readonly AttentionList[] = ATTENTION_LISTS): void {
    if (keys.size === 0) return;
    for (const list of lists) this.filter(list, (item) => !keys.has(item.key));
  }

  filter<L extends AttentionList>(list: L, keep: (item: SessionState[L][number]) => boolean): void {
    const items = this.state.current[list] as readonly SessionState[L][number][];
    const kept = items.filter(keep);
    if (kept.length !== items.length) this.state.set(list, kept as StateFields[L]);
  }

  upsert<L extends AttentionList>(list: L, item: SessionState[L][number]): void {
    const items = this.state.current[list] as readonly SessionState[L][number][];
    const index = items.findIndex((existing) => existing.key === item.key);
    const next = index < 0 ? [...items, item] : items.map((existing, at) => (at === index ? item : existing));
    this.state.set(list, next as StateFields[L]);
  }

  toolBlock(toolCallId: string): ToolBlock | undefined {
    if (toolCallId === "") return undefined;
    const location = this.transcript.locate(toolCallId);
    return location
      ? (this.transcript.messages[location.messageIndex]?.blocks[location.blockIndex] as ToolBlock | undefined)
      : undefined;
  }

  /** Makes sure the tool call a question is about has its block, with any diff it proposes. */
  ensureToolCall(toolCallId: string, title: string, raw: JsonObject, payload: ToolCallPayload): void {
    if (toolCallId === "") return;
    if (this.toolBlock(toolCallId)) {
      const diffs = Array.isArray(raw.content) ? raw.content.filter((item) => isObject(item) && item.type === "diff") : [];
      const stored = this.transcript.payload(toolCallId);
      const storedHasDiff = stored?.content.some((item) => item.kind === "diff") ?? false;
      if (diffs.length === 0 || storedHasDiff) return;
      mergeToolCallInto(this.transcript, { toolCallId, status: "", raw: { content: diffs } }, this.now);
      return;
    }
    mergeToolCallInto(
      this.transcript,
      { toolCallId, title, ...(payload.toolKind !== "" ? { kind: payload.toolKind } : {}), status: "pending", raw },
      this.now,
    );
  }

  // --- events ---

  reduce(event: ChatEvent): void {
    switch (event.kind) {
      case "message_delta": {
        const delta = event.delta;
        if (!isObject(delta)) return;
        const prompt = delta.role === "user" && delta.replayed !== true && typeof delta.authorUserId === "string" && delta.authorUserId !== "";
        this.apply(
          () => appendDeltaTo(this.transcript, delta, this.now, event.awaitingEcho === true),
          prompt ? { kind: "prompt_sent" } : { kind: "delta", replayed: delta.replayed === true },
        );
        return;
      }
      case "prompt_echoed":
        settleEchoIn(this.transcript, typeof event.messageId === "string" ? event.messageId : undefined);
        return;
      case "prompt_rejected":
        dropRejectedPromptIn(this.transcript, event.clientMessageId);
        return;
      case "tool_call": {
        const call = event.call;
        if (!isObject(call)) return;
        this.apply(() => mergeToolCallInto(this.transcript, call, this.now), { kind: "tool_call", replayed: call.replayed === true });
        return;
      }
      case "tool_call_update": {
        const update = event.update;
        if (!isObject(update)) return;
        this.apply(() => mergeToolCallInto(this.transcript, update, this.now));
        const status = this.toolBlock(update.toolCallId)?.status ?? "";
        if (isTerminalToolStatus(status)) {
          this.filter("permissions", (item) => item.toolCallId !== update.toolCallId);
          this.filter("planReviews", (item) => item.request.toolCallId !== update.toolCallId);
        }
        return;
      }
      case "plan": {
        const plan = event.plan;
        if (!isObject(plan)) return;
        this.apply(() => upsertPlanIn(this.transcript, plan, this.now));
        return;
      }
      case "permission_request":
        this.permissionRequest(event.request);
        return;
      case "plan_review_request":
        this.planReviewRequest(event.request);
        return;
      case "ask_user":
        if (!isObject(event.request)) return;
        this.upsert("askUsers", { key: requestKey(event.request.requestId), request: event.request, state: "pending" });
        return;
      case "url_elicitation":
        if (!isObject(event.request)) return;
        this.upsert("urlElicitations", { key: requestKey(event.request.requestId), request: event.request, state: "pending" });
        return;
      case "turn_ended":
        this.turnEnded(event.stopReason, event.planEmulated === true, event.stopDetail);
        return;
      case "resync":
        this.resync(event.snapshot);
        return;
      case "status":
        if (typeof event.phase !== "string") return;
        this.activity({ kind: "status", phase: event.phase });
        return;
      case "system_note":
        if (typeof event.text !== "string" || event.text === "") return;
        appendNoteTo(this.transcript, event.text, this.now, event.tone ?? "info", event.event);
        return;
      case "prompt_sent":
        this.activity({ kind: "prompt_sent" });
        this.state.set("framesSinceTurnEnd", this.state.current.framesSinceTurnEnd + 1);
        return;
      case "attention_answered":
        this.attentionAnswered(requestKey(event.key), event.outcome);
        return;
      case "attention_sending": {
        const key = requestKey(event.key);
        const item = this.state.current.askUsers.find((candidate) => candidate.key === key);
        if (!item) return;
        this.upsert("askUsers", { key: item.key, request: item.request, state: "sending", answer: event.answer });
        return;
      }
      case "ask_user_resolved":
        this.askUserResolved(event.resolution);
        return;
      case "attention_withdrawn":
        if (!Array.isArray(event.keys)) return;
        this.removeKeys(new Set(event.keys.map(requestKey)));
        return;
      case "pending_attention":
        this.pendingAttention(event.permissionIds, event.askUserIds);
        return;
      case "prompt_queue":
        if (!Array.isArray(event.prompts)) return;
        this.state.set("promptQueue", event.prompts);
        return;
      case "attention_failed":
        this.attentionFailed(requestKey(event.key), typeof event.error === "string" ? event.error : "");
        return;
      case "attention_dismissed":
        this.removeKeys(new Set([requestKey(event.key)]));
        return;
    }
  }

  permissionRequest(request: PermissionRequestEvent): void {
    if (!isObject(request)) return;
    const toolCallId = typeof request.toolCallId === "string" ? request.toolCallId : "";
    const existing = this.toolBlock(toolCallId);
    if (existing && isTerminalToolStatus(existing.status)) return;
    const raw = rawToolCall(request.raw);
    const payload = mergeToolCallPayload(this.transcript.payload(toolCallId), toolCallPayloadOf(raw));
    this.ensureToolCall(toolCallId, request.title, raw, payload);
    const item: PermissionItem = {
      key: requestKey(request.requestId),
      requestId: request.requestId,
      toolCallId,
      title: request.title,
      options: Array.isArray(request.options) ? request.options : [],
      forcePrompt: request.forcePrompt === true,
      payload,
      state: "pending",
    };
    this.upsert("permissions", item);
  }

  planReviewRequest(request: PlanReviewRequest): void {
    if (!isObject(request)) return;
    const toolCallId = typeof request.toolCallId === "string" ? request.toolCallId : "";
    const raw = rawToolCall(request.raw);
    const payload = mergeToolCallPayload(this.transcript.payload(toolCallId), toolCallPayloadOf(raw));
    this.ensureToolCall(toolCallId, request.title, raw, payload);
    const item: PlanReviewItem = { key: requestKey(request.requestId), request, state: "pending" };
    this.upsert("planReviews", item);
  }

  attentionAnswered(key: string, outcome: PermissionOutcome | undefined): void {
    const permission = this.state.current.permissions.find((item) => item.key === key);
    this.removeKeys(new Set([key]));
    if (!outcome || !isObject(outcome) || !permission || permission.toolCallId === "") return;
    markToolRunningIn(this.transcript, permission.toolCallId, this.now);
    const chosen =
      outcome.outcome === "selected" ? permission.options.find((option) => option.optionId === outcome.optionId) : undefined;
    this.state.set("decisions", {
      ...this.state.current.decisions,
      [permission.toolCallId]: { key, outcome, ...(chosen ? { kind: chosen.kind } : {}) },
    });
  }

  askUserResolved(resolution: AskUserResolution): void {
    if (!isObject(resolution)) return;
    this.removeKeys(new Set([requestKey(resolution.requestId)]), ["askUsers"]);
    const question = typeof resolution.question === "string" ? resolution.question.trim() : "";
    if (question === "") return;
    const askedByTool = this.transcript.messages.some((message) =>
      message.blocks.some(
        (block) => block.kind === "tool" && askUserQuestion({ title: block.title, input: block.input ?? null }) === question,
      ),
    );
    if (askedByTool) return;
    const answer = typeof resolution.answer === "string" ? resolution.answer.trim() : "";
    const outcome =
      resolution.outcome === "answered" && answer !== "" ? "answered" : resolution.outcome === "expired" ? "expired" : "cancelled";
    const options = Array.isArray(resolution.options) ? resolution.options.filter((option) => typeof option === "string") : [];
    const event: SystemEvent = {
      kind: "question_answered",
      question,
      outcome,
      ...(outcome === "answered" ? { answer } : {}),
      ...(options.length > 0 ? { options } : {}),
    };
    appendNoteTo(this.transcript, `Asked: ${question}\n${answerText(event)}`, this.now, "info", event);
  }

  pendingAttention(permissionIds: readonly string[], askUserIds: readonly string[]): void {
    if (!Array.isArray(permissionIds) || !Array.isArray(askUserIds)) return;
    const permissions = new Set(permissionIds.map(requestKey));
    const questions = new Set(askUserIds.map(requestKey));
    this.filter("permissions", (item) => permissions.has(item.key));
    this.filter("planReviews", (item) => item.request.toolCallId === "" || permissions.has(item.key));
    this.filter("askUsers", (item) => !isPlatformQuestion(item) || questions.has(item.key));
  }

  attentionFailed(key: string, error: string): void {
    for (const list of ATTENTION_LISTS) {
      const items = this.state.current[list] as readonly (PermissionItem | PlanReviewItem | AskUserItem | UrlElicitationItem)[];
      if (!items.some((item) => item.key === key)) continue;
      const next = items.map((item) => (item.key === key ? { ...item, state: "failed" as const, error } : item));
      this.state.set(list, next as never);
    }
  }

  turnEnded(stopReason: unknown, planEmulated: boolean, stopDetail: string | undefined): void {
    const reason = typeof stopReason === "string" ? stopReason : "";
    const current = this.state.current;
    const repeat = current.framesSinceTurnEnd === 0 && current.lastStopReason !== null;

    closeOpenMessageIn(this.transcript);
    if (!repeat) {
      const note = stopNote(reason, typeof stopDetail === "string" ? stopDetail : undefined);
      if (note) appendNoteTo(this.transcript, note.text, this.now, note.tone);
    }
    this.activity({ kind: "turn_ended" });
    if (!repeat) this.state.set("turnsEnded", current.turnsEnded + 1);

    if (this.state.current.askUsers.some((item) => !isPlatformQuestion(item))) this.filter("askUsers", isPlatformQuestion);
    if (reason === "cancelled") {
      if (this.state.current.permissions.length > 0) this.state.set("permissions", []);
      this.filter("planReviews", (item) => item.request.toolCallId === "");
    }
    if (planEmulated && !repeat && reason !== "cancelled") this.emulatedPlanReview();

    this.state.set("lastStopReason", reason);
    this.state.set("framesSinceTurnEnd", 0);
  }

  /** In emulated plan mode the turn's last reply may carry a plan in tags; it becomes a review. */
  emulatedPlanReview(): void {
    const messages = this.transcript.messages;
    let plan: string | undefined;
    for (let index = this.transcript.lastIndex; index >= 0; index -= 1) {
      const message = messages[index]!;
      if (message.author === "user") break;
      if (message.author !== "assistant") continue;
      const text = message.blocks.flatMap((block) => (block.kind === "text" ? [block.text] : [])).join("\n");
      if (text === "") continue;
      plan = planOfText(text, { planEmulated: true });
      break;
    }
    if (plan === undefined) return;
    const id = `${EMULATED_PLAN_PREFIX}${this.state.current.turnSerial}`;
    const request: PlanReviewItem["request"] = {
      requestId: id,
      toolCallId: "",
      title: "Proposed plan",
      proposal: { proposalId: id, markdown: plan, entries: [], source: "assistant" },
      options: [],
      raw: { at: this.now },
      forcePrompt: false,
      transition: "exit_plan_mode",
    };
    this.filter("planReviews", (item) => !item.key.startsWith(EMULATED_PLAN_PREFIX));
    this.upsert("planReviews", { key: id, request, state: "pending" });
  }

  resync(payload: unknown): void {
    const snapshot = activeTurnOf(payload);
    if (!snapshot) return;
    applySnapshotTo(this.transcript, snapshot, this.now);
    if (RUNNING_SNAPSHOT_STATUSES.has(snapshot.status)) {
      this.setTurn("active");
      if (this.state.current.turnOrigin === "none") this.state.set("turnOrigin", "prompt");
    }
    this.state.set("truncated", snapshot.truncated);
  }

  finish(original: SessionState): SessionState {
    const transcript = this.transcript.finish();
    if (!this.state.changed && transcript === original.transcript) return original;
    return { ...this.state.current, transcript };
  }
}

export function reduceEvents(state: SessionState, events: readonly ChatEvent[], now: string): SessionState {
  if (events.length === 0) return state;
  const batch = new BatchReducer(state, now);
  for (const event of events) {
    if (!isObject(event)) continue;
    try {
      batch.reduce(event);
    } catch {
      // A malformed event is dropped; the rest of the batch still applies.
    }
  }
  return batch.finish(state);
}

/** The pending permission of a tool call, if any. */
export function permissionForTool(state: SessionState, toolCallId: string): PermissionItem | undefined {
  if (toolCallId === "") return undefined;
  return state.permissions.find((item) => item.toolCallId === toolCallId);
}
