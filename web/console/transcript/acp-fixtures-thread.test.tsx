import { describe, expect, it } from "vitest";

import { ACP_FIXTURE_NAMES, replayAcpFixture } from "../../../testing/transcript/acp-fixture-replay.ts";
import { EMPTY_STATE, createThreadPipeline } from "./test-support/thread-pipeline.ts";
import { threadOf } from "./test-support/thread-runtime-probe.tsx";
import type { ThreadRecord } from "./thread-record.ts";

function drawnFixture(names: readonly string[]) {
  const state = replayAcpFixture(names);
  const records: ThreadRecord[] = [];
  const { messages, convertMessage } = createThreadPipeline()({
    history: [],
    live: state.transcript.messages,
    state: { ...EMPTY_STATE, permissions: state.permissions, decisions: state.decisions },
    turnActive: state.turn === "active",
    lastStopReason: state.lastStopReason,
  });
  const thread = threadOf({
    messages,
    convertMessage: (entry) => {
      const record = convertMessage(entry);
      records.push(record);
      return record;
    },
    isRunning: state.turn === "active",
  });
  return { thread, records };
}

function partTypes(record: ThreadRecord | undefined): string[] {
  const content = record && typeof record.content !== "string" ? record.content : [];
  return content.map((part) => (part.type === "tool-call" ? `tool-call:${part.toolCallId}` : part.type));
}

describe("the transcript model's ACP fixtures through the runtime", () => {
  const expected: Readonly<Record<string, string[]>> = {
    shell: ["tool-call:toolu_shell"],
    read: ["data-tool-group"],
    edit: ["tool-call:toolu_edit"],
    search: ["data-tool-group"],
    todo: ["data-plan"],
    subagent: ["tool-call:toolu_subagent"],
  };
  it.each(ACP_FIXTURE_NAMES)("draws the %s fixture", (name) => {
    const { thread, records } = drawnFixture([name]);
    expect(thread.map((message) => message.role)).toEqual(["assistant"]);
    expect(partTypes(records[0])).toEqual(expected[name]);
    expect(thread[0]?.content).toHaveLength(expected[name]!.length);
  });

  it("counts a subagent's calls on the call that started it", () => {
    const { records } = drawnFixture(["subagent"]);
    const [parent] = records[0]!.content as Extract<Exclude<ThreadRecord["content"], string>[number], { type: "tool-call" }>[];
    expect(parent!.providerMetadata?.["mirtolex"]).toMatchObject({ title: "Survey the tests", subagentCalls: 1 });
  });

  it("draws every fixture in one transcript", () => {
    const { thread } = drawnFixture(ACP_FIXTURE_NAMES);
    expect(thread.length).toBeGreaterThan(0);
    expect(thread.every((message) => message.role === "assistant")).toBe(true);
  });
});
