// The transcript reducer: one flush of 1 or 50 streamed deltas at 1,000 and 10,000 messages (a
// flush must cost the same at both sizes), and on one open message of 5,000 blocks; the replay of
// a recorded log of 10,000 messages and 5,000 tool calls against the same log at half size (goal:
// at most 2.5 times the half); and the shell tokeniser on a 100 KB command line against half the
// line. Size: MZX_BENCH_MESSAGES (10,000).
import { bench, describe } from "vitest";

import { tokenize } from "../../web/console/transcript/read-only-command-classifier.ts";
import { INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "../../web/console/transcript/session-state.ts";
import { reduceEvents } from "../../web/console/transcript/transcript-reducer.ts";
import { batches, longCommand, recordedLog } from "./transcript-inputs.ts";

const NOW = "2026-12-16T04:00:00.000Z";
const MESSAGES = Number(process.env.MZX_BENCH_MESSAGES ?? 10_000);
const SMALL = Math.min(1_000, MESSAGES / 2);

function replay(log: readonly (readonly ChatEvent[])[], from: SessionState = INITIAL_SESSION_STATE): SessionState {
  let state = from;
  for (const batch of log) state = reduceEvents(state, batch, NOW);
  if (state.transcript.messages.length === 0) throw new Error("nothing replayed");
  return state;
}

const delta = (index: number): ChatEvent => ({ kind: "message_delta", delta: { role: "assistant", text: `chunk ${index} `, messageId: "msg_live" } });

/** `messages` messages, the last an agent reply still streaming. */
function streamingState(messages: number): SessionState {
  const closed = replay(batches(recordedLog(messages / 2 - 1), 50));
  return reduceEvents(closed, [{ kind: "message_delta", delta: { role: "user", text: "next task", authorUserId: "u1", messageId: "user_live" } }, delta(0)], NOW);
}

/** One open reply of 5,000 blocks: tool calls and text in turn. */
function wideOpenMessage(): SessionState {
  const events: ChatEvent[] = [{ kind: "message_delta", delta: { role: "user", text: "a long task", authorUserId: "u1", messageId: "user_wide" } }];
  for (let index = 0; index < 2_500; index += 1) {
    const toolCallId = `toolu_wide_${index}`;
    events.push({ kind: "tool_call", call: { toolCallId, title: `Read ${index}`, kind: "read", status: "completed", raw: { toolCallId } } });
    events.push({ kind: "message_delta", delta: { role: "assistant", text: `step ${index}`, messageId: "msg_wide" } });
  }
  return replay(batches(events, 50));
}

const flushOf = (size: number) => Array.from({ length: size }, (_, index) => delta(index + 1));
const states = { small: streamingState(SMALL), full: streamingState(MESSAGES), wide: wideOpenMessage() };

for (const deltas of [1, 50]) {
  const flush = flushOf(deltas);
  describe(`reduceEvents, one flush of ${deltas} delta(s) (baseline: ${SMALL} messages)`, () => {
    bench(`${SMALL} messages`, () => void reduceEvents(states.small, flush, NOW));
    bench(`${MESSAGES} messages`, () => void reduceEvents(states.full, flush, NOW));
    bench("one open message of 5,000 blocks", () => void reduceEvents(states.wide, flush, NOW));
  });
}

const fullLog = batches(recordedLog(MESSAGES / 2, { toolCalls: MESSAGES / 2 }), 50);
const halfLog = batches(recordedLog(MESSAGES / 4, { toolCalls: MESSAGES / 4 }), 50);

describe(`replaying ${MESSAGES} messages and ${MESSAGES / 2} tool calls (baseline: half the log)`, () => {
  bench(`half: ${MESSAGES / 2} messages`, () => void replay(halfLog), { iterations: 5, warmupIterations: 1 });
  bench(`full: ${MESSAGES} messages`, () => void replay(fullLog), { iterations: 5, warmupIterations: 1 });
});

const fullCommand = longCommand(100_000);
const halfCommand = longCommand(50_000);

describe("tokenising a 100 KB command line (baseline: half the line)", () => {
  bench("half: 50 KB", () => void tokenize(halfCommand), { iterations: 20, warmupIterations: 2 });
  bench("full: 100 KB", () => void tokenize(fullCommand), { iterations: 20, warmupIterations: 2 });
});
