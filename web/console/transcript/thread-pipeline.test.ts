import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { sessionState, transcript, transcriptMessage } from "./test-support/transcript-arbitraries.ts";
import { agentMessage, conversation, userMessage } from "./test-support/transcript-fixtures.ts";
import { createThreadPipeline, EMPTY_ATTENTION, type AttentionView, type ThreadPipelineInput } from "./thread-pipeline.ts";
import type { TranscriptMessage } from "./transcript-message.ts";

const input = (history: readonly TranscriptMessage[], live: readonly TranscriptMessage[], extra: Partial<ThreadPipelineInput> = {}): ThreadPipelineInput => ({
  history,
  live,
  state: EMPTY_ATTENTION,
  turnActive: true,
  lastStopReason: null,
  harness: "claude-code",
  currentModelId: "opus",
  ...extra,
});

// What a flush can do to the pipeline's input, in any order.
const step = fc.oneof(
  fc.record({ kind: fc.constant("grow" as const), message: transcriptMessage }),
  fc.record({ kind: fc.constant("append" as const), message: transcriptMessage }),
  fc.record({ kind: fc.constant("drop" as const) }),
  fc.record({ kind: fc.constant("same" as const) }),
  fc.record({ kind: fc.constant("turn" as const) }),
  fc.record({ kind: fc.constant("state" as const), state: sessionState }),
  fc.record({ kind: fc.constant("store" as const) }),
);

describe("the thread pipeline", () => {
  it("maps only the changed tail and still equals a fresh pass after any sequence of flushes", () => {
    fc.assert(
      fc.property(transcript, transcript, fc.array(step, { maxLength: 12 }), (stored, started, steps) => {
        const pipeline = createThreadPipeline();
        let history = stored.map((message) => ({ ...message, id: `h-${message.id}` }));
        let live: TranscriptMessage[] = started.map((message) => ({ ...message, id: `l-${message.id}` }));
        let extra: Partial<ThreadPipelineInput> = {};
        let next = 100;
        const check = () => {
          const flushed = pipeline(input(history, live, extra));
          const fresh = createThreadPipeline()(input(history, live, extra));
          expect(flushed.entries).toEqual(fresh.entries);
          expect(flushed.records).toEqual(fresh.records);
          expect(flushed.records).toHaveLength(flushed.entries.length);
        };
        check();
        for (const change of steps) {
          if (change.kind === "grow" && live.length > 0) {
            const last = live.at(-1)!;
            live = [...live.slice(0, -1), { ...last, blocks: [...last.blocks, ...change.message.blocks] }];
          } else if (change.kind === "append" || change.kind === "grow") {
            live = [...live, { ...change.message, id: `l-${(next += 1)}` }];
          } else if (change.kind === "drop") live = live.slice(0, -1);
          else if (change.kind === "same") live = [...live];
          else if (change.kind === "turn") extra = { ...extra, turnActive: !(extra.turnActive ?? true), lastStopReason: "end_turn" };
          else if (change.kind === "state") extra = { ...extra, state: change.state as AttentionView };
          else {
            history = [...history, ...live];
            live = [];
          }
          check();
        }
      }),
      { seed: 41, numRuns: 300 },
    );
  });

  it("keeps every earlier record by identity while the last reply streams", () => {
    let converted = 0;
    const pipeline = createThreadPipeline({ observer: { onMessageConverted: () => (converted += 1) } });
    const history = conversation(500);
    const prompt = userMessage("next", { id: "live-prompt" });
    const reply = (text: string) => agentMessage([text], { id: "live-reply" });
    const first = pipeline(input(history, [prompt, reply("a")]));
    converted = 0;
    const second = pipeline(input(history, [prompt, reply("a b")]));
    expect(converted).toBe(1);
    expect(second.records).toHaveLength(first.records.length);
    expect(second.records.slice(0, -1).every((record, index) => record === first.records[index])).toBe(true);
    expect(second.records.at(-1)).not.toBe(first.records.at(-1));
  });
});
