import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "./transcript-message.ts";
import { EMPTY_TOOL_CALL_PAYLOAD } from "../chat/tool-call-payload.ts";
import { agentMessage, conversation, text, tool, userMessage } from "./test-support/transcript-fixtures.ts";
import { EMPTY_STATE, createThreadPipeline, type AttentionView, type PipelineInput } from "./test-support/thread-pipeline.ts";
import { mountThread } from "./test-support/thread-runtime-probe.tsx";
import type { ThreadEntry } from "./attention-entries.ts";
import type { ThreadRecord } from "./thread-record.ts";
import { observeReconciler } from "./transcript-reconciler.ts";

interface Flush {
  readonly name: string;
  readonly input: PipelineInput;
  /** Whether the context changed, which alone may convert more than the changed message. */
  readonly contextChange: boolean;
}

// A turn over a stored thread of 1,000 messages: the prompt, twenty streamed chunks (a tool call
// joins half way), a permission asked and answered, the end of the turn, then a refetched history.
function scriptedStream(): Flush[] {
  const history = conversation(500);
  const flushes: Flush[] = [];
  let live: TranscriptMessage[] = [];
  let state: AttentionView = EMPTY_STATE;
  let turnActive = false;
  let lastStopReason: string | null = "end_turn";
  const push = (name: string, contextChange: boolean, stored = history) =>
    flushes.push({ name, input: { history: stored, live, state, turnActive, lastStopReason }, contextChange });

  push("the stored thread", true);
  const prompt = userMessage("next task", { id: "live-0" });
  live = [prompt];
  turnActive = true;
  push("the prompt starts the turn", true);

  let reply = agentMessage([""], { id: "live-1" });
  const stream = (chunks: number, from: number) => {
    for (let chunk = from; chunk < from + chunks; chunk++) {
      const blocks = chunk === 10 ? [...reply.blocks, tool("call_live", { status: "pending" })] : reply.blocks;
      const last = blocks[blocks.length - 1]!;
      const grown = last.kind === "text" ? [...blocks.slice(0, -1), text(`${last.text} chunk ${chunk}`)] : [...blocks, text(`chunk ${chunk}`)];
      reply = { ...reply, blocks: grown };
      live = [prompt, reply];
      push(`chunk ${chunk}`, chunk === 0);
    }
  };
  stream(20, 0);

  state = {
    ...state,
    permissions: [{ key: "p1", requestId: 1, toolCallId: "call_live", title: "Run", options: [], forcePrompt: false, state: "pending", payload: EMPTY_TOOL_CALL_PAYLOAD }],
  };
  push("a permission is asked", true);
  state = {
    ...state,
    permissions: [],
    decisions: { call_live: { key: "p1", outcome: { outcome: "selected", optionId: "yes" }, kind: "allow_once" } },
  };
  push("the permission is answered", true);
  stream(5, 20);

  turnActive = false;
  lastStopReason = "end_turn";
  push("the turn ends", true);
  push("the history is refetched with the turn", false, [...history, prompt, reply]);
  return flushes;
}

describe("conversion counts over a scripted stream", () => {
  it("converts one message per streaming flush, and builds no index for a fresh prompt", () => {
    const misses: string[] = [];
    let indexBuilds = 0;
    observeReconciler({ onIndexBuilt: () => (indexBuilds += 1) });
    const pipeline = createThreadPipeline({ observer: { onMessageConverted: (id) => misses.push(id) } });

    // The library calls the converter it is given; count those calls, keeping each converter's identity.
    let libraryCalls = 0;
    const counted = new WeakMap<object, (entry: ThreadEntry) => ThreadRecord>();
    const countedConverter = (convert: (entry: ThreadEntry) => ThreadRecord) => {
      let wrapped = counted.get(convert);
      if (!wrapped) {
        wrapped = (entry) => {
          libraryCalls += 1;
          return convert(entry);
        };
        counted.set(convert, wrapped);
      }
      return wrapped;
    };

    const rows: { name: string; misses: number; libraryCalls: number; contextChange: boolean; builds: number }[] = [];
    try {
      const flushes = scriptedStream();
      let mounted: ReturnType<typeof mountThread<ThreadEntry>> | undefined;
      for (const flush of flushes) {
        misses.length = 0;
        libraryCalls = 0;
        const output = pipeline(flush.input);
        const runtimeInput = {
          messages: output.messages,
          convertMessage: countedConverter(output.convertMessage),
          isRunning: flush.input.turnActive,
        };
        if (mounted) mounted.update(runtimeInput);
        else mounted = mountThread(runtimeInput);
        // While a prompt waits for its reply the library adds a placeholder of its own.
        const drawnIds = new Set(mounted.messages().map((message) => message.id));
        expect(drawnIds.size - output.messages.length).toBeLessThanOrEqual(1);
        rows.push({ name: flush.name, misses: misses.length, libraryCalls, contextChange: flush.contextChange, builds: indexBuilds });
      }
      mounted?.unmount();
    } finally {
      observeReconciler({});
    }

    const streaming = rows.filter((row) => row.name.startsWith("chunk ") && !row.contextChange);
    expect(streaming).toHaveLength(24);
    for (const row of streaming) expect({ name: row.name, misses: row.misses, libraryCalls: row.libraryCalls }).toEqual({ name: row.name, misses: 1, libraryCalls: 1 });
    for (const row of rows.filter((candidate) => candidate.misses > 1)) {
      expect(row.contextChange || row.name === "the history is refetched with the turn").toBe(true);
    }
    const byName = new Map(rows.map((row) => [row.name, row]));
    expect(byName.get("the stored thread")?.misses).toBe(1_000);
    expect(byName.get("a permission is asked")?.misses).toBe(501);
    expect(byName.get("the prompt starts the turn")?.misses).toBeLessThanOrEqual(2);
    expect(byName.get("the turn ends")?.misses).toBe(1);
    // A fresh prompt repeats nothing stored, so the stored thread's index is never needed.
    expect(rows.at(-1)?.builds).toBe(0);
  });
});
