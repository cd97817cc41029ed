import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { EMPTY_ATTENTION, createThreadPipeline, type ThreadPipelineInput } from "../transcript/thread-pipeline.ts";
import { mountThread } from "../transcript/test-support/thread-runtime-probe.tsx";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { createRuntimeWindow } from "./runtime-window.ts";
import { firstAttentionKey, recordsOf, useSessionRows, type SessionRows } from "./use-session-rows.ts";
import { isAttentionEntry, type ThreadEntry } from "../transcript/attention-entries.ts";

afterEach(cleanup);

const message = (index: number, text = `message ${index}`): TranscriptMessage => ({
  id: `m${index}`,
  author: index % 2 === 0 ? "user" : "assistant",
  blocks: [{ kind: "text", text }],
  createdAt: new Date(Date.UTC(2026, 2, 4, 10, 0, index)).toISOString(),
});
const history = Array.from({ length: 200 }, (_, index) => message(index));
const input = (live: TranscriptMessage[], turnActive = true): ThreadPipelineInput => ({
  history,
  live,
  state: EMPTY_ATTENTION,
  turnActive,
  lastStopReason: null,
  harness: "claude-code",
});

describe("rows bound to the session's thread", () => {
  it("keep the same records while the thread's messages are unchanged, and a new one only for what changed", () => {
    const pipeline = createThreadPipeline();
    const live = [message(200, "next prompt"), message(201, "stream")];
    const first = recordsOf(pipeline(input(live)), []);
    expect(first).toHaveLength(202);
    expect(recordsOf(pipeline(input([...live])), first)).toBe(first);
    const grown = recordsOf(pipeline(input([live[0]!, message(201, "streaming on")])), first);
    expect(grown).not.toBe(first);
    expect(grown.filter((record, index) => record !== first[index]).map((record) => record.id)).toEqual(["m201"]);
  });

  it("feed the library's runtime only the mounted rows and the live turn", () => {
    const pipeline = createThreadPipeline();
    const window = createRuntimeWindow<ThreadEntry>({
      idOf: (entry) => (isAttentionEntry(entry) ? "" : entry.id),
      isUser: (entry) => !isAttentionEntry(entry) && entry.author === "user",
    });
    const thread = pipeline(input([message(200, "next prompt"), message(201, "stream")]));
    const rendered = new Set(["m150", "m151", "m152"]);
    const fed = window(thread.entries, rendered);
    expect(fed.map((entry) => (entry as TranscriptMessage).id)).toEqual(["m150", "m151", "m152", "m200", "m201"]);
    expect(window(thread.entries, new Set(rendered))).toBe(fed);
    const mounted = mountThread({ messages: fed, convertMessage: thread.convertMessage, isRunning: true });
    expect(mounted.messages().map((entry) => entry.id)).toEqual(["m150", "m151", "m152", "m200", "m201"]);
    const streamed = pipeline(input([message(200, "next prompt"), message(201, "stream on")]));
    act(() => mounted.update({ messages: window(streamed.entries, rendered), convertMessage: streamed.convertMessage, isRunning: true }));
    expect(mounted.messages().at(-1)?.content).toEqual([{ type: "text", text: "stream on" }]);
    mounted.unmount();
  });

  it("keep the row plan and stay quiet across re-renders that pass no options", () => {
    let rows: SessionRows | undefined;
    function Host({ round }: { round: number }) {
      rows = useSessionRows();
      return <span>{round}</span>;
    }
    const view = render(<Host round={0} />);
    const pipeline = createThreadPipeline();
    act(() => rows!.source.update({ records: recordsOf(pipeline(input([message(200, "next prompt")])), []), turnActive: true }));
    const plan = rows!.store.plan();
    let woken = 0;
    const unsubscribe = rows!.store.subscribe(() => (woken += 1));
    for (const round of [1, 2, 3]) view.rerender(<Host round={round} />);
    unsubscribe();
    expect(woken).toBe(0);
    expect(rows!.store.plan()).toBe(plan);
  });

  it("take the first pending attention key, permissions first", () => {
    const item = (key: string, state = "pending") => ({ key, state }) as never;
    expect(firstAttentionKey(EMPTY_ATTENTION)).toBe("");
    expect(firstAttentionKey({ ...EMPTY_ATTENTION, askUsers: [item("q1")], planReviews: [item("p0", "sending"), item("p1")] })).toBe("p1");
    expect(firstAttentionKey({ ...EMPTY_ATTENTION, askUsers: [item("q1")], permissions: [item("perm")] })).toBe("perm");
  });
});
