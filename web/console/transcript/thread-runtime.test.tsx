import type { ThreadMessage } from "@assistant-ui/react";
import { describe, expect, it } from "vitest";

import fc from "fast-check";

import { sessionState, transcript } from "./test-support/transcript-arbitraries.ts";
import { storedThread } from "./test-support/stored-threads.ts";
import { EMPTY_STATE, createThreadPipeline, type PipelineInput } from "./test-support/thread-pipeline.ts";
import { threadOf } from "./test-support/thread-runtime-probe.tsx";
import type { ThreadRecord } from "./thread-record.ts";

function drawn(input: PipelineInput) {
  const failures: unknown[] = [];
  const { messages, convertMessage } = createThreadPipeline({ observer: { onConversionFailed: (error) => failures.push(error) } })(input);
  const records: ThreadRecord[] = [];
  const thread = threadOf({
    messages,
    convertMessage: (entry) => {
      const record = convertMessage(entry);
      records.push(record);
      return record;
    },
    isRunning: input.turnActive,
  });
  expect(failures).toEqual([]);
  return { thread, records };
}

function summary(thread: readonly ThreadMessage[]) {
  return thread.map((message) => `${message.id} ${message.role} ${message.content.map((part) => part.type).join(",")}`);
}

describe("records through the library's external-store runtime", () => {
  it("draws a stored thread in the facade's shape", () => {
    const { thread } = drawn({ history: storedThread(), live: [], state: EMPTY_STATE, turnActive: false, lastStopReason: "end_turn" });
    expect(summary(thread)).toEqual([
      "m1 user text,data,data",
      "m2 assistant reasoning,text,data,tool-call,data",
      "m3:tools assistant tool-call",
      "m4 assistant text",
      "m4:stop system text",
      "m5 system text",
      "m6 system text",
      "m7 user text",
      "m7:tools assistant reasoning",
      "m8 assistant text",
      "m8:interrupted system text",
      "m9 assistant data",
    ]);
    const byId = new Map(thread.map((message) => [message.id, message]));
    expect(byId.get("m4:stop")?.content).toEqual([{ type: "text", text: "The turn was cancelled." }]);
    expect(byId.get("m5")?.content).toEqual([{ type: "text", text: "Conversation compacted" }]);
    expect(byId.get("m1")?.attachments).toEqual([
      expect.objectContaining({ id: "att_1", type: "file", name: "log.txt", contentType: "text/plain" }),
    ]);
    expect(byId.get("m9")?.metadata.custom).toMatchObject({ toolMessage: true });
  });
});

// The library leaves out assistant texts and thoughts that are blank.
function drawnPartCount(record: ThreadRecord): number {
  const parts = typeof record.content === "string" ? [{ type: "text", text: record.content }] : record.content;
  if (record.role !== "assistant") return parts.length;
  return parts.filter((part) => !((part.type === "text" || part.type === "reasoning") && !("text" in part && part.text.trim()))).length;
}

describe("any transcript through the runtime", () => {
  it("never throws, and keeps every record's role and parts", () => {
    fc.assert(
      fc.property(
        transcript,
        transcript,
        sessionState,
        fc.boolean(),
        fc.constantFrom(null, "end_turn", "error", "cancelled", "refusal"),
        (history, live, state, turnActive, lastStopReason) => {
          const input = {
            history,
            live: live.map((message) => ({ ...message, id: message.id.replace("msg", "live") })),
            state,
            turnActive,
            lastStopReason,
          };
          const { thread, records } = drawn(input);
          const byId = new Map(records.map((record) => [record.id, record]));
          // While a turn runs without a reply yet, the library adds a placeholder of its own.
          const ours = thread.filter((message) => byId.has(message.id));
          expect(ours).toHaveLength(byId.size);
          expect(thread.length - ours.length).toBeLessThanOrEqual(turnActive ? 1 : 0);
          for (const message of ours) {
            const record = byId.get(message.id)!;
            expect(message.role).toBe(record.role);
            expect(message.content).toHaveLength(drawnPartCount(record));
            if (message.role === "system") expect((message.content[0] as { text: string }).text.trim()).not.toBe("");
          }
        },
      ),
      { numRuns: 100 },
    );
  });
});
