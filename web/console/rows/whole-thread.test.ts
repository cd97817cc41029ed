// Over a 50,000-message thread, what the rows offer beyond the rows on screen still reaches every
// message: the checkpoint rail holds each prompt, find in conversation reaches the oldest reply,
// and a row model exists for the first message as for the last.
import { describe, expect, it } from "vitest";

import { createThreadPipeline, EMPTY_ATTENTION } from "../transcript/thread-pipeline.ts";
import { conversation } from "../transcript/test-support/transcript-fixtures.ts";
import { createCheckpointList } from "./checkpoints-model.ts";
import { findHits, MAX_HITS } from "./chat-search-model.ts";
import { createRecordStore } from "./record-source.ts";
import { createRowPlanStore } from "./row-plan-store.ts";

const TURNS = 25_000;

describe("a 50,000-message thread", () => {
  const history = conversation(TURNS);
  const { records, shown } = createThreadPipeline()({ history, live: [], state: EMPTY_ATTENTION, turnActive: false, lastStopReason: null, harness: "claude-code", currentModelId: "opus" });
  const store = createRowPlanStore(createRecordStore({ records }));

  it("draws a row for every message, the oldest as the newest", () => {
    expect(shown).toHaveLength(2 * TURNS);
    const plan = store.plan();
    expect(plan.ids).toHaveLength(2 * TURNS);
    expect(store.row(history[0]!.id)?.kind).toBe("user");
    expect(store.row(history.at(-1)!.id)?.kind).toBe("assistant");
  });

  it("keeps a checkpoint for every prompt, first to last", () => {
    const checkpoints = createCheckpointList()(records);
    expect(checkpoints).toHaveLength(TURNS);
    expect(checkpoints[0]).toEqual({ id: history[0]!.id, label: "prompt 0" });
    expect(checkpoints.at(-1)).toEqual({ id: history.at(-2)!.id, label: `prompt ${TURNS - 1}` });
  });

  it.each([
    // Each reply names its step twice.
    ["the oldest reply alone", "step 0.", 2, [1, 1]],
    ["a reply in the middle", `step ${TURNS / 2}.`, 2, [TURNS + 1, TURNS + 1]],
  ])("finds %s", (_name, query, count, messageIndexes) => {
    const hits = findHits(records, query);
    expect(hits).toHaveLength(count);
    expect(hits.map((hit) => hit.messageIndex)).toEqual(messageIndexes);
  });

  it("stops at the newest 500 hits of a word in every message", () => {
    const hits = findHits(records, "step");
    expect(hits).toHaveLength(MAX_HITS);
    expect(hits.at(-1)!.messageIndex).toBe(2 * TURNS - 1);
  });
});
