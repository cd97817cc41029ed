import { describe, expect, it } from "vitest";

import type { DelegatedTaskRecord } from "../../api/models/page-records.ts";
import { delegatedTask as task, RUN_A, RUN_B, TASK_A, TASK_B } from "./test-support/delegated-task-fixture.ts";
import { agentMessage, text, tool, userMessage } from "../transcript/test-support/transcript-fixtures.ts";
import { createThreadConverter, type ConverterContext } from "../transcript/thread-converter.ts";
import type { ThreadRecordPart } from "../transcript/thread-record.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import {
  changesLines,
  displayStateLabel,
  groupElapsedMs,
  MISSING_TASK_POLL_LIMIT_MS,
  publicationHref,
  shouldPoll,
  statusChanges,
  statusLabel,
  summaryParts,
  summaryText,
  toneOf,
  type DelegatedTasksData,
  groupDelegatedTasks,
} from "./delegated-tasks.ts";

const marker = (task: string, run: string) => `mirtolex-delegated-task:${task}:${run}`;


const idle: ConverterContext = { permissions: [], decisions: {}, lastAssistantId: "", turnActive: false, lastStopReason: null };
const convert = (message: TranscriptMessage) =>
  createThreadConverter({ groupDelegatedTasks: groupDelegatedTasks })(message, idle);
const partsOf = (message: TranscriptMessage) => convert(message).content as readonly ThreadRecordPart[];
const shape = (parts: readonly ThreadRecordPart[]) =>
  parts.map((part) => (part.type === "tool-call" ? `tool:${part.toolCallId}` : part.type === "text" ? `text:${part.text}` : part.type));
const delegatedData = (parts: readonly ThreadRecordPart[]) =>
  (parts.find((part) => part.type === "data-delegated-tasks") as unknown as { data: DelegatedTasksData }).data;

describe("delegated-task markers", () => {
  it("gathers every delegating call into one part where the first one stood", () => {
    const message = agentMessage([
      text("Splitting the work."),
      tool("call_1", { title: "Delegate", output: `Started ${marker(TASK_A, RUN_A)} and again ${marker(TASK_A, RUN_A)}` }),
      tool("call_plain", { title: "Run tests", output: "ok" }),
      tool("call_2", { title: "Check", output: `${marker(TASK_A, RUN_A)}\n${marker(TASK_B, RUN_B)}` }),
      text("Waiting."),
    ]);
    const parts = partsOf(message);
    expect(shape(parts)).toEqual(["text:Splitting the work.", "data-delegated-tasks", "tool:call_plain", "text:Waiting."]);
    expect(delegatedData(parts)).toEqual({
      id: "delegated-call_1",
      tasks: [
        {
          taskId: TASK_A,
          childRunId: RUN_A,
          calls: [
            { toolCallId: "call_1", label: "Delegate", output: expect.stringContaining("Started") },
            { toolCallId: "call_2", label: "Check", output: expect.stringContaining(TASK_B) },
          ],
        },
        { taskId: TASK_B, childRunId: RUN_B, calls: [{ toolCallId: "call_2", label: "Check", output: expect.any(String) }] },
      ],
    });
  });

  it("labels a platform tool by its own title", () => {
    const message = agentMessage([tool("call_1", { title: "mcp__mzx-orchestrate__delegate_task", output: marker(TASK_A, RUN_A) })]);
    expect(delegatedData(partsOf(message)).tasks[0]!.calls[0]!.label).toBe("Delegate a task");
  });

  it.each([
    ["a short task id", `mirtolex-delegated-task:dtk_0123456789abcde:${RUN_A}`],
    ["a long task id", `mirtolex-delegated-task:${TASK_A}0:${RUN_A}`],
    ["a long run id", `mirtolex-delegated-task:${TASK_A}:${RUN_A}f`],
    ["upper-case hex", `mirtolex-delegated-task:dtk_0123456789ABCDEF:${RUN_A}`],
    ["another prefix", `mirtolex-delegated:${TASK_A}:${RUN_A}`],
  ])("ignores %s", (_name, output) => {
    expect(shape(partsOf(agentMessage([tool("call_1", { output })])))).toEqual(["tool:call_1"]);
  });
});

describe("delegation prompts", () => {
  const prompt = (lines: string[]) =>
    convert(userMessage([lines.join("\n")], { authorUserId: undefined })).metadata?.custom?.["delegation"] as { title?: string } | undefined;
  const line = `[mzx-orchestrate task=${TASK_A} child=${RUN_A} status=done]`;
  it.each([
    ["Title: Port the parser  ·  Agent: codex", "Port the parser"],
    ["Title: A · B  ·  Agent: claude  ·  Agent: x", "A · B"],
    ["Title: Keeps a dot · Agent: codex", "Keeps a dot · Agent: codex"],
    ["Title: Plain", "Plain"],
  ])("reads the title of %j", (titleLine, expected) => {
    expect(prompt(["A task you delegated has finished.", line, titleLine])?.title).toBe(expected);
  });

  it("has no title without a title line, and no delegation without the exact marker line", () => {
    expect(prompt(["A task you delegated has finished.", line])).toEqual({ kind: "result", taskId: TASK_A, childRunId: RUN_A });
    expect(prompt(["A task you delegated has finished.", `see ${line}`])).toBeUndefined();
  });
});

describe("status words", () => {
  const ask = (parentMayAnswer: boolean) => ({ requestId: "r", kind: "question", question: "?", parentMayAnswer });
  it.each<[string, Partial<DelegatedTaskRecord>, string, string]>([
    ["completed with a request", { status: "completed", pendingRequests: [ask(false)] }, "Done", "success"],
    ["failed", { status: "failed" }, "Failed", "destructive"],
    ["cancelled", { status: "cancelled" }, "Stopped", "muted"],
    ["parent may answer all", { status: "running", pendingRequests: [ask(true), ask(true)] }, "Question for the parent agent", "warning"],
    ["parent may answer some", { status: "waiting", pendingRequests: [ask(true), ask(false)] }, "Needs you", "warning"],
    ["waiting without requests", { status: "waiting" }, "Needs you", "warning"],
    ["queued", { status: "queued" }, "Working", "info"],
    ["running", { status: "running" }, "Working", "info"],
  ])("%s", (_name, fields, label, tone) => {
    const found = statusLabel(task(fields));
    expect([found, toneOf(found)]).toEqual([label, tone]);
  });

  it.each([
    [["ready", "completed", "winding-down"], "Done"],
    [["failed", "interrupted"], "Failed"],
    [["cancelled", "stopping"], "Stopped"],
    [["waiting", "limited"], "Needs you"],
    [["running", "booting", "something-new"], "Working"],
  ])("display states %j read %s", (states, label) => {
    expect(states.map(displayStateLabel)).toEqual(states.map(() => label));
  });
});

describe("polling", () => {
  const now = Date.parse("2026-03-01T10:10:00.000Z");
  const none = new Map<string, number>();
  it.each<[string, Parameters<typeof shouldPoll>[0], boolean]>([
    ["no data yet", { tasks: undefined, missingSince: none, now }, true],
    ["an unfinished task", { tasks: [task({ status: "completed" }), task({ status: "queued" })], missingSince: none, now }, true],
    ["all finished", { tasks: [task({ status: "completed" }), task({ status: "cancelled" })], missingSince: none, now }, false],
    ["an empty list", { tasks: [], missingSince: none, now }, false],
    ["a shown id missing for a moment", { tasks: [], missingSince: new Map([[TASK_B, now - 5_000]]), now }, true],
    ["a shown id missing past the limit", { tasks: [], missingSince: new Map([[TASK_B, now - MISSING_TASK_POLL_LIMIT_MS]]), now }, false],
    [
      "a missing id past the limit beside an unfinished task",
      { tasks: [task({ status: "running" })], missingSince: new Map([[TASK_B, now - MISSING_TASK_POLL_LIMIT_MS]]), now },
      true,
    ],
  ])("%s", (_name, input, expected) => {
    expect(shouldPoll(input)).toBe(expected);
  });
});

describe("group texts", () => {
  it("counts in a fixed order with tones, leaving out zeros", () => {
    const parts = summaryParts([
      task({ status: "cancelled" }),
      task({ status: "completed" }),
      task({ status: "running", pendingRequests: [{ requestId: "1", kind: "q", question: "?", parentMayAnswer: true }] }),
      task({ status: "running" }),
      task({ status: "failed" }),
      task({ status: "running", pendingRequests: [{ requestId: "2", kind: "q", question: "?", parentMayAnswer: true }] }),
    ]);
    expect(summaryText(parts)).toBe("1 working · 2 questions · 1 failed · 1 done · 1 stopped");
    expect(parts.map((part) => part.tone)).toEqual(["info", "warning", "destructive", "muted", "muted"]);
    expect(summaryText(summaryParts([task({ status: "waiting" })]))).toBe("1 needs you");
  });

  it("times a group from the first creation to the last completion, or to now while one runs", () => {
    const done = task({ status: "completed", createdAt: "2026-03-01T10:00:00Z", completedAt: "2026-03-01T10:02:00Z" });
    const later = task({ status: "failed", createdAt: "2026-03-01T10:01:00Z", completedAt: "2026-03-01T10:05:00Z" });
    const now = Date.parse("2026-03-01T10:09:00Z");
    expect(groupElapsedMs([done, later], now)).toBe(5 * 60_000);
    expect(groupElapsedMs([done, task({ status: "running", createdAt: "2026-03-01T10:01:00Z" })], now)).toBe(9 * 60_000);
    expect(groupElapsedMs([task({ createdAt: "not a date" })], now)).toBeUndefined();
  });
});

describe("details card texts", () => {
  const change = { repository: "workspace", branch: "b", baseCommit: "", headCommit: "", commits: 1, filesChanged: 1, insertions: 3, deletions: 0 };
  it.each<[string, Partial<DelegatedTaskRecord>, string[]]>([
    ["not captured with detail", { changesCapture: "not_captured", changesCaptureDetail: "no git" }, ["Changes not captured: no git"]],
    ["not captured", { changesCapture: "not_captured" }, ["Changes not captured"]],
    ["captured and empty", { changesCapture: "captured" }, ["No changes"]],
    [
      "per branch",
      { changesCapture: "captured", changes: [change, { ...change, repository: "acme/api", commits: 2, filesChanged: 4, insertions: 10, deletions: 7 }] },
      ["1 commit, +3 −0 in 1 file", "2 commits, +10 −7 in 4 files in acme/api"],
    ],
  ])("%s", (_name, fields, expected) => {
    expect(changesLines(task(fields))).toEqual(expected);
  });

  it.each([
    ["https://github.com/acme/api/pull/7", "https://github.com/acme/api/pull/7"],
    ["https://user:secret@github.com/acme/api/pull/7", undefined],
    ["https://user@github.com/acme/api/pull/7", undefined],
    ["http://github.com/acme/api/pull/7", undefined],
    ["javascript:alert(1)", undefined],
    ["not a url", undefined],
    ["", undefined],
  ])("links %j as %j", (url, expected) => {
    expect(publicationHref(url)).toBe(expected);
  });
});

describe("announcements", () => {
  it("speaks only for a known task whose label changed", () => {
    const first = statusChanges(new Map(), [task({ status: "running" })]);
    expect(first.said).toEqual([]);
    const same = statusChanges(first.labels, [task({ status: "queued" })]);
    expect(same.said).toEqual([]);
    const done = statusChanges(same.labels, [task({ status: "completed" }), task({ taskId: TASK_B, title: "", status: "failed" })]);
    expect(done.said).toEqual(["Delegated task Port the parser: Done."]);
    expect(statusChanges(done.labels, [task({ taskId: TASK_B, title: " ", status: "cancelled" })]).said).toEqual([
      "Delegated task Untitled task: Stopped.",
    ]);
  });
});
