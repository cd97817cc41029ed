// The session view's derivations that fold from the first changed message must equal their full
// passes over every transcript of a session, and answer the same objects when a flush only adds
// reply text.
import { describe, expect, it } from "vitest";

import { createPlanScanner, planProgress, type PlanProgressModel } from "../rows/plan-model.ts";
import { createPrefixFold } from "../transcript/prefix-map.ts";
import { createSubagentTraces, subagentTraces } from "../transcript/subagent-traces.ts";
import type { PlanEntryRecord, ToolBlock, TranscriptBlock, TranscriptMessage } from "../transcript/transcript-message.ts";

const text = (value: string): TranscriptBlock => ({ kind: "text", text: value });
const plan = (...steps: string[]): TranscriptBlock => ({
  kind: "plan",
  entries: steps.map((step): PlanEntryRecord => {
    const [content, mark] = step.split(":") as [string, string | undefined];
    return { content, priority: "medium", status: mark === "x" ? "completed" : mark === ">" ? "in_progress" : "pending" };
  }),
});
const subagent = (toolCallId: string, thread: string, parent: string, status = "completed"): ToolBlock => ({
  kind: "tool",
  toolCallId,
  title: `Tool ${toolCallId}`,
  status,
  meta: { mirtolex: { subagent: { provider: "codex", threadId: thread, parentToolCallId: parent, path: `Explorer ${thread}` } } },
  startedAt: "2026-01-01T00:00:01Z",
  updatedAt: "2026-01-01T00:00:02Z",
});
const tool = (toolCallId: string, status = "completed"): ToolBlock => ({ kind: "tool", toolCallId, title: `Tool ${toolCallId}`, status });
const message = (id: string, author: TranscriptMessage["author"], blocks: TranscriptBlock[], extra: Partial<TranscriptMessage> = {}): TranscriptMessage => ({
  id,
  author,
  blocks,
  createdAt: "2026-01-01T00:00:00Z",
  ...extra,
});

const history: TranscriptMessage[] = [
  message("u1", "user", [text("plan it")]),
  message("a1", "assistant", [plan("a:>", "b"), tool("spawn"), subagent("c1", "th1", "spawn")]),
  message("u2", "user", [text("go on")], { authorUserId: "me" }),
  message("a2", "assistant", [text("done a"), plan("a:x", "b:>")]),
];

/** One session as the view sees it, flush after flush, each list sharing what did not change. */
function session(): TranscriptMessage[][] {
  const lists: TranscriptMessage[][] = [history];
  let live = message("live-0", "assistant", [text("k0 ")]);
  const push = (list: TranscriptMessage[]) => lists.push(list);
  for (let chunk = 1; chunk <= 3; chunk += 1) {
    live = { ...live, blocks: [text(`${(live.blocks[0] as { text: string }).text}k${chunk} `)] };
    push([...history, live]);
  }
  // Tool calls and a plan arrive in the open reply; the text block keeps its object.
  const reply = live.blocks[0]!;
  live = { ...live, blocks: [reply, subagent("c2", "th1", "spawn", "in_progress"), tool("t9", "in_progress")] };
  push([...history, live]);
  live = { ...live, blocks: [reply, subagent("c2", "th1", "spawn", "completed"), tool("t9"), plan("a:x", "b:x")] };
  push([...history, live]);
  // A teammate writes; then the reply is replaced, as a resync does; then history is cut short.
  push([...history, live, message("u3", "user", [text("me too")], { authorUserId: "teammate" })]);
  push([...history, message("live-1", "assistant", [text("again"), subagent("c3", "th2", "spawn2")])]);
  push(history.slice(0, 2));
  push([]);
  push(history);
  return lists;
}

describe("derivations folded from the first changed message", () => {
  it("plan progress equals the full scan on every flush of a session", () => {
    const scanner = createPlanScanner();
    let incremental: PlanProgressModel | null = null;
    let full: PlanProgressModel | null = null;
    session().forEach((messages, index) => {
      const facts = { turnActive: index % 2 === 0, runFailed: index === 5, now: index * 1_000 };
      incremental = planProgress(messages, facts, incremental, scanner);
      full = planProgress(messages, facts, full);
      expect(incremental).toEqual(full);
    });
  });

  it("subagent traces equal the full pass on every flush of a session", () => {
    const traces = createSubagentTraces();
    session().forEach((messages, index) => {
      const context = { turnActive: index % 3 !== 0, lastAssistantId: messages.at(-1)?.id ?? "" };
      expect(traces(messages, context)).toEqual(subagentTraces(messages, context));
    });
  });

  it("a flush that only adds reply text gives the same plan snapshots and trace list", () => {
    const [first, second] = [session()[1]!, session()[2]!];
    const scanner = createPlanScanner();
    expect(scanner(second).snapshots).toBe(scanner(first).snapshots);
    const traces = createSubagentTraces();
    const context = { turnActive: true };
    expect(traces(second, context)).toBe(traces(first, context));
  });

  it("a fold reads again only from the first changed item", () => {
    const read: string[] = [];
    const fold = createPrefixFold(0, (sum: number, item: { id: string; n: number }) => {
      read.push(item.id);
      return sum + item.n;
    });
    const [a, b, c] = [{ id: "a", n: 1 }, { id: "b", n: 2 }, { id: "c", n: 3 }];
    expect(fold([a, b, c])).toBe(6);
    expect(fold([a, b, { ...c, n: 4 }])).toBe(7);
    expect(fold([a])).toBe(1);
    expect(fold([a])).toBe(1);
    expect(fold([a, c])).toBe(4);
    expect(fold([])).toBe(0);
    expect(read).toEqual(["a", "b", "c", "c", "c"]);
  });
});
