// The message records the chat-thread library draws, typed after its own shapes.
import type { ThreadMessageLike } from "@assistant-ui/react";

export type ThreadRecord = ThreadMessageLike;
export type ThreadRecordPart = Exclude<ThreadRecord["content"], string>[number];
export type ThreadRecordStatus = NonNullable<ThreadRecord["status"]>;

type ToolCallRecordPart = Extract<ThreadRecordPart, { type: "tool-call" }>;
export type ToolApproval = NonNullable<ToolCallRecordPart["approval"]>;
export type ToolApprovalOption = NonNullable<ToolApproval["options"]>[number];
export type ToolCallTiming = NonNullable<ToolCallRecordPart["timing"]>;
