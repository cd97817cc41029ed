// The transcript model over ACP updates as a real adapter writes them.
import { describe, expect, it } from "vitest";

import { isReadOnlyCommand } from "../../web/console/transcript/read-only-command-classifier.ts";
import type { SessionState } from "../../web/console/transcript/session-state.ts";
import { subagentTraces, latestPlanEntries } from "../../web/console/transcript/subagent-traces.ts";
import { isShellKind, resultCaption, shellCommand } from "../../web/console/transcript/tool-captions.ts";
import { toolRow, type ToolRow } from "../../web/console/transcript/tool-row.ts";

import { replayAcpFixture } from "./acp-fixture-replay.ts";

const replay = (name: string): SessionState => replayAcpFixture([name]);

function rows(state: SessionState): ToolRow[] {
  return state.transcript.messages.flatMap((message) => message.blocks.flatMap((block) => (block.kind === "tool" ? [toolRow(block)] : [])));
}

describe("real ACP tool updates", () => {
  it("shows a shell call with its command and output, the description left out", () => {
    const [row] = rows(replay("shell"));
    expect(row).toMatchObject({ title: "npm test -- --run", toolKind: "execute", status: "completed", output: "PASS src/a.test.ts\nTests: 3 passed" });
    expect(isShellKind(row!)).toBe(true);
    expect(shellCommand(row!)).toBe("npm test -- --run");
    expect(isReadOnlyCommand(shellCommand(row!) ?? "")).toBe(false);
  });

  it("shows a file read", () => {
    const [row] = rows(replay("read"));
    expect(row).toMatchObject({ title: "Read src/a.ts", toolKind: "read", status: "completed", locationCount: 1 });
    expect(row!.output).toContain("export const a = 1;");
    expect(row!.output).not.toContain("```");
    expect(resultCaption(row!)).toBe("File contents");
  });

  it("keeps an edit's diff once the call completes", () => {
    const [row] = rows(replay("edit"));
    expect(row).toMatchObject({ toolKind: "edit", status: "completed" });
    expect(row!.diffs).toEqual([
      { path: "/workspace/runs/run_fixture/repo/src/a.ts", oldText: "export const a = 1;", newText: "export const a = 10;" },
    ]);
  });

  it("shows search results", () => {
    const [row] = rows(replay("search"));
    expect(row).toMatchObject({ toolKind: "search", status: "completed", output: "src/a.ts:3:// TODO tidy up" });
    expect(resultCaption(row!)).toBe("Search results");
  });

  it("turns a todo list into a plan", () => {
    const state = replay("todo");
    expect(latestPlanEntries(state.transcript.messages)).toEqual([
      { content: "Read the code", priority: "medium", status: "completed" },
      { content: "Fix the bug", priority: "medium", status: "in_progress" },
      { content: "Run the tests", priority: "medium", status: "pending" },
    ]);
  });

  it("groups a subagent's calls under the call that started it", () => {
    const state = replay("subagent");
    const [parent, child] = rows(state);
    expect(parent).toMatchObject({ toolCallId: "toolu_subagent", title: "Survey the tests", status: "completed", output: "There are 3 test files." });
    expect(child).toMatchObject({ toolCallId: "toolu_subagent_child", status: "completed" });
    const traces = subagentTraces(state.transcript.messages, { turnActive: false });
    expect(traces).toHaveLength(1);
    expect(traces[0]).toMatchObject({ provider: "claude", title: "Survey the tests", toolCallId: "toolu_subagent", status: "completed" });
    expect(traces[0]!.transcript.map((block) => (block.kind === "tool" ? block.toolCallId : block.kind))).toEqual(["toolu_subagent_child"]);
  });
});
