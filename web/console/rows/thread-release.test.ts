import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { describe, expect, it } from "vitest";

import { createThreadPipeline, EMPTY_ATTENTION } from "../transcript/thread-pipeline.ts";
import { conversation } from "../transcript/test-support/transcript-fixtures.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { findHits } from "./chat-search-model.ts";
import { createRecordStore } from "./record-source.ts";
import { createRowPlanStore } from "./row-plan-store.ts";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc") as () => void;

const input = (history: readonly TranscriptMessage[]) => ({
  history,
  live: [],
  state: EMPTY_ATTENTION,
  turnActive: false,
  lastStopReason: null,
  harness: "claude-code",
  currentModelId: "opus",
});

describe("switching threads", () => {
  it("keeps nothing of the thread left behind: records, plan rows or search corpus", async () => {
    const pipeline = createThreadPipeline();
    const source = createRecordStore();
    const store = createRowPlanStore(source);
    const open = (history: readonly TranscriptMessage[], searched: boolean) => {
      const records = pipeline(input(history)).records;
      source.update({ records });
      store.plan();
      if (searched) findHits(records, "turn");
      return records;
    };
    // Built in a function so no local of this test holds the first thread.
    const probes = (() => {
      const records = open(conversation(200), true);
      return [new WeakRef(records), new WeakRef(records[0]!), new WeakRef(store.plan().rows[0]!)];
    })();
    // The next thread is opened with the search closed.
    open(conversation(50, 1_000), false);
    for (let round = 0; round < 5 && probes.some((probe) => probe.deref()); round += 1) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      gc();
    }
    expect(probes.map((probe) => probe.deref() === undefined)).toEqual([true, true, true]);
  });
});
