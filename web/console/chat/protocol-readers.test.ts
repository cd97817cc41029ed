import type * as acp from "@agentclientprotocol/sdk";
import { describe, expect, it } from "vitest";

import { activeTurnOf } from "./active-turn.ts";
import { contentText, messageAttachmentsOf, richContentOf, subagentOf, MAX_IMAGE_BASE64_LENGTH } from "./content-readers.ts";
import { permissionOptionsByKind, readPermissionOptions } from "./permission-options.ts";
import { planModeIdOf, workingModeIdOf } from "./plan-mode.ts";
import {
  EMPTY_TOOL_CALL_PAYLOAD,
  mergeToolCallPayload,
  rawToolContentText,
  todoListOf,
  toolCallPayloadOf,
  toolCallPayloadText,
} from "./tool-call-payload.ts";

const PNG = "iVBORw0KGgo=";

describe("contentText", () => {
  const link: acp.ContentBlock = { type: "resource_link", uri: "file:///a.ts", name: "a.ts" };
  it.each<[string, unknown, string]>([
    ["text", "plain", "plain"],
    ["text block", { type: "text", text: "hi" } satisfies acp.ContentBlock, "hi"],
    ["list with empties", [{ type: "text", text: "a" }, { type: "text", text: "" }, "b"], "a\n\nb"],
    ["resource link with name", link, "[a.ts](file:///a.ts)"],
    ["resource link without title", { type: "resource_link", uri: "file:///b" }, "file:///b"],
    ["embedded resource text", { type: "resource", resource: { uri: "file:///c", text: "body" } } satisfies acp.ContentBlock, "body"],
    ["embedded blob", { type: "resource", resource: { uri: "file:///d", blob: "AAAA", title: "D" } }, "[D](file:///d)"],
    ["image", { type: "image", data: PNG, mimeType: "image/png" }, ""],
    ["number", 3, ""],
  ])("%s", (_name, content, expected) => {
    expect(contentText(content)).toBe(expected);
  });
});

describe("richContentOf", () => {
  const atLimit = "A".repeat(MAX_IMAGE_BASE64_LENGTH);
  const pastLimit = "A".repeat(MAX_IMAGE_BASE64_LENGTH + 4);
  it.each<[string, unknown, unknown]>([
    ["png", { type: "image", data: PNG, mimeType: "image/png" }, { kind: "image", mimeType: "image/png", data: PNG }],
    ["image at the size limit", { type: "image", data: atLimit, mimeType: "image/webp" }, { kind: "image", mimeType: "image/webp", data: atLimit }],
    ["image past the size limit", { type: "image", data: pastLimit, mimeType: "image/webp" }, undefined],
    ["svg is not shown", { type: "image", data: PNG, mimeType: "image/svg+xml" }, undefined],
    ["data not base64", { type: "image", data: "ab$d", mimeType: "image/png" }, undefined],
    ["data of odd length", { type: "image", data: "abcde", mimeType: "image/png" }, undefined],
    [
      "resource link",
      { type: "resource_link", uri: "https://x.example/a", name: "a", size: 12, title: "" },
      { kind: "resource_link", uri: "https://x.example/a", name: "a", size: 12 },
    ],
    ["resource link with a long URI", { type: "resource_link", uri: `https://x.example/${"a".repeat(2_040)}`, name: "a" }, undefined],
    [
      "embedded image blob",
      { type: "resource", resource: { uri: "file:///i.png", blob: PNG, mimeType: "image/png" } },
      { kind: "image", mimeType: "image/png", data: PNG },
    ],
    [
      "embedded text",
      { type: "resource", resource: { uri: "file:///t", text: "small", mimeType: "text/plain" } },
      { kind: "resource", uri: "file:///t", mimeType: "text/plain", text: "small" },
    ],
    // Four-byte characters: 16,385 of them are 65,540 bytes, past the limit though far below it in length.
    ["embedded text past 65,536 bytes", { type: "resource", resource: { uri: "file:///t", text: "😀".repeat(16_385) } }, { kind: "resource", uri: "file:///t" }],
    ["text block", { type: "text", text: "x" }, undefined],
  ])("%s", (_name, block, expected) => {
    expect(richContentOf(block)).toEqual(expected);
  });

  it("keeps resource text of exactly 65,536 bytes", () => {
    const text = "😀".repeat(16_384);
    expect(richContentOf({ type: "resource", resource: { uri: "file:///t", text } })).toEqual({ kind: "resource", uri: "file:///t", text });
  });
});

describe("messageAttachmentsOf", () => {
  const good = { id: "att_1", name: "a.png", mimeType: "image/png", sizeBytes: 10, previewKind: "image", width: 4, height: 0 };
  it("keeps valid entries among the first ten and defaults the preview kind", () => {
    const list = [good, { ...good, id: "x_2" }, { ...good, id: "att_3", previewKind: "movie" }, ...Array.from({ length: 8 }, (_, i) => ({ ...good, id: `att_${i + 10}` }))];
    const read = messageAttachmentsOf({ mirtolex: { attachments: list } });
    expect(read?.map((entry) => entry.id)).toEqual(["att_1", "att_3", "att_10", "att_11", "att_12", "att_13", "att_14", "att_15", "att_16"]);
    expect(read?.[0]).toEqual({ id: "att_1", name: "a.png", mimeType: "image/png", sizeBytes: 10, previewKind: "image", width: 4 });
    expect(read?.[1]?.previewKind).toBe("file");
  });
  it.each([[undefined], [{ mirtolex: { attachments: [{ ...good, sizeBytes: -1 }] } }], [{ mirtolex: {} }]])("gives none for %j", (meta) => {
    expect(messageAttachmentsOf(meta)).toBeUndefined();
  });
});

describe("subagentOf", () => {
  it.each<[string, unknown, unknown]>([
    [
      "own record",
      { _meta: { mirtolex: { subagent: { provider: "claude", parentToolCallId: "t1", path: "", receiverThreadIds: ["a", "", 3] } } } },
      { provider: "claude", parentToolCallId: "t1", receiverThreadIds: ["a"] },
    ],
    ["own record of an unknown provider falls through", { _meta: { mirtolex: { subagent: { provider: "x" } } } }, undefined],
    [
      "codex subAgent",
      { _meta: { codex: { subAgent: { runId: "call-1", agentThreadId: "th", agentPath: "/w", status: "running" } } } },
      { provider: "codex", parentToolCallId: "call-1", threadId: "th", path: "/w", activity: "running" },
    ],
    ["codex subagent", { _meta: { codex: { subagent: { threadId: "t", path: "p", activity: "a" } } } }, { provider: "codex", threadId: "t", path: "p", activity: "a" }],
    [
      "codex provider subagents",
      { _meta: { codex: { providerSubagents: [{ thread_id: "t2", task: "fix", summary: "s", parentId: "t1" }] } } },
      { provider: "codex", threadId: "t2", path: "fix", activity: "s", senderThreadId: "t1" },
    ],
    [
      "codex collaboration",
      { _meta: { codex: { collaboration: { tool: "spawn", senderThreadId: "a", receiverThreadIds: ["b"] } } } },
      { provider: "codex", tool: "spawn", activity: "spawn", senderThreadId: "a", receiverThreadIds: ["b"] },
    ],
    ["claude by parent", { _meta: { claudeCode: { parent_tool_use_id: "toolu_1", subagentType: "explore" } } }, { provider: "claude", parentToolCallId: "toolu_1", activity: "explore" }],
    ["claude flag", { _meta: { claudeCode: { subagent: true } } }, { provider: "claude" }],
    ["claude without either", { _meta: { claudeCode: { toolName: "Bash" } } }, undefined],
    ["kiro", { status: "in_progress", _meta: { kiro: { toolName: "subagent" } } }, { provider: "kiro", activity: "in_progress" }],
    ["bare metadata", { claudeCode: { subagent: true } }, { provider: "claude" }],
    ["nothing", { _meta: {} }, undefined],
  ])("%s", (_name, frame, expected) => {
    expect(subagentOf(frame)).toEqual(expected);
  });
});

describe("toolCallPayloadOf", () => {
  it("reads an SDK tool call with a new-file diff, a terminal and locations", () => {
    const call: acp.ToolCall = {
      toolCallId: "call-1",
      title: "Write",
      rawInput: { path: "/w/a.ts" },
      content: [
        { type: "diff", path: "/w/a.ts", oldText: null, newText: "x\n" },
        { type: "terminal", terminalId: "term-1" },
        { type: "diff", path: "/w/b.ts", oldText: "-- a/b.ts\nold", newText: "++ b/b.ts\nnew" },
      ],
      locations: [{ path: "/w/a.ts", line: 3 }, { path: "/w/b.ts" }],
    };
    expect(toolCallPayloadOf(call)).toEqual({
      ...EMPTY_TOOL_CALL_PAYLOAD,
      input: { path: "/w/a.ts" },
      content: [
        { kind: "diff", path: "/w/a.ts", oldText: "", newText: "x\n", line: 3 },
        { kind: "diff", path: "/w/b.ts", oldText: "old", newText: "new" },
      ],
      locationCount: 2,
      toolKind: "execute",
    });
  });

  it("leaves diff lines out when locations do not pair with diffs, and keeps one-sided headers", () => {
    const payload = toolCallPayloadOf({
      content: [{ type: "diff", path: "a", old_text: "-- a/a\nx", new_text: "y" }],
      locations: [{ path: "a", line: 1 }, { path: "b", line: 2 }],
    });
    expect(payload.content).toEqual([{ kind: "diff", path: "a", oldText: "-- a/a\nx", newText: "y" }]);
  });

  it("keeps a rename's source path beside the diff, and drops one that names the same file", () => {
    const payload = toolCallPayloadOf({
      kind: "move",
      content: [
        { type: "diff", path: "src/new.ts", oldPath: "src/old.ts", oldText: "a\n", newText: "a\n" },
        { type: "diff", path: "b.ts", old_path: "b.ts", oldText: "x", newText: "y" },
      ],
    });
    expect(payload.content).toEqual([
      { kind: "diff", path: "src/new.ts", previousPath: "src/old.ts", oldText: "a\n", newText: "a\n" },
      { kind: "diff", path: "b.ts", oldText: "x", newText: "y" },
    ]);
  });

  it("reads content blocks: attachments once, images, texts; result images only without others", () => {
    const attachment = { id: "att_1", name: "s.png", mimeType: "image/png", previewKind: "image", sizeBytes: 100, status: "ready", width: 2 };
    const payload = toolCallPayloadOf({
      content: [
        { type: "content", content: { type: "attachment", attachment } },
        { type: "content", content: { type: "attachment", attachment } },
        { type: "content", content: { type: "attachment", attachment: { ...attachment, id: "att_2", sizeBytes: 10_485_761 } } },
        { type: "content", content: { type: "text", text: "done" } },
      ],
      rawOutput: { result: { content: [{ type: "image", data: PNG, mimeType: "image/png" }] } },
    });
    expect(payload.content).toEqual([
      { kind: "attachment", attachment: { id: "att_1", name: "s.png", mimeType: "image/png", previewKind: "image", sizeBytes: 100, status: "ready", width: 2 } },
      { kind: "text", text: "done" },
    ]);
    const onlyResult = toolCallPayloadOf({ rawOutput: { result: { content: [{ type: "image", data: PNG, mime_type: "image/gif" }] } } });
    expect(onlyResult.content).toEqual([{ kind: "image", mimeType: "image/gif", data: PNG }]);
  });

  it.each<[string, Record<string, unknown>, string, boolean]>([
    ["text output", { rawOutput: "ok" }, "ok", false],
    ["formatted output", { raw_output: { formatted_output: "f", result: "r" } }, "f", false],
    ["message", { rawOutput: { message: "m" } }, "m", false],
    ["items", { rawOutput: { items: ["a", { Text: "b" }, { text: "c" }, { Json: { content: [{ type: "text", text: "d" }, { type: "image" }] } }] } }, "a\nb\nc\nd", false],
    ["terminal delta", { _meta: { terminal_output_delta: { data: "more" } } }, "more", true],
    ["claude tool response", { _meta: { claudeCode: { toolResponse: { stdout: "out", stderr: "", file: { content: "file" } } } } }, "out\nfile", false],
    ["none", { rawOutput: { exitCode: 1 } }, "", false],
  ])("output from %s", (_name, raw, output, appendOutput) => {
    const payload = toolCallPayloadOf(raw);
    expect([payload.output, payload.appendOutput]).toEqual([output, appendOutput]);
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ["kind given", { kind: "edit" }, "edit", ""],
    ["terminal exit", { _meta: { terminalExit: { exitCode: 0 } } }, "execute", ""],
    ["error text", { error: "boom" }, "", "boom"],
    ["error object", { error: { message: "bad" } }, "", "bad"],
  ])("kind and error: %s", (_name, raw, toolKind, error) => {
    const payload = toolCallPayloadOf(raw);
    expect([payload.toolKind, payload.error]).toEqual([toolKind, error]);
  });

  it.each([[null], ["text"], [[1, 2]]])("gives the empty payload for %j", (raw) => {
    expect(toolCallPayloadOf(raw)).toBe(EMPTY_TOOL_CALL_PAYLOAD);
  });
});

describe("mergeToolCallPayload", () => {
  const first = toolCallPayloadOf({
    rawInput: { command: "ls" },
    locations: [],
    content: [{ type: "content", content: { type: "text", text: "a" } }],
    _meta: { claudeCode: { toolName: "Bash" }, other: 1 },
    kind: "execute",
    rawOutput: "one",
  });

  it("keeps what the update leaves out and merges metadata one level deep", () => {
    const update: acp.ToolCallUpdate = { toolCallId: "c", status: "completed", _meta: { claudeCode: { toolResponse: { stdout: "" } } } };
    const merged = mergeToolCallPayload(first, toolCallPayloadOf(update));
    expect(merged).toEqual({
      ...first,
      meta: { claudeCode: { toolName: "Bash", toolResponse: { stdout: "" } }, other: 1 },
    });
  });

  it("appends streamed output and replaces otherwise", () => {
    const streamed = mergeToolCallPayload(first, toolCallPayloadOf({ _meta: { terminalOutputDelta: { data: " two" } } }));
    expect([streamed.output, streamed.appendOutput, streamed.toolKind]).toEqual(["one two", true, "execute"]);
    const replaced = mergeToolCallPayload(streamed, toolCallPayloadOf({ rawOutput: "final", error: "x" }));
    expect([replaced.output, replaced.appendOutput, replaced.error, replaced.rawOutput]).toEqual(["final", false, "x", "final"]);
  });

  it("returns the previous object when the update brings nothing, and the next without a previous", () => {
    expect(mergeToolCallPayload(first, EMPTY_TOOL_CALL_PAYLOAD)).toBe(first);
    expect(mergeToolCallPayload(null, first)).toBe(first);
  });
});

describe("tool text", () => {
  it("drops the echoed description and unwraps a whole fenced block", () => {
    const payload = toolCallPayloadOf({
      rawInput: { description: " List files " },
      content: [
        { type: "content", content: { type: "text", text: "List files" } },
        { type: "content", content: { type: "text", text: "```sh\nls -la\n```  " } },
        { type: "content", content: { type: "text", text: "```\nnot closed" } },
      ],
    });
    expect(toolCallPayloadText(payload)).toBe("ls -la\n```\nnot closed");
    expect(rawToolContentText([{ type: "content", content: { type: "text", text: "````\na\n````" } }, { type: "diff" }])).toBe("a");
  });
});

describe("todoListOf", () => {
  const tasks = [{ task_description: "one", completed: true }, { description: "two" }, "skip"];
  it.each<[string, unknown, unknown]>([
    ["a list of candidates", [{ other: 1 }, { tasks }], [{ content: "one", priority: "", status: "completed" }, { content: "two", priority: "", status: "pending" }]],
    ["values of items", { items: [{ Json: { tasks: [{ text: "t" }] } }] }, [{ content: "t", priority: "", status: "pending" }]],
    ["the object itself", { tasks: [{ text: "self" }] }, [{ content: "self", priority: "", status: "pending" }]],
    ["nothing", { items: [] }, undefined],
  ])("%s", (_name, rawOutput, expected) => {
    expect(todoListOf(rawOutput)).toEqual(expected);
  });
});

describe("permission options and modes", () => {
  it("fills one slot per kind and keeps the rest in order", () => {
    const options = readPermissionOptions([
      { optionId: "a", name: "Allow", kind: "allow_once" },
      { option_id: "b", name: "Allow again", kind: "allow_once" },
      { optionId: "c", name: "Never", kind: "reject_always" },
      { optionId: "d", name: "Other", kind: "custom" },
      "junk",
    ]);
    expect(permissionOptionsByKind(options)).toEqual({
      allowOnce: { optionId: "a", name: "Allow", kind: "allow_once" },
      rejectAlways: { optionId: "c", name: "Never", kind: "reject_always" },
      other: [
        { optionId: "b", name: "Allow again", kind: "allow_once" },
        { optionId: "d", name: "Other", kind: "custom" },
      ],
    });
  });

  it.each<[string, string, string[], string, string]>([
    ["plan current", "plan", ["default", "plan"], "plan", "default"],
    ["planner suffix", "code", ["code", "architect-planner"], "architect-planner", "code"],
    ["no plan mode", "code", ["code"], "", "code"],
    ["only plan modes", "Plan", ["Plan"], "Plan", ""],
  ])("%s", (_name, current, ids, planId, workingId) => {
    const modes = { currentModeId: current, availableModes: ids.map((id) => ({ id, name: id })) };
    expect([planModeIdOf(modes), workingModeIdOf(modes)]).toEqual([planId, workingId]);
  });
});

describe("activeTurnOf", () => {
  it("reads the running turn with its messages, listed tool calls and plans", () => {
    const snapshot = {
      runtime: {
        activeTurn: {
          turn_id: "turn-1",
          truncated: true,
          toolCalls: [{ toolCallId: "call-1", kind: "read" }, { title: "no id" }],
          transcript: [
            { kind: "message", role: "assistant", text: "hi", messageId: "m1" },
            { kind: "message", role: "user", text: "not replayed" },
            { kind: "message", role: "thought", text: "" },
            { kind: "tool_call", toolCallId: "call-1" },
            { kind: "tool_call", toolCallId: "call-2" },
            { kind: "plan", entries: [{ content: "step", priority: "high", status: "pending" }] },
          ],
        },
      },
    };
    const call = { toolCallId: "call-1", kind: "read" };
    expect(activeTurnOf(snapshot)).toEqual({
      turnId: "turn-1",
      status: "running",
      truncated: true,
      transcript: [
        { kind: "message", role: "assistant", text: "hi", messageId: "m1" },
        { kind: "tool_call", call: { toolCallId: "call-1", title: "Tool call", kind: "read", status: "pending", raw: call, replayed: true } },
        { kind: "plan", entries: [{ content: "step", priority: "high", status: "pending" }] },
      ],
    });
  });

  it.each([[{}], [{ activeTurn: { status: "running" } }], [null]])("gives none without a turn id: %j", (snapshot) => {
    expect(activeTurnOf(snapshot)).toBeUndefined();
  });

  it("falls back to the top-level active turn and truncated only when exactly true", () => {
    expect(activeTurnOf({ activeTurn: { turnId: "t", status: "waiting", truncated: "yes" } })).toEqual({ turnId: "t", status: "waiting", transcript: [], truncated: false });
  });
});
