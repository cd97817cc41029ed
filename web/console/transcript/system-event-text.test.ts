import { describe, expect, it } from "vitest";

import { hasPartialMessage, stopNote, storedInterruptionNote, storedStopNote } from "./stop-notes.ts";
import { answerText, eventKey, eventText, parseSystemEvent } from "./system-event-text.ts";
import type { SystemEvent } from "./transcript-message.ts";

const encode = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
const base64 = (value: unknown) => btoa(JSON.stringify(value));

describe("parseSystemEvent", () => {
  it.each([
    [base64({ mirtolex: { event: { kind: "mode_changed", modeId: " plan ", modeName: " " } } }), { kind: "mode_changed", modeId: "plan" }],
    [encode({ mirtolex: { event: { kind: "compacted", extra: 1 } } }), { kind: "compacted" }],
    [
      encode({ mirtolex: { event: { kind: "question_answered", question: "Q", outcome: "answered", answer: "A", options: ["A", 3, "B"] } } }),
      { kind: "question_answered", question: "Q", outcome: "answered", answer: "A", options: ["A", "B"] },
    ],
    [encode({ mirtolex: { event: { kind: "question_answered", question: "Q", outcome: "answered" } } }), { kind: "question_answered", question: "Q", outcome: "cancelled" }],
    [encode({ mirtolex: { event: { kind: "question_answered", question: "Q", outcome: "expired", answer: "A" } } }), { kind: "question_answered", question: "Q", outcome: "expired" }],
    [encode({ mirtolex: { event: { kind: "question_answered", question: "Q", outcome: "weird" } } }), { kind: "question_answered", question: "Q", outcome: "cancelled" }],
  ])("reads %#", (metadata, event) => {
    expect(parseSystemEvent(metadata)).toEqual(event);
  });

  it.each([
    ["not base64 at all!"],
    [new Uint8Array([0xff, 0xfe])],
    [encode({ mirtolex: { event: { kind: "mode_changed" } } })],
    [encode({ mirtolex: { event: { kind: "question_answered", question: " " } } })],
    [encode({ mirtolex: { event: { kind: "other" } } })],
    [encode([1, 2])],
    [new Uint8Array()],
  ])("yields nothing for %j", (metadata) => {
    expect(parseSystemEvent(metadata)).toBeUndefined();
  });
});

describe("eventText", () => {
  it.each([
    [{ kind: "mode_changed", modeId: "planMode" }, undefined, "Mode changed to Plan mode"],
    [{ kind: "mode_changed", modeId: "bypass__permissions-x" }, undefined, "Mode changed to Bypass permissions x"],
    [{ kind: "mode_changed", modeId: "--" }, undefined, "Mode changed to --"],
    [{ kind: "mode_changed", modeId: "plan", modeName: "Planning" }, undefined, "Mode changed to Planning"],
    [{ kind: "compacted" }, undefined, "Conversation compacted"],
    [{ kind: "compaction_failed" }, undefined, "Conversation not compacted"],
    [{ kind: "session_resumed" }, undefined, "Session resumed"],
    [{ kind: "session_resumed" }, 59_999, "Session resumed"],
    [{ kind: "session_resumed" }, 60_000, "Session resumed after 1 minute"],
    [{ kind: "session_resumed" }, 59 * 60_000 + 29_999, "Session resumed after 59 minutes"],
    [{ kind: "session_resumed" }, 59 * 60_000 + 30_000, "Session resumed after 1 hour"],
    [{ kind: "session_resumed" }, 90 * 60_000, "Session resumed after 2 hours"],
    [{ kind: "session_resumed" }, 47.4 * 3_600_000, "Session resumed after 47 hours"],
    [{ kind: "session_resumed" }, 47.6 * 3_600_000, "Session resumed after 2 days"],
    [{ kind: "question_answered", question: "Q", outcome: "answered", answer: "Yes" }, undefined, "Answered: Yes"],
    [{ kind: "question_answered", question: "Q", outcome: "expired" }, undefined, "No answer before the question timed out"],
    [{ kind: "question_answered", question: "Q", outcome: "cancelled" }, undefined, "The question was withdrawn"],
  ] as const)("%j with gap %s", (event, gapMs, text) => {
    expect(eventText(event as SystemEvent, gapMs === undefined ? {} : { gapMs })).toBe(text);
  });

  it.each([
    [{ kind: "mode_changed", modeId: "plan" }, "mode_changed:plan"],
    [{ kind: "question_answered", question: "Q", outcome: "answered", answer: "A" }, "question_answered:Q:answered:A"],
    [{ kind: "question_answered", question: "Q", outcome: "expired" }, "question_answered:Q:expired:"],
    [{ kind: "compacted" }, "compacted"],
  ] as const)("eventKey %j", (event, key) => {
    expect(eventKey(event as SystemEvent)).toBe(key);
  });

  it("gives no answer text for other events", () => {
    expect(answerText({ kind: "compacted" })).toBe("");
  });
});

describe("stop and interruption notes", () => {
  it.each([
    ["max_tokens", undefined, { text: "The response stopped at the model's token limit.", tone: "warning" }],
    ["refusal", undefined, { text: "The agent declined this request.", tone: "error" }],
    ["cancelled", undefined, { text: "The turn was cancelled.", tone: "warning" }],
    ["error", " x ", { text: "The turn ended with an error: x", tone: "error" }],
    ["end_turn", undefined, undefined],
    ["toString", undefined, undefined],
  ])("stopNote(%j)", (reason, detail, note) => {
    expect(stopNote(reason, detail)).toEqual(note);
  });

  it("builds the notes after stored messages", () => {
    const message = { id: "m1", createdAt: "2026-01-01T00:00:00Z" };
    expect(storedStopNote(message, "refusal")).toEqual({
      id: "m1:stop",
      author: "system",
      blocks: [{ kind: "text", text: "The agent declined this request." }],
      createdAt: "2026-01-01T00:00:00Z",
      tone: "error",
    });
    expect(storedStopNote(message, "end_turn")).toBeUndefined();
    expect(storedStopNote(message, "")).toBeUndefined();
    expect(storedInterruptionNote(message)).toMatchObject({ id: "m1:interrupted", tone: "warning" });
    expect(hasPartialMessage([{ id: "a", author: "assistant", blocks: [], createdAt: "", partial: true }])).toBe(true);
    expect(hasPartialMessage([])).toBe(false);
  });
});
