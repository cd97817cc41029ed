import fc from "fast-check";
import { describe, expect, it } from "vitest";

import type { LiveTranscript } from "./live-transcript.ts";
import { CHAT_EVENT_KINDS, INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "./session-state.ts";
import { reduceEvents } from "./transcript-reducer.ts";
import type { TranscriptMessage } from "./transcript-message.ts";

const NOW = "2026-12-16T04:00:00.000Z";

// Few ids and texts, so events run into each other's tool calls, keys and messages.
const toolId = fc.constantFrom("t1", "t2", "t3");
const key = fc.constantFrom("1", "2", "3", "emulated-plan:1");
const requestId = fc.constantFrom(1, 2, 3);
const word = fc.constantFrom("", "a", "b ", "<proposed_plan>p</proposed_plan>", "Q1");
const status = fc.constantFrom("pending", "in_progress", "completed", "failed", "");
const optional = <T,>(arbitrary: fc.Arbitrary<T>) => fc.option(arbitrary, { nil: undefined });

const rawToolCall = fc.record(
  {
    rawInput: optional(fc.record({ command: word, question: word })),
    rawOutput: optional(word),
    content: optional(
      fc.array(
        fc.oneof(
          fc.record({ type: fc.constant("content"), content: fc.record({ type: fc.constant("text"), text: word }) }),
          fc.record({ type: fc.constant("diff"), path: fc.constant("a.ts"), oldText: word, newText: word }),
        ),
        { maxLength: 2 },
      ),
    ),
    _meta: optional(fc.record({ mirtolex: fc.record({ startedAt: fc.constantFrom("2026-12-16T03:00:00Z", "bad") }) })),
  },
  { requiredKeys: [] },
);

const options = fc.constant([
  { optionId: "yes", name: "Allow", kind: "allow_once" },
  { optionId: "no", name: "Reject", kind: "reject_once" },
]);

const event: fc.Arbitrary<ChatEvent> = fc.oneof(
  fc.record({
    kind: fc.constant("message_delta" as const),
    delta: fc.record(
      {
        role: fc.constantFrom("user", "assistant", "thought"),
        text: word,
        replayed: optional(fc.boolean()),
        messageId: optional(fc.constantFrom("m1", "m2")),
        clientMessageId: optional(fc.constantFrom("c1", "m1")),
        authorUserId: optional(fc.constantFrom("u1", "u2")),
        parentToolCallId: optional(toolId),
      },
      { requiredKeys: ["role", "text"] },
    ),
    awaitingEcho: optional(fc.boolean()),
  }),
  fc.constant({ kind: "prompt_sent" as const }),
  fc.record({ kind: fc.constant("prompt_echoed" as const), messageId: optional(fc.constantFrom("m1", "m2")) }),
  fc.record({ kind: fc.constant("prompt_rejected" as const), clientMessageId: fc.constantFrom("c1", "") }),
  fc.record({
    kind: fc.constant("tool_call" as const),
    call: fc.record({ toolCallId: toolId, title: word, status, raw: rawToolCall, replayed: optional(fc.boolean()) }),
  }),
  fc.record({
    kind: fc.constant("tool_call_update" as const),
    update: fc.record({ toolCallId: toolId, status, raw: rawToolCall, replayed: optional(fc.boolean()) }),
  }),
  fc.record({
    kind: fc.constant("plan" as const),
    plan: fc.record({
      entries: fc.array(fc.record({ content: word, priority: fc.constant("high"), status }), { maxLength: 2 }),
      proposalId: optional(fc.constantFrom("p1")),
    }),
  }),
  fc.record({
    kind: fc.constant("permission_request" as const),
    request: fc.record({ requestId, toolCallId: toolId, title: word, options, raw: fc.record({ toolCall: rawToolCall }), forcePrompt: fc.boolean() }),
  }),
  fc.record({
    kind: fc.constant("plan_review_request" as const),
    request: fc.record({
      requestId,
      toolCallId: fc.constantFrom("t1", ""),
      title: word,
      proposal: fc.record({ proposalId: fc.constant("p"), entries: fc.constant([]), source: fc.constant("permission" as const) }),
      options,
      raw: fc.constant({}),
      forcePrompt: fc.boolean(),
      transition: fc.constant("exit_plan_mode" as const),
    }),
  }),
  fc.record({
    kind: fc.constant("ask_user" as const),
    request: fc.record(
      { requestId, question: word, options: fc.constant(["a", "b"]), source: optional(fc.constantFrom("mzx" as const, "elicitation" as const)) },
      { requiredKeys: ["requestId", "question", "options"] },
    ),
  }),
  fc.record({
    kind: fc.constant("url_elicitation" as const),
    request: fc.record({ requestId, elicitationId: fc.constant("e"), message: word, url: fc.constant("https://x") }),
  }),
  fc.record({
    kind: fc.constant("turn_ended" as const),
    stopReason: fc.constantFrom("end_turn", "cancelled", "max_tokens", "error"),
    planEmulated: fc.boolean(),
  }),
  fc.record({
    kind: fc.constant("resync" as const),
    snapshot: fc.oneof(
      fc.constant({}),
      fc.record({
        runtime: fc.record({
          activeTurn: fc.record({
            turnId: fc.constant("turn"),
            status: fc.constantFrom("running", "completed"),
            truncated: fc.boolean(),
            transcript: fc.array(fc.record({ kind: fc.constant("message"), role: fc.constant("assistant"), text: word }), { maxLength: 2 }),
          }),
        }),
      }),
    ),
  }),
  fc.record({ kind: fc.constant("status" as const), phase: fc.constantFrom("ready", "error", "reconnecting") }),
  fc.record({ kind: fc.constant("system_note" as const), text: word }),
  fc.record({
    kind: fc.constant("attention_answered" as const),
    key,
    outcome: optional(fc.constantFrom({ outcome: "selected" as const, optionId: "yes" }, { outcome: "cancelled" as const })),
  }),
  fc.record({ kind: fc.constant("attention_sending" as const), key, answer: word }),
  fc.record({
    kind: fc.constant("ask_user_resolved" as const),
    resolution: fc.record({ requestId, question: word, options: fc.constant([]), outcome: fc.constantFrom("answered" as const, "expired" as const), answer: word }),
  }),
  fc.record({ kind: fc.constant("attention_withdrawn" as const), keys: fc.array(key, { maxLength: 2 }) }),
  fc.record({ kind: fc.constant("pending_attention" as const), permissionIds: fc.array(key, { maxLength: 2 }), askUserIds: fc.array(key, { maxLength: 2 }) }),
  fc.record({ kind: fc.constant("prompt_queue" as const), prompts: fc.constant([]) }),
  fc.record({ kind: fc.constant("attention_failed" as const), key, error: word }),
  fc.record({ kind: fc.constant("attention_dismissed" as const), key }),
) as fc.Arbitrary<ChatEvent>;

function deepFreeze<T>(value: T): T {
  if (typeof value !== "object" || value === null || Object.isFrozen(value)) return value;
  if (value instanceof Map) {
    for (const entry of value.values()) deepFreeze(entry);
  } else {
    for (const entry of Object.values(value)) deepFreeze(entry);
  }
  return Object.freeze(value);
}

/** The state as plain data, without the transcript's lookup index, which only speeds things up. */
function comparable(state: SessionState): unknown {
  const { messages, nextKey, payloads } = state.transcript as LiveTranscript;
  return { ...state, transcript: { messages, nextKey, payloads: new Map(payloads) } };
}

const history = fc.array(event, { maxLength: 25 });
const batch = fc.array(event, { maxLength: 25 });
const stateFrom = (events: readonly ChatEvent[]) => deepFreeze(reduceEvents(INITIAL_SESSION_STATE, events, NOW));

describe("reduceEvents properties", () => {
  it("generates every event kind", () => {
    const seen = new Set(fc.sample(event, 2_000).map((sample) => sample.kind));
    expect([...seen].sort()).toEqual([...CHAT_EVENT_KINDS].sort());
  });

  it("never changes its input", () => {
    fc.assert(
      fc.property(history, batch, (before, events) => {
        const state = stateFrom(before);
        const copy = structuredClone(comparable(state));
        reduceEvents(state, deepFreeze(events), NOW);
        expect(comparable(state)).toEqual(copy);
      }),
      { numRuns: 300 },
    );
  });

  // Checked event by event: within one batch a value may change and change back.
  it("keeps the identity of messages and blocks an event did not change", () => {
    // A snapshot rebuilds the open agent message by design, so it is left out here.
    const withoutSnapshots = event.filter((candidate) => candidate.kind !== "resync");
    fc.assert(
      fc.property(history, withoutSnapshots, (before, single) => {
        const state = stateFrom(before);
        const next = reduceEvents(state, [single], NOW);
        const byId = new Map(state.transcript.messages.map((message) => [message.id, message]));
        for (const message of next.transcript.messages) {
          const old = byId.get(message.id) as TranscriptMessage | undefined;
          if (!old) continue;
          if (JSON.stringify(old) === JSON.stringify(message)) expect(message).toBe(old);
          message.blocks.forEach((block) => {
            const same = old.blocks.find((candidate) => JSON.stringify(candidate) === JSON.stringify(block));
            if (same) expect(old.blocks).toContain(block);
          });
        }
      }),
      { numRuns: 300 },
    );
  });

  it("returns the very state for a batch of no-ops", () => {
    const noOps = fc.array(
      fc.constantFrom<ChatEvent>(
        { kind: "message_delta", delta: { role: "assistant", text: "" } },
        { kind: "prompt_rejected", clientMessageId: "nobody" },
        { kind: "attention_dismissed", key: "none" },
        { kind: "attention_sending", key: "none", answer: "x" },
        { kind: "attention_failed", key: "none", error: "x" },
        { kind: "attention_withdrawn", keys: [] },
        { kind: "resync", snapshot: {} },
        { kind: "system_note", text: "" },
        { kind: "plan", plan: { entries: "nope" } as never },
      ),
      { minLength: 1, maxLength: 10 },
    );
    fc.assert(
      fc.property(history, noOps, (before, events) => {
        const state = stateFrom(before);
        expect(reduceEvents(state, events, NOW)).toBe(state);
      }),
      { numRuns: 200 },
    );
  });

  it("folds a batch the same as its two halves in turn", () => {
    fc.assert(
      fc.property(history, batch, fc.nat(25), (before, events, cut) => {
        const state = stateFrom(before);
        const whole = reduceEvents(state, events, NOW);
        const halves = reduceEvents(reduceEvents(state, events.slice(0, cut), NOW), events.slice(cut), NOW);
        expect(comparable(halves)).toEqual(comparable(whole));
      }),
      { numRuns: 300 },
    );
  });

  it("never throws on malformed events", () => {
    const junk = fc.record({ kind: fc.constantFrom(...CHAT_EVENT_KINDS) }).chain((base) =>
      fc.dictionary(fc.constantFrom("delta", "call", "update", "plan", "request", "snapshot", "keys", "key", "outcome", "resolution", "prompts", "stopReason", "text", "permissionIds", "askUserIds", "phase"), fc.anything(), { maxKeys: 4 }).map(
        (fields) => ({ ...fields, ...base }),
      ),
    );
    fc.assert(
      fc.property(history, fc.array(fc.oneof(junk, fc.anything()), { maxLength: 10 }), (before, events) => {
        const state = stateFrom(before);
        expect(() => reduceEvents(state, events as ChatEvent[], NOW)).not.toThrow();
      }),
      { numRuns: 300 },
    );
  });
});
