// ACP updates as a real adapter writes them (fixtures/acp-updates.json, made by
// fixtures/generate-acp-updates.mjs from Claude tool_use and tool_result blocks), turned into
// chat events the way the chat client reports "session/update", then folded by the reducer.
import { readFileSync } from "node:fs";

import { describe, expect, it } from "vitest";

import { planEntriesOf, subagentOf } from "../../web/console/chat/index.ts";
import type { JsonObject } from "../../web/console/chat/json-values.ts";
import { isReadOnlyCommand } from "../../web/console/transcript/read-only-command-classifier.ts";
import { INITIAL_SESSION_STATE, type ChatEvent, type SessionState } from "../../web/console/transcript/session-state.ts";
import { subagentTraces, latestPlanEntries } from "../../web/console/transcript/subagent-traces.ts";
import { isShellKind, resultCaption, shellCommand } from "../../web/console/transcript/tool-captions.ts";
import { toolRow, type ToolRow } from "../../web/console/transcript/tool-row.ts";
import { reduceEvents } from "../../web/console/transcript/transcript-reducer.ts";

const NOW = "2026-12-16T04:00:00.000Z";
const fixtures = JSON.parse(readFileSync(new URL("./fixtures/acp-updates.json", import.meta.url), "utf8")) as Record<
  string,
  { update: JsonObject }[]
>;

function text(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** The chat event of one "session/update", as the chat client reports it. */
function eventOf(update: JsonObject): ChatEvent | undefined {
  const toolCallId = text(update.toolCallId) ?? "";
  const subagent = subagentOf(update);
  switch (update.sessionUpdate) {
    case "tool_call":
      return {
        kind: "tool_call",
        call: {
          toolCallId,
          title: text(update.title) ?? "Tool call",
          ...(text(update.kind) ? { kind: update.kind as string } : {}),
          status: text(update.status) ?? "pending",
          raw: update,
          ...(subagent ? { subagent } : {}),
        },
      };
    case "tool_call_update":
      return {
        kind: "tool_call_update",
        update: {
          toolCallId,
          status: text(update.status) ?? "",
          ...(text(update.title) ? { title: update.title as string } : {}),
          raw: update,
          ...(subagent ? { subagent } : {}),
        },
      };
    case "plan":
      return {
        kind: "plan",
        plan: {
          entries: planEntriesOf(update.entries),
          source: "native",
        },
      };
    default:
      return undefined;
  }
}

function replay(name: string): SessionState {
  const events = (fixtures[name] ?? []).flatMap(({ update }) => {
    const event = eventOf(update);
    return event ? [event] : [];
  });
  expect(events.length).toBeGreaterThan(0);
  return reduceEvents(INITIAL_SESSION_STATE, events, NOW);
}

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
