import { create, type MessageInitShape } from "@bufbuild/protobuf";
import { describe, expect, it } from "vitest";

import { AttachmentPreviewKind, AttachmentStatus } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import {
  MessageSchema,
  StopReason,
  ToolCallStatus,
  ToolKind,
  type PlanEntryStatus,
} from "../gen/mirtolex/thread/v1/thread_pb.ts";
import {
  stripEnclosingFence,
  toStoredTranscript,
  toTranscriptMessage,
  toolOutputText,
} from "./stored-thread-messages.ts";

type MessageInit = MessageInitShape<typeof MessageSchema>;
type BlockInit = NonNullable<MessageInit["blocks"]>[number];

const bytes = (value: unknown) => new TextEncoder().encode(typeof value === "string" ? value : JSON.stringify(value));
const message = (init: MessageInit) =>
  create(MessageSchema, { id: "m1", author: 2, createdAt: "2026-12-15T10:00:00Z", ...init });
const blocksOf = (...blocks: BlockInit[]) => toTranscriptMessage(message({ blocks })).blocks;

const png = {
  id: "att_png",
  name: "shot.png",
  mimeType: "image/png",
  previewKind: AttachmentPreviewKind.IMAGE,
  status: AttachmentStatus.READY,
  sizeBytes: 10n,
};
const pdf = {
  id: "att_pdf",
  name: "spec.pdf",
  mimeType: "application/pdf",
  previewKind: AttachmentPreviewKind.PDF,
  status: AttachmentStatus.READY,
};

describe("tool output", () => {
  it.each([
    { name: "a JSON string", raw: "plain output", output: "plain output" },
    { name: "formatted_output first", raw: { result: "r", formatted_output: "  formatted  " }, output: "formatted" },
    {
      name: "a blank key is skipped",
      raw: { formattedOutput: "  ", result: "the result", message: "m" },
      output: "the result",
    },
    { name: "message last", raw: { message: "done" }, output: "done" },
    { name: "a non-text value is skipped", raw: { result: 3, message: "m" }, output: "m" },
    {
      name: "the texts of items",
      raw: {
        items: [
          "one",
          { Text: "two" },
          { text: "three" },
          { Json: { content: [{ text: "four" }, { type: "image" }, { text: "five" }] } },
          7,
          {},
        ],
      },
      output: "one two three four five",
    },
    { name: "an object without output", raw: { exitCode: 1 }, output: "" },
    { name: "a number", raw: 5, output: "" },
    { name: "a list", raw: ["a"], output: "" },
    { name: "no JSON", raw: "not json {", output: "" },
  ])("$name", ({ raw, output }) => {
    const json = typeof raw === "string" && raw.startsWith("not json") ? bytes(raw) : bytes(JSON.stringify(raw));
    expect(toolOutputText(json)).toBe(output);
  });

  it("reads nothing from no bytes", () => {
    expect(toolOutputText(new Uint8Array())).toBe("");
  });

  it.each([
    ["```\nls -la\n```", "ls -la"],
    ["````bash\nrun\n````", "run"],
    ["```ts\nconst a = 1;\nconst b = 2;\n```", "const a = 1;\nconst b = 2;"],
    ["```\nopen", "```\nopen"],
    ["```\n```", ""],
    ["text ```\ncode\n```", "text ```\ncode\n```"],
    ["```\na\n````", "```\na\n````"],
    ["no fence", "no fence"],
  ])("fence of %j", (text, stripped) => {
    expect(stripEnclosingFence(text)).toBe(stripped);
  });
});

describe("tool calls", () => {
  it("maps a tool call with what it carries, and only that", () => {
    const [block] = blocksOf({
      block: {
        case: "toolCall",
        value: {
          toolCallId: "call_1",
          title: "Edit two files",
          kind: ToolKind.EDIT,
          status: ToolCallStatus.COMPLETED,
          rawInputJson: bytes({ path: "a.ts" }),
          rawMetaJson: bytes(["not", "an", "object"]),
          locations: [
            { path: "a.ts", line: 3 },
            { path: "b.ts", line: 0 },
          ],
          content: [
            { block: { case: "diff", value: { path: "a.ts", oldText: "x", newText: "y" } } },
            { block: { case: "diff", value: { path: "b.ts", oldText: "", newText: "z" } } },
            { block: { case: "text", value: { text: "```\nedited\n```" } } },
            { block: { case: "text", value: { text: "second" } } },
          ],
        },
      },
    });
    expect(block).toEqual({
      kind: "tool",
      toolCallId: "call_1",
      title: "Edit two files",
      status: "completed",
      toolKind: "edit",
      input: { path: "a.ts" },
      output: "edited\nsecond",
      diffs: [
        { path: "a.ts", oldText: "x", newText: "y", line: 3 },
        { path: "b.ts", oldText: "", newText: "z" },
      ],
      locationCount: 2,
    });
  });

  it("gives diffs no line when the locations do not pair with them", () => {
    const [block] = blocksOf({
      block: {
        case: "toolCall",
        value: {
          toolCallId: "c",
          rawOutputJson: bytes(JSON.stringify("out")),
          locations: [{ path: "a.ts", line: 3 }],
          content: [
            { block: { case: "diff", value: { path: "a.ts" } } },
            { block: { case: "diff", value: { path: "b.ts" } } },
            { block: { case: "text", value: { text: "ignored: the raw output wins" } } },
          ],
        },
      },
    });
    expect(block).toMatchObject({ status: "", output: "out", diffs: [{ path: "a.ts" }, { path: "b.ts" }] });
    expect(block).not.toHaveProperty("diffs.0.line");
    expect(block).not.toHaveProperty("toolKind");
  });

  it("shows each previewable image once and leaves it out of the message's attachments", () => {
    const converted = toTranscriptMessage(
      message({
        attachments: [png, pdf],
        blocks: [
          {
            block: {
              case: "toolCall",
              value: {
                toolCallId: "c",
                content: [
                  { block: { case: "attachment", value: { id: "att_png" } } },
                  { block: { case: "attachment", value: { id: "att_png" } } },
                  { block: { case: "attachment", value: pdf } },
                  { block: { case: "image", value: { mimeType: "image/png", data: new Uint8Array([1, 2, 3]) } } },
                  { block: { case: "image", value: { mimeType: "image/svg+xml", data: new Uint8Array([1]) } } },
                  { block: { case: "image", value: { mimeType: "image/png", data: new Uint8Array() } } },
                ],
              },
            },
          },
        ],
      }),
    );
    expect(converted.blocks[0]).toMatchObject({
      images: [
        { attachment: { id: "att_png", name: "shot.png", sizeBytes: 10 } },
        { mimeType: "image/png", data: "AQID" },
      ],
    });
    expect(converted.attachments?.map((attachment) => attachment.id)).toEqual(["att_pdf"]);
  });

  it("maps a tool result", () => {
    expect(
      blocksOf({
        block: {
          case: "toolResult",
          value: {
            toolCallId: "c",
            status: ToolCallStatus.FAILED,
            outputJson: bytes({ result: "no" }),
            error: "exit 1",
          },
        },
      }),
    ).toEqual([
      { kind: "tool", toolCallId: "c", title: "Tool result", status: "failed", output: "no", error: "exit 1" },
    ]);
  });
});

describe("content blocks", () => {
  const contentCases: { name: string; block: BlockInit["block"]; expected: unknown }[] = [
    { name: "text", block: { case: "text", value: { text: "hello" } }, expected: { kind: "text", text: "hello" } },
    { name: "thought", block: { case: "thought", value: { text: "hmm" } }, expected: { kind: "thought", text: "hmm" } },
    {
      name: "plan",
      block: {
        case: "plan",
        value: {
          entries: [
            { content: "a", priority: 1, status: 3 },
            { content: "b", priority: 0, status: 9 as PlanEntryStatus },
          ],
        },
      },
      expected: {
        kind: "plan",
        entries: [
          { content: "a", priority: "high", status: "completed" },
          { content: "b", priority: "", status: "" },
        ],
      },
    },
    {
      name: "a valid inline image",
      block: { case: "image", value: { mimeType: "image/webp", data: new Uint8Array([255, 254]) } },
      expected: { kind: "image", image: { mimeType: "image/webp", data: "//4=" } },
    },
    {
      name: "an image of another type",
      block: { case: "image", value: { mimeType: "image/tiff", data: new Uint8Array([1]) } },
      expected: { kind: "other", label: "image" },
    },
    {
      name: "an image attachment",
      block: { case: "attachment", value: png },
      expected: { kind: "image", image: { attachment: expect.objectContaining({ id: "att_png" }) } },
    },
    {
      name: "a pdf attachment",
      block: { case: "attachment", value: pdf },
      expected: { kind: "other", label: "attachment" },
    },
    {
      name: "an image attachment of a type we cannot preview",
      block: { case: "attachment", value: { ...png, mimeType: "image/heic" } },
      expected: { kind: "other", label: "attachment" },
    },
    {
      name: "resource link",
      block: { case: "resourceLink", value: { uri: "file:///a", name: "a", title: "A", size: 12n } },
      expected: { kind: "resource_link", uri: "file:///a", name: "a", title: "A", size: 12 },
    },
    {
      name: "resource with text",
      block: {
        case: "resource",
        value: { uri: "file:///b", name: "b", mimeType: "text/plain", body: { case: "text", value: "body" } },
      },
      expected: { kind: "resource", uri: "file:///b", name: "b", mimeType: "text/plain", text: "body" },
    },
    {
      name: "resource with bytes",
      block: {
        case: "resource",
        value: { uri: "u", name: "n", description: "not shown", body: { case: "blob", value: new Uint8Array([1]) } },
      },
      expected: { kind: "resource", uri: "u", name: "n" },
    },
    {
      name: "audio",
      block: { case: "audio", value: { mimeType: "audio/wav" } },
      expected: { kind: "other", label: "audio" },
    },
    {
      name: "a diff on its own",
      block: { case: "diff", value: { path: "a" } },
      expected: { kind: "other", label: "content" },
    },
    { name: "nothing", block: { case: undefined }, expected: { kind: "other", label: "content" } },
  ];
  it.each(contentCases)("$name", ({ block, expected }) => {
    expect(blocksOf({ block })).toEqual([expected]);
  });

  it("accepts inline image data up to 13,981,016 base64 characters", () => {
    const largest = new Uint8Array((13_981_016 / 4) * 3);
    const [fits] = blocksOf({ block: { case: "image", value: { mimeType: "image/png", data: largest } } });
    expect(fits).toMatchObject({ kind: "image" });
    const [tooLarge] = blocksOf({
      block: { case: "image", value: { mimeType: "image/png", data: new Uint8Array(largest.length + 1) } },
    });
    expect(tooLarge).toEqual({ kind: "other", label: "image" });
  });
});

describe("messages and their notes", () => {
  const modeChanged = bytes({ mirtolex: { event: { kind: "mode_changed", modeId: " plan ", modeName: "" } } });

  it.each([
    [1, "user"],
    [2, "assistant"],
    [3, "system"],
    [4, "tool"],
    [0, "unknown"],
    [8, "unknown"],
  ])("author %i is %s", (author, word) => {
    expect(toTranscriptMessage(message({ author })).author).toBe(word);
  });

  it("reads the event of a system message from its first block", () => {
    const system = toTranscriptMessage(
      message({
        author: 3,
        authorUserId: "user_1",
        blocks: [{ metadataJson: modeChanged, block: { case: "text", value: { text: "Mode" } } }],
      }),
    );
    expect(system).toEqual({
      id: "m1",
      author: "system",
      blocks: [{ kind: "text", text: "Mode" }],
      createdAt: "2026-12-15T10:00:00Z",
      attachments: [],
      authorUserId: "user_1",
      event: { kind: "mode_changed", modeId: "plan" },
    });
    expect(toTranscriptMessage(message({ author: 2, blocks: [{ metadataJson: modeChanged }] }))).not.toHaveProperty(
      "event",
    );
  });

  it.each([
    {
      name: "a question answered",
      event: {
        kind: "question_answered",
        question: " Which? ",
        outcome: "answered",
        answer: " A ",
        options: ["A", 2, "B"],
      },
      parsed: { kind: "question_answered", question: "Which?", outcome: "answered", answer: "A", options: ["A", "B"] },
    },
    {
      name: "answered without an answer",
      event: { kind: "question_answered", question: "Q", outcome: "answered" },
      parsed: { kind: "question_answered", question: "Q", outcome: "cancelled" },
    },
    {
      name: "an expired question keeps no answer",
      event: { kind: "question_answered", question: "Q", outcome: "expired", answer: "late" },
      parsed: { kind: "question_answered", question: "Q", outcome: "expired" },
    },
    { name: "a question without text", event: { kind: "question_answered", question: " " }, parsed: undefined },
    { name: "a compaction", event: { kind: "compacted", extra: 1 }, parsed: { kind: "compacted" } },
    { name: "a mode change without id", event: { kind: "mode_changed", modeName: "Plan" }, parsed: undefined },
    { name: "an unknown kind", event: { kind: "restarted" }, parsed: undefined },
  ])("system event: $name", ({ event, parsed }) => {
    const converted = toTranscriptMessage(
      message({ author: 3, blocks: [{ metadataJson: bytes({ mirtolex: { event } }) }] }),
    );
    expect(converted.event).toEqual(parsed);
  });

  it("ignores metadata that is not JSON or not UTF-8", () => {
    for (const metadataJson of [
      bytes("{"),
      new Uint8Array([0xff, 0xfe]),
      bytes({ other: { event: { kind: "compacted" } } }),
    ]) {
      expect(toTranscriptMessage(message({ author: 3, blocks: [{ metadataJson }] }))).not.toHaveProperty("event");
    }
  });

  it.each([
    { stopReason: StopReason.END_TURN, partial: false, note: undefined },
    { stopReason: StopReason.UNSPECIFIED, partial: false, note: undefined },
    {
      stopReason: StopReason.MAX_TOKENS,
      partial: false,
      note: ["m1:stop", "The response stopped at the model's token limit.", "warning"],
    },
    {
      stopReason: StopReason.MAX_TURN_REQUESTS,
      partial: false,
      note: ["m1:stop", "The response stopped after reaching its request budget.", "warning"],
    },
    { stopReason: StopReason.REFUSAL, partial: false, note: ["m1:stop", "The agent declined this request.", "error"] },
    { stopReason: StopReason.CANCELLED, partial: false, note: ["m1:stop", "The turn was cancelled.", "warning"] },
    {
      stopReason: StopReason.CANCELLED,
      partial: true,
      note: [
        "m1:interrupted",
        "This turn didn't finish: the sandbox stopped while the agent was working. Everything above is what it did up to that point.",
        "warning",
      ],
    },
  ])("stop reason $stopReason, partial $partial", ({ stopReason, partial, note }) => {
    const transcript = toStoredTranscript([message({ stopReason, partial })]);
    expect(transcript[0]).toMatchObject({ id: "m1", ...(partial ? { partial: true } : {}) });
    if (!partial) expect(transcript[0]).not.toHaveProperty("partial");
    if (!note) {
      expect(transcript).toHaveLength(1);
      return;
    }
    const [id, text, tone] = note;
    expect(transcript[1]).toEqual({
      id,
      author: "system",
      blocks: [{ kind: "text", text }],
      createdAt: "2026-12-15T10:00:00Z",
      tone,
    });
  });
});
