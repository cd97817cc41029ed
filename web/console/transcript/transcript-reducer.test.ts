import { describe, expect, it } from "vitest";

import type { MessageDeltaEvent, PermissionRequestEvent } from "../chat/index.ts";
import { EMPTY_TRANSCRIPT, appendDelta, hasRunningTool, mergeToolCall, upsertPlan } from "./live-transcript.ts";
import { INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "./session-state.ts";
import { permissionForTool, reduceEvents } from "./transcript-reducer.ts";
import type { TextBlock, ToolBlock, TranscriptMessage } from "./transcript-message.ts";

const NOW = "2026-12-16T04:00:00.000Z";
const LATER = "2026-12-16T04:00:05.000Z";

function delta(role: MessageDeltaEvent["role"], text: string, extra: Partial<MessageDeltaEvent> = {}): ChatEvent {
  return { kind: "message_delta", delta: { role, text, ...extra } };
}

function toolCall(toolCallId: string, extra: Record<string, unknown> = {}, raw: Record<string, unknown> = {}): ChatEvent {
  return {
    kind: "tool_call",
    call: { toolCallId, title: "Run tests", status: "pending", raw: { toolCallId, ...raw }, ...extra },
  };
}

function toolUpdate(toolCallId: string, status: string, raw: Record<string, unknown> = {}, extra: Record<string, unknown> = {}): ChatEvent {
  return { kind: "tool_call_update", update: { toolCallId, status, raw: { toolCallId, ...raw }, ...extra } };
}

function fold(events: readonly ChatEvent[], state: SessionState = INITIAL_SESSION_STATE, now = NOW): SessionState {
  return reduceEvents(state, events, now);
}

function texts(state: SessionState): string[] {
  return state.transcript.messages.flatMap((message) =>
    message.blocks.flatMap((block) => (block.kind === "text" || block.kind === "thought" ? [`${message.author}:${block.text}`] : [])),
  );
}

function toolBlock(state: SessionState, id: string): ToolBlock {
  for (const message of state.transcript.messages) {
    for (const block of message.blocks) if (block.kind === "tool" && block.toolCallId === id) return block;
  }
  throw new Error(`no tool block ${id}`);
}

function permission(requestId: number, toolCallId: string, raw: Record<string, unknown> = {}): ChatEvent {
  const request: PermissionRequestEvent = {
    requestId,
    toolCallId,
    title: "Edit file",
    options: [
      { optionId: "yes", name: "Allow", kind: "allow_once" },
      { optionId: "no", name: "Reject", kind: "reject_once" },
    ],
    raw: { toolCall: { toolCallId, kind: "edit", ...raw } },
    forcePrompt: false,
  };
  return { kind: "permission_request", request };
}

describe("message deltas", () => {
  it.each([
    ["different ids get a blank line", [delta("assistant", "One.", { messageId: "a" }), delta("assistant", "Two.", { messageId: "b" })], ["assistant:One.\n\nTwo."]],
    ["no ids run together", [delta("assistant", "One."), delta("assistant", "Two.")], ["assistant:One.Two."]],
    ["one id missing runs together", [delta("assistant", "One.", { messageId: "a" }), delta("assistant", "Two.")], ["assistant:One.Two."]],
    ["thoughts and text alternate blocks", [delta("thought", "hm"), delta("assistant", "A"), delta("thought", "so")], ["assistant:hm", "assistant:A", "assistant:so"]],
    ["empty text changes nothing", [delta("assistant", "")], []],
  ])("%s", (_name, events, expected) => {
    expect(texts(fold(events))).toEqual(expected);
  });

  it("keeps one open agent message and starts a new one after the turn ends", () => {
    const state = fold([delta("assistant", "A"), { kind: "turn_ended", stopReason: "end_turn", planEmulated: false }, delta("assistant", "B")]);
    expect(state.transcript.messages.map((message) => [message.id, message.closed ?? false])).toEqual([
      ["live-0", true],
      ["live-1", false],
    ]);
  });

  it("merges the echo of an optimistic prompt once, then appends", () => {
    const optimistic = delta("user", "draft text", { clientMessageId: "msg_1" });
    const first = fold([optimistic, delta("user", "Final text", { messageId: "msg_1", authorUserId: "u1", authorEmail: "a@x" })]);
    const [message] = first.transcript.messages as [TranscriptMessage];
    expect(message).toMatchObject({ clientMessageId: "msg_1", messageId: "msg_1", authorUserId: "u1", authorEmail: "a@x" });
    expect((message.blocks[0] as TextBlock).text).toBe("Final text");
    const second = fold([delta("user", " more", { messageId: "msg_1" })], first);
    expect(texts(second)).toEqual(["user:Final text more"]);
    const other = fold([delta("user", "Hi", { authorUserId: "u2" })], second);
    expect(other.transcript.messages).toHaveLength(2);
  });

  it("counts a user delta with an author as a prompt, a replayed one not", () => {
    const prompted = fold([delta("user", "Go", { authorUserId: "u1" })]);
    expect(prompted).toMatchObject({ turn: "active", turnOrigin: "prompt", turnSerial: 1, turnStartedAt: NOW });
    const replayed = fold([delta("user", "Go", { authorUserId: "u1", replayed: true })]);
    expect(replayed).toMatchObject({ turn: "idle", turnOrigin: "none", turnSerial: 0 });
    const agent = fold([delta("assistant", "Hello")]);
    expect(agent).toMatchObject({ turn: "active", turnOrigin: "agent", turnSerial: 1 });
  });

  it("writes a subagent's words into its parent tool call", () => {
    const state = fold([
      toolCall("task_1"),
      delta("assistant", "Looking", { parentToolCallId: "task_1", messageId: "s1" }),
      delta("assistant", " around", { parentToolCallId: "task_1" }),
      delta("thought", "hmm", { parentToolCallId: "task_1" }),
      delta("assistant", "orphan", { parentToolCallId: "task_unknown" }),
    ]);
    const meta = toolBlock(state, "task_1").meta as { mirtolex: { messages: unknown[] } };
    expect(meta.mirtolex.messages).toEqual([
      { role: "assistant", text: "Looking around", messageId: "s1", at: NOW },
      { role: "thought", text: "hmm", at: NOW },
    ]);
    expect(state.transcript.payloads.get("task_1")?.meta).toEqual(meta);
    expect(texts(state)).toEqual(["assistant:orphan"]);
  });

  it("adds rich content blocks to the open agent message", () => {
    const state = fold([
      delta("assistant", "See:"),
      delta("assistant", "", { content: { kind: "image", mimeType: "image/png", data: "AAAA" } }),
      delta("assistant", "", { content: { kind: "resource_link", uri: "https://x/y", name: "y" } }),
    ]);
    expect(state.transcript.messages[0]?.blocks.map((block) => block.kind)).toEqual(["text", "image", "resource_link"]);
  });
});

describe("a prompt sent while the channel was down", () => {
  const waiting = (text: string, id: string): ChatEvent => ({ kind: "message_delta", delta: { role: "user", text, messageId: id }, awaitingEcho: true });
  const authors = (state: SessionState) => state.transcript.messages.map((message) => `${message.author}:${message.blocks.map((block) => ("text" in block ? block.text : block.kind)).join("")}`);
  const before = fold([delta("user", "first"), delta("assistant", "part one ")]);

  it.each<[string, ChatEvent[], string[]]>([
    ["the missed reply continues its message", [delta("assistant", "part two", { replayed: true })], ["user:first", "assistant:part one part two", "user:second"]],
    ["a missed tool call joins it", [toolCall("t1", { replayed: true })], ["user:first", "assistant:part one tool", "user:second"]],
    [
      "the missed turn's end closes it and notes the stop ahead of the prompt",
      [{ kind: "turn_ended", stopReason: "cancelled", planEmulated: false }],
      ["user:first", "assistant:part one ", "system:The turn was cancelled.", "user:second"],
    ],
    ["another prompt the channel missed stands before it", [delta("user", "from a teammate", { authorUserId: "u2", replayed: true })], ["user:first", "assistant:part one ", "user:from a teammate", "user:second"]],
    [
      "its echo fixes it in place: its own reply follows it",
      [delta("assistant", "part two", { replayed: true }), { kind: "prompt_echoed", messageId: "client-action:a2" }, delta("assistant", "reply", { replayed: true })],
      ["user:first", "assistant:part one part two", "user:second", "assistant:reply"],
    ],
    [
      "without an id no echo is awaited any more",
      [{ kind: "prompt_echoed" }, delta("assistant", "reply")],
      ["user:first", "assistant:part one ", "user:second", "assistant:reply"],
    ],
  ])("shows at once, and %s", (_, events, expected) => {
    const sent = fold([waiting("second", "client-action:a2")], before);
    expect(authors(sent).at(-1)).toBe("user:second");
    expect(authors(fold(events, sent))).toEqual(expected);
  });

  it("keeps two waiting prompts in the order they were sent, each fixed by its own echo", () => {
    const sent = fold([waiting("second", "client-action:a2"), waiting("third", "client-action:a3")], before);
    const echoed = fold([{ kind: "prompt_echoed", messageId: "client-action:a2" }, delta("assistant", "reply two", { replayed: true })], sent);
    expect(authors(echoed)).toEqual(["user:first", "assistant:part one ", "user:second", "assistant:reply two", "user:third"]);
  });
});

describe("tool calls", () => {
  it("creates a block from an update that arrives before its call", () => {
    const state = fold([toolUpdate("t1", "in_progress")]);
    expect(toolBlock(state, "t1")).toMatchObject({ title: "Tool call", status: "in_progress", runningAt: NOW, updatedAt: NOW });
  });

  it("keeps the earlier finish time for a replayed terminal update", () => {
    const finished = fold([toolCall("t1"), toolUpdate("t1", "completed")]);
    const replayed = fold([toolUpdate("t1", "completed", {}, { replayed: true })], finished, LATER);
    expect(toolBlock(replayed, "t1").updatedAt).toBe(NOW);
    const fresh = fold([toolUpdate("t1", "completed")], finished, LATER);
    expect(toolBlock(fresh, "t1").updatedAt).toBe(LATER);
  });

  it("stores a reported time from the future as now and keeps reported past times", () => {
    const state = fold([
      toolCall("t1", {}, { _meta: { mirtolex: { startedAt: "2030-01-01T00:00:00Z", runningAt: "2026-12-16T03:59:00Z", finishedAt: "nope" } } }),
    ]);
    expect(toolBlock(state, "t1")).toMatchObject({ startedAt: NOW, runningAt: "2026-12-16T03:59:00.000Z" });
  });

  it("reads output, skipping an echo of the description and the outermost fence only", () => {
    const fenced = "````\n```ts\nconst a = 1;\n```\n````";
    const state = fold([
      toolCall("t1", {}, {
        rawInput: { description: "Read a file" },
        content: [
          { type: "content", content: { type: "text", text: "Read a file" } },
          { type: "content", content: { type: "text", text: fenced } },
        ],
      }),
    ]);
    expect(toolBlock(state, "t1").output).toBe("```ts\nconst a = 1;\n```");
  });

  it("replaces a block in place and keeps other messages' identity", () => {
    const first = fold([delta("user", "hi", { authorUserId: "u" }), toolCall("t1")]);
    const second = fold([toolUpdate("t1", "completed", { rawOutput: "done" })], first);
    expect(second.transcript.messages[0]).toBe(first.transcript.messages[0]);
    expect(toolBlock(second, "t1")).toMatchObject({ status: "completed", output: "done", title: "Run tests" });
    expect(hasRunningTool(first.transcript)).toBe(true);
    expect(hasRunningTool(second.transcript)).toBe(false);
  });

  it("removes a finished tool's permission and plan review", () => {
    const asked = fold([toolCall("t1"), permission(7, "t1")]);
    expect(permissionForTool(asked, "t1")?.key).toBe("7");
    expect(permissionForTool(asked, "")).toBeUndefined();
    const done = fold([toolUpdate("t1", "failed")], asked);
    expect(done.permissions).toEqual([]);
  });

  it("ignores a permission for a finished tool and shows a proposed diff beside a known one", () => {
    const finished = fold([toolCall("t1"), toolUpdate("t1", "completed")]);
    expect(fold([permission(1, "t1")], finished)).toBe(finished);
    const running = fold([toolCall("t2")]);
    const withDiff = fold(
      [permission(2, "t2", { content: [{ type: "diff", path: "a.ts", oldText: "a", newText: "b" }] })],
      running,
    );
    expect(toolBlock(withDiff, "t2").diffs).toEqual([{ path: "a.ts", oldText: "a", newText: "b" }]);
    expect(withDiff.permissions[0]?.payload.content).toHaveLength(1);
  });

  it("creates the tool block of a permission for an unknown call", () => {
    const state = fold([permission(3, "t9")]);
    expect(toolBlock(state, "t9")).toMatchObject({ title: "Edit file", status: "pending", toolKind: "edit" });
  });

  it("records the decision with the chosen option's kind and marks the tool running", () => {
    const asked = fold([permission(4, "t4")]);
    const answered = fold([{ kind: "attention_answered", key: "4", outcome: { outcome: "selected", optionId: "no" } }], asked, LATER);
    expect(answered.permissions).toEqual([]);
    expect(answered.decisions).toEqual({ t4: { key: "4", outcome: { outcome: "selected", optionId: "no" }, kind: "reject_once" } });
    expect(toolBlock(answered, "t4").runningAt).toBe(LATER);
    const cancelled = fold([{ kind: "attention_answered", key: "4", outcome: { outcome: "cancelled" } }], asked);
    expect(cancelled.decisions.t4).toEqual({ key: "4", outcome: { outcome: "cancelled" } });
  });
});

describe("plans", () => {
  it("replaces the plan with the same proposal id and appends others", () => {
    let transcript = upsertPlan(EMPTY_TRANSCRIPT, { entries: [{ content: "a", priority: "high", status: "pending" }] }, NOW);
    transcript = upsertPlan(transcript, { entries: [{ content: "a", priority: "high", status: "completed" }] }, NOW);
    transcript = upsertPlan(transcript, { proposalId: "p", entries: [] }, NOW);
    const blocks = transcript.messages.flatMap((message) => message.blocks);
    expect(blocks).toEqual([
      { kind: "plan", entries: [{ content: "a", priority: "high", status: "completed" }] },
      { kind: "plan", entries: [], proposalId: "p" },
    ]);
    expect(upsertPlan(transcript, { proposalId: "p", entries: [] }, NOW)).toBe(transcript);
  });
});

describe("turn end", () => {
  const end = (stopReason: string, planEmulated = false, stopDetail?: string): ChatEvent => ({
    kind: "turn_ended",
    stopReason,
    planEmulated,
    ...(stopDetail !== undefined ? { stopDetail } : {}),
  });
  const notes = (state: SessionState) =>
    state.transcript.messages.filter((message) => message.author === "system").map((message) => (message.blocks[0] as TextBlock).text);

  it.each([
    ["two ends in a row", [delta("assistant", "x"), end("max_tokens"), end("max_tokens")], 1],
    ["an empty chunk between two ends", [delta("assistant", "x"), end("cancelled"), delta("assistant", ""), end("cancelled")], 1],
    ["output between two ends", [delta("assistant", "x"), end("refusal"), delta("assistant", "y"), end("refusal")], 2],
    ["a normal end", [delta("assistant", "x"), end("end_turn")], 0],
  ])("%s", (_name, events, count) => {
    expect(notes(fold(events))).toHaveLength(count);
  });

  it("returns the very state for a repeated end with the same reason", () => {
    const ended = fold([delta("assistant", "x"), end("end_turn")]);
    expect(fold([end("end_turn")], ended)).toBe(ended);
    expect(fold([delta("assistant", ""), end("end_turn")], ended)).toBe(ended);
  });

  it.each([
    ["error", "  disk full ", "The turn ended with an error: disk full"],
    ["error", undefined, "The turn ended with an error."],
    ["max_turn_requests", undefined, "The response stopped after reaching its request budget."],
  ])("notes %s", (reason, detail, text) => {
    expect(notes(fold([delta("assistant", "x"), end(reason, false, detail)]))).toEqual([text]);
  });

  it("clears permissions on cancel but keeps a plan review that names no tool call", () => {
    const planned = fold([delta("assistant", "<proposed_plan>Do it</proposed_plan>"), end("end_turn", true)]);
    expect(planned.planReviews).toHaveLength(1);
    const asked = fold([delta("user", "go", { authorUserId: "u" }), permission(5, "t5")], planned);
    const cancelled = fold([end("cancelled", true)], asked);
    expect(cancelled.permissions).toEqual([]);
    expect(cancelled.planReviews.map((item) => item.key)).toEqual(["emulated-plan:1"]);
  });

  it.each([
    ["a closed tag", "Plan:\n<proposed_plan>\n1. Read\n</proposed_plan>", "end_turn", "1. Read"],
    ["an unclosed tag", "<PROPOSED_PLAN>\n1. Read", "end_turn", "1. Read"],
    ["no tag", "Just words", "end_turn", undefined],
    ["a cancelled turn", "<proposed_plan>x</proposed_plan>", "cancelled", undefined],
  ])("raises an emulated plan review from %s", (_name, reply, reason, markdown) => {
    const state = fold([delta("user", "plan it", { authorUserId: "u" }), delta("assistant", reply), end(reason, true)]);
    expect(state.planReviews[0]?.request.proposal.markdown).toBe(markdown);
    if (markdown !== undefined) {
      expect(state.planReviews[0]).toMatchObject({
        key: "emulated-plan:1",
        state: "pending",
        request: { requestId: "emulated-plan:1", toolCallId: "", title: "Proposed plan", transition: "exit_plan_mode", raw: { at: NOW } },
      });
    }
  });

  it("replaces the previous emulated plan review at each turn end", () => {
    const first = fold([delta("user", "a", { authorUserId: "u" }), delta("assistant", "<proposed_plan>A</proposed_plan>"), end("end_turn", true)]);
    const second = fold([delta("user", "b", { authorUserId: "u" }), delta("assistant", "<proposed_plan>B</proposed_plan>"), end("end_turn", true)], first);
    expect(second.planReviews.map((item) => [item.key, item.request.proposal.markdown])).toEqual([["emulated-plan:2", "B"]]);
  });

  it("drops the agent's own questions but keeps platform ones", () => {
    const asked = fold([
      { kind: "ask_user", request: { requestId: 1, question: "Q1", options: [], source: "mzx" } },
      { kind: "ask_user", request: { requestId: 2, question: "Q2", options: [], source: "elicitation" } },
      { kind: "ask_user", request: { requestId: 3, question: "Q3", options: [] } },
    ]);
    expect(fold([end("end_turn")], asked).askUsers.map((item) => item.key)).toEqual(["1", "3"]);
  });
});

describe("snapshots", () => {
  const snapshot = (transcript: unknown[], extra: Record<string, unknown> = {}) => ({
    kind: "resync" as const,
    snapshot: {
      runtime: {
        activeTurn: {
          turnId: "turn_1",
          transcript,
          toolCalls: [{ toolCallId: "t1", title: "Read", kind: "read", status: "completed" }],
          ...extra,
        },
      },
    },
  });
  const items = [
    { kind: "message", role: "assistant", text: "Working" },
    { kind: "tool_call", toolCallId: "t1" },
    { kind: "plan", entries: [{ content: "step", priority: "low", status: "pending" }] },
  ];

  it("fills an empty transcript with the active turn, marked replayed", () => {
    const state = fold([snapshot(items)]);
    expect(state.transcript.messages).toHaveLength(1);
    expect(state.transcript.messages[0]).toMatchObject({ author: "assistant", replayed: true });
    expect(state.transcript.messages[0]?.blocks.map((block) => block.kind)).toEqual(["text", "tool", "plan"]);
    expect(state).toMatchObject({ turn: "active", turnOrigin: "prompt", turnSerial: 1, truncated: false });
  });

  it("changes nothing while the live transcript holds a user message", () => {
    const prompted = fold([delta("user", "hi"), delta("assistant", "partial")]);
    expect(fold([snapshot(items, { status: "completed" })], prompted).transcript).toBe(prompted.transcript);
  });

  it("replaces the open agent message when nothing else stands before it", () => {
    const partial = fold([delta("assistant", "part")]);
    expect(texts(fold([snapshot(items)], partial))).toEqual(["assistant:Working"]);
    expect(fold([snapshot(items, { truncated: true })], partial).transcript).toBe(partial.transcript);
  });

  it.each([[{}], [{ runtime: {} }], [null], ["x"]])("ignores a snapshot without an active turn: %j", (payload) => {
    expect(fold([{ kind: "resync", snapshot: payload }])).toBe(INITIAL_SESSION_STATE);
  });
});

describe("attention", () => {
  const ask = (requestId: number, source?: "mzx" | "elicitation"): ChatEvent => ({
    kind: "ask_user",
    request: { requestId, question: `Q${requestId}`, options: ["a", "b"], ...(source ? { source } : {}) },
  });

  it("moves a question through sending and failure", () => {
    const asked = fold([ask(1)]);
    const sending = fold([{ kind: "attention_sending", key: "1", answer: "a" }], asked);
    expect(sending.askUsers[0]).toMatchObject({ state: "sending", answer: "a" });
    const failed = fold([{ kind: "attention_failed", key: "1", error: "offline" }], sending);
    expect(failed.askUsers[0]).toMatchObject({ state: "failed", error: "offline" });
    expect(fold([{ kind: "attention_sending", key: "9", answer: "a" }], asked)).toBe(asked);
  });

  it("follows the server's list of what is still pending", () => {
    const state = fold([permission(1, "t1"), permission(2, "t2"), ask(3), ask(4), ask(5, "elicitation")]);
    const pruned = fold([{ kind: "pending_attention", permissionIds: ["2"], askUserIds: ["4"] }], state);
    expect(pruned.permissions.map((item) => item.key)).toEqual(["2"]);
    expect(pruned.askUsers.map((item) => item.key)).toEqual(["4", "5"]);
  });

  it("notes a resolved question unless an ask-user tool asked it", () => {
    const resolved = fold([
      ask(1),
      { kind: "ask_user_resolved", resolution: { requestId: 1, question: " Q1 ", options: ["a"], outcome: "answered", answer: "a" } },
    ]);
    expect(resolved.askUsers).toEqual([]);
    const note = resolved.transcript.messages[0];
    expect(note).toMatchObject({
      author: "system",
      tone: "info",
      event: { kind: "question_answered", question: "Q1", outcome: "answered", answer: "a", options: ["a"] },
    });
    expect((note?.blocks[0] as TextBlock).text).toBe("Asked: Q1\nAnswered: a");

    const viaTool = fold([
      toolCall("t1", { title: "mcp__mirtolex__ask_user" }, { rawInput: { question: "Q2" } }),
      { kind: "ask_user_resolved", resolution: { requestId: 2, question: "Q2", options: [], outcome: "expired" } },
    ]);
    expect(viaTool.transcript.messages.filter((message) => message.author === "system")).toEqual([]);
  });

  it("withdraws and dismisses by key in every list", () => {
    const state = fold([
      permission(1, "t1"),
      ask(2),
      { kind: "url_elicitation", request: { requestId: 3, elicitationId: "e", message: "Sign in", url: "https://x" } },
    ]);
    const withdrawn = fold([{ kind: "attention_withdrawn", keys: ["1", "3"] }], state);
    expect([withdrawn.permissions, withdrawn.urlElicitations]).toEqual([[], []]);
    expect(fold([{ kind: "attention_dismissed", key: "2" }], withdrawn).askUsers).toEqual([]);
  });
});

describe("other events", () => {
  it("drops a rejected prompt by its client message id", () => {
    const state = fold([delta("user", "hi", { clientMessageId: "c1" }), delta("assistant", "x")]);
    const dropped = fold([{ kind: "prompt_rejected", clientMessageId: "c1" }], state);
    expect(texts(dropped)).toEqual(["assistant:x"]);
    expect(fold([{ kind: "prompt_rejected", clientMessageId: "" }], state)).toBe(state);
  });

  it.each([
    ["error", "idle"],
    ["reconnecting", "idle"],
    ["ready", "active"],
  ])("a %s phase leaves the turn %s", (phase, turn) => {
    const active = fold([{ kind: "prompt_sent" }]);
    expect(fold([{ kind: "status", phase }], active).turn).toBe(turn);
  });

  it("counts a turn's end once; a lost channel idles the turn without ending it", () => {
    const active = fold([{ kind: "prompt_sent" }]);
    const dropped = fold([{ kind: "status", phase: "reconnecting" }], active);
    expect(dropped).toMatchObject({ turn: "idle", turnsEnded: 0 });
    const ended = fold([{ kind: "turn_ended", stopReason: "end_turn", planEmulated: false }], dropped);
    expect(ended).toMatchObject({ turn: "idle", turnsEnded: 1 });
    expect(fold([{ kind: "turn_ended", stopReason: "end_turn", planEmulated: false }], ended).turnsEnded).toBe(1);
  });

  it("counts a prompt sent", () => {
    expect(fold([{ kind: "prompt_sent" }])).toMatchObject({ turn: "active", turnOrigin: "prompt", turnSerial: 1, framesSinceTurnEnd: 1 });
  });

  it("appends a system note with its tone and event", () => {
    const state = fold([{ kind: "system_note", text: "Mode changed to Plan", event: { kind: "mode_changed", modeId: "plan" } }]);
    expect(state.transcript.messages).toEqual([
      {
        id: "note-0",
        author: "system",
        blocks: [{ kind: "text", text: "Mode changed to Plan" }],
        createdAt: NOW,
        tone: "info",
        event: { kind: "mode_changed", modeId: "plan" },
      },
    ]);
  });

  it("takes the server's prompt queue", () => {
    const prompts = [{ actionId: "a1", text: "next", state: "queued" as const }];
    expect(fold([{ kind: "prompt_queue", prompts }]).promptQueue).toBe(prompts);
  });

  it("leaves the input transcript untouched by the direct operations", () => {
    const base = appendDelta(EMPTY_TRANSCRIPT, { role: "assistant", text: "a" }, NOW);
    const snapshotOfBase = structuredClone(base.messages);
    mergeToolCall(base, { toolCallId: "t", raw: {} }, NOW);
    appendDelta(base, { role: "assistant", text: "b" }, NOW);
    expect(base.messages).toEqual(snapshotOfBase);
  });
});
