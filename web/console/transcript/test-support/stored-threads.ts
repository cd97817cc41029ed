// Stored threads as the API facade reads them: protobuf messages through its own mapping.
import { create, type MessageInitShape } from "@bufbuild/protobuf";

import { AttachmentPreviewKind, AttachmentStatus } from "../../../api/gen/mirtolex/attachment/v1/attachment_pb.ts";
import {
  MessageAuthor,
  MessageSchema,
  StopReason,
  ToolCallStatus,
  ToolKind,
} from "../../../api/gen/mirtolex/thread/v1/thread_pb.ts";
import { toStoredTranscript } from "../../../api/models/stored-thread-messages.ts";
import type { TranscriptMessage } from "../transcript-message.ts";

type MessageInit = MessageInitShape<typeof MessageSchema>;

const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
const eventMetadata = (event: unknown) => bytes({ mirtolex: { event } });

let clock = Date.parse("2026-03-01T09:00:00Z");
function message(init: MessageInit) {
  clock += 1_000;
  return create(MessageSchema, { createdAt: new Date(clock).toISOString(), ...init });
}

const textBlock = (text: string) => ({ block: { case: "text" as const, value: { text } } });

/** A thread with a stop note, an interrupted turn, stored system events and tool results in user messages. */
export function storedThread(): TranscriptMessage[] {
  return toStoredTranscript([
    message({
      id: "m1",
      author: MessageAuthor.USER,
      authorUserId: "user_1",
      blocks: [textBlock("fix the bug"), { block: { case: "attachment", value: { id: "att_1", name: "log.txt", mimeType: "text/plain" } } }],
      attachments: [
        { id: "att_1", name: "log.txt", mimeType: "text/plain", previewKind: AttachmentPreviewKind.TEXT, status: AttachmentStatus.READY },
      ],
    }),
    message({
      id: "m2",
      author: MessageAuthor.AGENT,
      blocks: [
        { block: { case: "thought", value: { text: "Where is it?" } } },
        textBlock("Let me look."),
        {
          block: {
            case: "toolCall",
            value: {
              toolCallId: "call_read",
              title: "Read parser.ts",
              kind: ToolKind.READ,
              status: ToolCallStatus.COMPLETED,
              rawInputJson: bytes({ path: "src/parser.ts" }),
              rawOutputJson: bytes("export function parse() {}"),
            },
          },
        },
        {
          block: {
            case: "toolCall",
            value: {
              toolCallId: "call_edit",
              title: "Edit parser.ts",
              kind: ToolKind.EDIT,
              status: ToolCallStatus.COMPLETED,
              content: [{ block: { case: "diff", value: { path: "src/parser.ts", oldText: "a", newText: "b" } } }],
            },
          },
        },
        { block: { case: "plan", value: { entries: [{ content: "Fix the parser" }] } } },
      ],
    }),
    message({
      id: "m3",
      author: MessageAuthor.USER,
      blocks: [
        {
          block: {
            case: "toolResult",
            value: { toolCallId: "call_edit", status: ToolCallStatus.COMPLETED, outputJson: bytes("ok") },
          },
        },
      ],
    }),
    message({ id: "m4", author: MessageAuthor.AGENT, blocks: [textBlock("Fixed.")], stopReason: StopReason.CANCELLED }),
    message({
      id: "m5",
      author: MessageAuthor.SYSTEM,
      blocks: [{ block: { case: "text", value: { text: "" } }, metadataJson: eventMetadata({ kind: "compacted" }) }],
    }),
    message({
      id: "m6",
      author: MessageAuthor.SYSTEM,
      blocks: [
        {
          block: { case: "text", value: { text: "" } },
          metadataJson: eventMetadata({ kind: "question_answered", question: "Which branch?", outcome: "answered", answer: "main" }),
        },
      ],
    }),
    message({
      id: "m7",
      author: MessageAuthor.USER,
      authorUserId: "user_1",
      blocks: [textBlock("now the tests"), { block: { case: "thought", value: { text: "stray thought" } } }],
    }),
    message({ id: "m8", author: MessageAuthor.AGENT, blocks: [textBlock("Running them")], partial: true }),
    message({ id: "m9", author: MessageAuthor.TOOL, blocks: [{ block: { case: "audio", value: {} } }] }),
  ]);
}
