import { describe, expect, it } from "vitest";

import { LayeredMap } from "./layered-map.ts";
import { subagentActivity, subagentMessages, subagentTraces } from "./subagent-traces.ts";
import { toolRow } from "./tool-row.ts";
import type { ToolBlock, TranscriptMessage } from "./transcript-message.ts";

describe("LayeredMap", () => {
  it("reads the newest write, counts keys once and leaves older maps as they were", () => {
    let map = LayeredMap.empty<string, number>();
    const versions: LayeredMap<string, number>[] = [];
    for (let round = 0; round < 50; round += 1) {
      map = map.with(new Map([[`k${round % 20}`, round]]));
      versions.push(map);
    }
    expect(map.size).toBe(20);
    expect(map.get("k0")).toBe(40);
    expect(map.get("k19")).toBe(39);
    expect(map.has("k20")).toBe(false);
    expect(new Map(map).size).toBe(20);
    expect(versions[0]?.get("k0")).toBe(0);
    expect(versions[0]?.size).toBe(1);
    expect(versions[20]?.get("k0")).toBe(20);
    expect(map.with(new Map())).toBe(map);
  });
});

function block(toolCallId: string, meta: Record<string, unknown>, extra: Partial<ToolBlock> = {}): ToolBlock {
  return { kind: "tool", toolCallId, title: `Tool ${toolCallId}`, status: "completed", meta, ...extra };
}

describe("subagents", () => {
  it("reads a subagent's messages, with the shell command of its tool entries", () => {
    const row = toolRow(
      block("task", {
        mirtolex: {
          messages: [
            { role: "assistant", text: "Looking", at: "2026-01-01T00:00:01Z" },
            { role: "thought", text: "  " },
            { role: "system", text: "ignored" },
            {
              role: "tool",
              text: "completed: Run tests",
              toolPayload: { kind: "execute", title: "npm test", rawInput: { command: "npm test", description: " Tests " }, rawOutput: "ok", status: "failed" },
            },
          ],
        },
      }),
    );
    expect(subagentMessages(row)).toEqual([
      { role: "assistant", text: "Looking", at: "2026-01-01T00:00:01Z" },
      {
        role: "tool",
        text: "completed: Run tests",
        toolPayload: { kind: "execute", title: "npm test", rawInput: { command: "npm test", description: " Tests " }, rawOutput: "ok", status: "failed" },
        shell: { command: "npm test", description: "Tests", output: "ok", failed: true },
      },
    ]);
  });

  it.each([
    [{ mirtolex: { subagent: { provider: "codex", parentToolCallId: "t1", path: "  explore   tests " } } }, "explore tests"],
    [{ mirtolex: { subagent: { provider: "codex", parentToolCallId: "t1", activity: "running" } } }, ""],
    [{ mirtolex: { subagent: { provider: "codex", parentToolCallId: "t1", activity: "Reading files" } } }, "Reading files"],
    [{ mirtolex: { subagent: { provider: "codex", parentToolCallId: "other", path: "x" } } }, ""],
  ])("subagentActivity %#", (meta, activity) => {
    expect(subagentActivity(toolRow(block("t1", meta)))).toBe(activity);
  });

  it("gathers a thread's calls into one trace under the call that started it", () => {
    const codex = (threadId: string, parent: string) => ({ mirtolex: { subagent: { provider: "codex", threadId, parentToolCallId: parent, path: "Explorer" } } });
    const messages: TranscriptMessage[] = [
      {
        id: "m1",
        author: "assistant",
        createdAt: "",
        blocks: [
          block("spawn", {}, { startedAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:09Z" }),
          block("c1", codex("th1", "spawn"), { startedAt: "2026-01-01T00:00:02Z", updatedAt: "2026-01-01T00:00:03Z" }),
          block("c2", codex("th1", "spawn"), { startedAt: "2026-01-01T00:00:01Z", updatedAt: "2026-01-01T00:00:05Z" }),
        ],
      },
    ];
    const [trace, ...rest] = subagentTraces(messages, { turnActive: false });
    expect(rest).toEqual([]);
    expect(trace).toMatchObject({ id: "th1", provider: "codex", title: "Explorer", toolCallId: "spawn", updatedAt: "2026-01-01T00:00:09Z" });
    expect(trace?.transcript.map((entry) => (entry.kind === "tool" ? entry.toolCallId : entry.kind))).toEqual(["c2", "c1"]);
  });
});
