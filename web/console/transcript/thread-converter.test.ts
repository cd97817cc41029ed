import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "./transcript-message.ts";
import { EMPTY_TOOL_CALL_PAYLOAD } from "../chat/tool-call-payload.ts";
import { issueBlockText } from "./issue-block.ts";
import type { PermissionDecision as Decision, PermissionItem } from "./session-state.ts";
import { agentMessage, eventMessage, text, thought, tool, userMessage } from "./test-support/transcript-fixtures.ts";
import { createThreadConverter, type ConverterContext } from "./thread-converter.ts";
import type { ThreadRecordPart } from "./thread-record.ts";
import { toolApproval } from "./tool-approval.ts";
import { toolPartState, toolRowFromPart } from "./tool-part-readers.ts";

const idle: ConverterContext = {
  permissions: [],
  decisions: {},
  lastAssistantId: "",
  turnActive: false,
  lastStopReason: null,
};

function convert(message: TranscriptMessage, context: Partial<ConverterContext> = {}) {
  return createThreadConverter()(message, { ...idle, ...context });
}

function partsOf(message: TranscriptMessage, context: Partial<ConverterContext> = {}) {
  return convert(message, context).content as readonly ThreadRecordPart[];
}

function shape(parts: readonly ThreadRecordPart[]): string[] {
  return parts.map((part) => {
    if (part.type === "text") return `text:${part.text}`;
    if (part.type === "tool-call") return `tool:${part.toolCallId}`;
    if (part.type === "data-tool-group") {
      const data = (part as { data: { members: { toolCallId: string }[] } }).data;
      return `group:${data.members.map((member) => member.toolCallId).join(",")}`;
    }
    return part.type;
  });
}

const permission = (options: PermissionItem["options"], extra: Partial<PermissionItem> = {}): PermissionItem => ({
  key: "perm-1",
  requestId: 1,
  toolCallId: "call_1",
  title: "Run tests",
  options,
  forcePrompt: false,
  state: "pending",
  payload: EMPTY_TOOL_CALL_PAYLOAD,
  ...extra,
});

const ACP_OPTIONS = [
  { optionId: "yes", name: "Allow", kind: "allow_once" },
  { optionId: "custom", name: "Ask the admin", kind: "custom" },
  { optionId: "always", name: "Always allow", kind: "allow_always" },
  { optionId: "yes-again", name: "Allow (again)", kind: "allow_once" },
  { optionId: "no", name: "Reject", kind: "reject_once" },
  { optionId: "bare", name: "No kind", kind: "" },
];

describe("approvals", () => {
  it("offers the first option of each kind in the agent's order, then the others", () => {
    expect(toolApproval("call_1", [permission(ACP_OPTIONS)], {})).toEqual({
      id: "perm-1",
      options: [
        { id: "yes", kind: "allow-once", label: "Allow" },
        { id: "always", kind: "allow-always", label: "Always allow" },
        { id: "no", kind: "reject-once", label: "Reject" },
        { id: "custom", kind: "_mzx:custom", label: "Ask the admin" },
        { id: "yes-again", kind: "_mzx:allow_once", label: "Allow (again)" },
        { id: "bare", kind: "_mzx:bare", label: "No kind" },
      ],
    });
  });

  const decision = (kind: string | undefined, selected = true): Decision => ({
    key: "perm-1",
    outcome: selected ? { outcome: "selected", optionId: "opt" } : { outcome: "cancelled" },
    ...(kind === undefined ? {} : { kind }),
  });
  const row = (status: string, input: Record<string, string> | null = null) =>
    toolRowFromPart({
      type: "tool-call",
      toolCallId: "call_1",
      toolName: "execute",
      args: input ?? {},
      providerMetadata: { mirtolex: { title: "Run", status, toolKind: "execute" } },
    });

  const cases: ReadonlyArray<[string, PermissionItem[], Record<string, Decision>, string, string, unknown]> = [
    ["a pending permission", [permission(ACP_OPTIONS.slice(0, 1))], {}, "pending", "approval-requested", { options: [{ id: "yes", kind: "allow-once", label: "Allow" }] }],
    [
      "a failed permission item",
      [permission([], { state: "failed", error: "Could not send." })],
      {},
      "pending",
      "approval-requested",
      { options: [], reason: "Could not send." },
    ],
    ["allow once chosen", [], { call_1: decision("allow_once") }, "pending", "approval-responded", { optionId: "opt", approved: true }],
    ["allow always chosen, now running", [], { call_1: decision("allow_always") }, "in_progress", "input-available", { approved: true }],
    ["reject once chosen", [], { call_1: decision("reject_once") }, "pending", "approval-responded", { approved: false }],
    ["reject always chosen, tool failed", [], { call_1: decision("reject_always") }, "failed", "output-error", { approved: false }],
    ["a custom kind chosen", [], { call_1: decision("_mzx:custom") }, "", "approval-responded", { approved: false }],
    ["cancelled", [], { call_1: decision(undefined, false) }, "completed", "output-denied", { resolution: "cancelled" }],
    ["no approval, completed", [], {}, "completed", "output-available", undefined],
    ["no approval, running", [], {}, "running", "input-available", undefined],
    ["no approval, nothing yet", [], {}, "pending", "input-streaming", undefined],
  ];
  it.each(cases)("%s", (_name, permissions, decisions, status, state, approval) => {
    const given = toolApproval("call_1", permissions, decisions);
    if (approval === undefined) expect(given).toBeUndefined();
    else expect(given).toMatchObject({ id: "perm-1", ...(approval as object) });
    expect(toolPartState(row(status), given)).toBe(state);
  });

  it("reads an input as present", () => {
    expect(toolPartState(row("pending", { command: "ls" }), undefined)).toBe("input-available");
    expect(toolApproval("", [permission([], { toolCallId: "" })], {})).toBeUndefined();
  });
});

describe("message status", () => {
  const reply = agentMessage(["Done."], { id: "a-last" });
  const cases: ReadonlyArray<[string | null, boolean, unknown]> = [
    [null, true, { type: "running" }],
    ["end_turn", false, { type: "complete", reason: "stop" }],
    ["max_tokens", false, { type: "incomplete", reason: "length" }],
    ["refusal", false, { type: "incomplete", reason: "content-filter" }],
    ["cancelled", false, { type: "incomplete", reason: "cancelled" }],
    ["max_turn_requests", false, { type: "incomplete", reason: "other" }],
    ["error", false, { type: "incomplete", reason: "error" }],
    ["something_new", false, { type: "complete", reason: "unknown" }],
    [null, false, { type: "complete", reason: "unknown" }],
  ];
  it.each(cases)("stop reason %s, active %s", (lastStopReason, turnActive, status) => {
    const record = convert(reply, { lastAssistantId: "a-last", lastStopReason, turnActive });
    expect(record.status).toEqual(status);
    expect(record.metadata?.custom?.["stopReason"]).toBe(turnActive ? undefined : (lastStopReason ?? undefined));
  });

  it("gives a status to the last agent message only", () => {
    expect(convert(reply, { lastAssistantId: "other" }).status).toBeUndefined();
  });
});

describe("parts", () => {
  const read = (id: string) => tool(id, { toolKind: "read", input: { path: `src/${id}.ts` } });
  const cases: ReadonlyArray<[string, TranscriptMessage, string[]]> = [
    [
      "a quiet read between texts of different messages",
      agentMessage([text("Looking.", { messageId: "m1" }), read("r1"), text("Found it.", { messageId: "m2" })]),
      ["text:Looking.", "group:r1", "text:Found it."],
    ],
    ["two reads in a row form one group", agentMessage([read("r1"), read("r2")]), ["group:r1,r2"]],
    [
      "a non-quiet call closes the group",
      agentMessage([read("r1"), tool("e1", { toolKind: "edit" }), read("r2")]),
      ["group:r1", "tool:e1", "group:r2"],
    ],
    [
      "failed, diff and artifact calls stay apart",
      agentMessage([
        read("r1"),
        tool("f1", { toolKind: "read", status: "failed" }),
        tool("d1", { toolKind: "read", diffs: [{ path: "a", oldText: "", newText: "x" }] }),
        tool("p1", { toolKind: "search", output: "see mirtolex-page:artifact_0123456789abcdef" }),
      ]),
      ["group:r1", "tool:f1", "tool:d1", "tool:p1"],
    ],
    [
      "a child call is drawn under its parent only when it qualifies",
      agentMessage([
        tool("parent", { toolKind: "other", title: "Task" }),
        tool("child", { toolKind: "read", meta: { mirtolex: { subagent: { provider: "claude", parentToolCallId: "parent" } } } }),
      ]),
      ["tool:parent"],
    ],
    [
      "texts join across a left-out child, with a blank line between message ids",
      agentMessage([
        tool("parent", { toolKind: "other" }),
        text("One.", { messageId: "m1" }),
        tool("child", { meta: { mirtolex: { subagent: { provider: "claude", parentToolCallId: "parent" } } } }),
        text("Two.", { messageId: "m2" }),
      ]),
      ["tool:parent", "text:One.\n\nTwo."],
    ],
    [
      "an orphan child is left out",
      agentMessage([text("A"), tool("orphan", { meta: { mirtolex: { subagent: { provider: "codex", parentToolCallId: "gone" } } } }), text("B")]),
      ["text:AB"],
    ],
    ["thoughts and plans", agentMessage([thought("hmm"), { kind: "plan", entries: [] }]), ["reasoning", "data-plan"]],
  ];
  it.each(cases)("%s", (_name, message, expected) => {
    expect(shape(partsOf(message))).toEqual(expected);
  });

  it("draws a child with a pending approval right after its parent", () => {
    const message = agentMessage([
      tool("parent", { toolKind: "other", title: "Explore" }),
      text("between"),
      tool("child", { meta: { mirtolex: { subagent: { provider: "claude", parentToolCallId: "parent" } } } }),
    ]);
    const parts = partsOf(message, { permissions: [permission([], { toolCallId: "child" })] });
    expect(shape(parts)).toEqual(["tool:parent", "tool:child", "text:between"]);
    const [parent, child] = parts as Extract<ThreadRecordPart, { type: "tool-call" }>[];
    expect(toolRowFromPart(child!)).toMatchObject({ parentId: "parent", subagentOf: "Explore" });
    expect(parent!.providerMetadata?.["mirtolex"]).toMatchObject({ subagentCalls: 1 });
  });

  it("keeps an asynchronous launch running while its turn is", () => {
    const launch = tool("bg", {
      toolKind: "other",
      output: "Async agent launched successfully. id=1",
      startedAt: "2026-03-01T10:00:00.000Z",
      updatedAt: "2026-03-01T10:00:01.000Z",
    });
    const message = agentMessage([launch], { id: "last" });
    const [running] = partsOf(message, { lastAssistantId: "last", turnActive: true }) as Extract<ThreadRecordPart, { type: "tool-call" }>[];
    expect(running!.result).toBeUndefined();
    expect(toolRowFromPart(running!)).toMatchObject({ status: "in_progress", output: "" });
    const [done] = partsOf(message, { lastAssistantId: "last" }) as Extract<ThreadRecordPart, { type: "tool-call" }>[];
    expect(done!.result).toMatchObject({ status: "completed" });
    expect(done!.timing).toEqual({ startedAt: Date.parse("2026-03-01T10:00:00.000Z"), completedAt: Date.parse("2026-03-01T10:00:01.000Z") });
  });
});

describe("message records", () => {
  it("marks the platform's own prompts", () => {
    const delegation = userMessage(
      [
        "A task you delegated has finished.\n[mzx-orchestrate task=dtk_0123456789abcdef child=run_fedcba9876543210 status=done]\nTitle: Port the parser  ·  Agent: codex",
      ],
      { authorUserId: undefined },
    );
    expect(convert(delegation).metadata?.custom?.["delegation"]).toEqual({
      kind: "result",
      taskId: "dtk_0123456789abcdef",
      childRunId: "run_fedcba9876543210",
      title: "Port the parser",
    });
    const question = userMessage(
      ["A task you delegated is waiting for an answer.\n[mzx-orchestrate task=dtk_0123456789abcdef child=run_fedcba9876543210]"],
      { authorUserId: undefined },
    );
    expect(convert(question).metadata?.custom?.["delegation"]).toEqual({
      kind: "question",
      taskId: "dtk_0123456789abcdef",
      childRunId: "run_fedcba9876543210",
    });
    const malformed = userMessage(["A task you delegated has finished.\n[mzx-orchestrate task=dtk_0123 child=run_1]"], {
      authorUserId: undefined,
    });
    expect(convert(malformed).metadata?.custom?.["delegation"]).toBeUndefined();
  });

  it("gives a user message's attachments to the library and, whole, to the gallery's part", () => {
    const shot = { id: "att_1", name: "shot.png", mimeType: "image/png", sizeBytes: 2_048, width: 640, height: 480, status: "ready", previewKind: "image" } as const;
    const notes = { id: "att_2", name: "notes.pdf", mimeType: "application/pdf", sizeBytes: 1_536, status: "expired", previewKind: "pdf" } as const;
    const record = convert(userMessage(["see these"], { attachments: [shot, notes] }));
    expect(record.attachments?.map((attachment) => [attachment.id, attachment.type, attachment.contentType])).toEqual([
      ["att_1", "image", "image/png"],
      ["att_2", "file", "application/pdf"],
    ]);
    expect((record.content as readonly ThreadRecordPart[]).at(-1)).toEqual({ type: "data-attachments", data: { attachments: [shot, notes] } });
    expect(partsOf(userMessage(["no files"])).some((part) => part.type === "data-attachments")).toBe(false);
  });

  it("gives a system record exactly one non-blank text", () => {
    const joined = { ...eventMessage({ kind: "compacted" }), blocks: [text("a"), text("b")] };
    expect(convert(joined).content).toEqual([{ type: "text", text: "a\nb" }]);
    const labelOnly: TranscriptMessage = { ...eventMessage({ kind: "compacted" }), event: undefined, blocks: [{ kind: "other", label: "audio" }] };
    expect(convert(labelOnly).content).toEqual([{ type: "text", text: "audio" }]);
    expect(convert(labelOnly).metadata?.custom).toEqual({ tone: "info" });
  });

  it("reports the work of a turn", () => {
    const reply = agentMessage([tool("t", { updatedAt: "2026-03-01T10:00:05.000Z" })], { completedAt: "2026-03-01T10:00:03.000Z" });
    expect(convert(reply).metadata?.custom?.["turnWork"]).toEqual({ hadTools: true, elapsedMs: 5_000 });
    expect(convert(agentMessage(["x"], { createdAt: "never" })).metadata?.custom?.["turnWork"]).toEqual({
      hadTools: false,
      elapsedMs: null,
    });
  });
});

describe("issue blocks", () => {
  const cases: ReadonlyArray<[string, string, string]> = [
    [
      "identifier, title and description",
      '<issue identifier="ENG-12"><title>Fix &lt;Login&gt; &amp; &quot;signup&quot;</title><description>It&#39;s broken&nbsp;now</description></issue>\nPlease look.',
      'Issue ENG-12 · Fix <Login> & "signup"\n\nIt\'s brokennow\n\nPlease look.',
    ],
    ["no identifier, no description", "  <issue>\n<title>Crash</title>\n</issue>", "Issue · Crash"],
    ["an issue element then a title", '<issue identifier="A-1"></issue><title>T</title>', "Issue A-1 · T"],
    ["not at the start", 'See <issue identifier="A-1"><title>T</title></issue>', 'See <issue identifier="A-1"><title>T</title></issue>'],
    ["no title", '<issue identifier="A-1">body</issue>', '<issue identifier="A-1">body</issue>'],
  ];
  it.each(cases)("%s", (_name, input, output) => {
    expect(issueBlockText(input)).toBe(output);
  });

  it("is rewritten only as the lead of a user message", () => {
    const block = '<issue identifier="A-1"><title>T</title></issue>';
    expect(shape(partsOf(userMessage([block])))).toEqual(["text:Issue A-1 · T"]);
    expect(shape(partsOf(agentMessage([block])))).toEqual([`text:${block}`]);
  });
});
