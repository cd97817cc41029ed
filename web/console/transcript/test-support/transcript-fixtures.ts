// Small builders of transcript messages for the reconciliation and conversion tests.
import type {
  SystemEvent,
  ToolBlock,
  TranscriptBlock,
  TranscriptMessage,
} from "../transcript-message.ts";

const CREATED_AT = "2026-03-01T10:00:00.000Z";

let counter = 0;
function nextId(prefix: string): string {
  counter += 1;
  return `${prefix}-${counter}`;
}

export function text(value: string, extra: { messageId?: string } = {}): TranscriptBlock {
  return { kind: "text", text: value, ...extra };
}

export function thought(value: string): TranscriptBlock {
  return { kind: "thought", text: value };
}

export function tool(toolCallId: string, extra: Partial<ToolBlock> = {}): ToolBlock {
  return { kind: "tool", toolCallId, title: `Tool ${toolCallId}`, status: "completed", ...extra };
}

export function plan(...contents: string[]): TranscriptBlock {
  return { kind: "plan", entries: contents.map((content) => ({ content, priority: "medium", status: "pending" })) };
}

type Extra = Partial<Omit<TranscriptMessage, "blocks">>;

function asBlocks(content: readonly (string | TranscriptBlock)[]): TranscriptBlock[] {
  return content.map((item) => (typeof item === "string" ? text(item) : item));
}

export function userMessage(content: string | readonly (string | TranscriptBlock)[], extra: Extra = {}): TranscriptMessage {
  return {
    id: nextId("user"),
    author: "user",
    blocks: asBlocks(typeof content === "string" ? [content] : content),
    createdAt: CREATED_AT,
    authorUserId: "user_1",
    ...extra,
  };
}

export function agentMessage(content: readonly (string | TranscriptBlock)[], extra: Extra = {}): TranscriptMessage {
  return { id: nextId("agent"), author: "assistant", blocks: asBlocks(content), createdAt: CREATED_AT, ...extra };
}

export function eventMessage(event: SystemEvent, extra: Extra = {}): TranscriptMessage {
  return {
    id: nextId("event"),
    author: "system",
    blocks: [text(event.kind)],
    createdAt: CREATED_AT,
    event,
    tone: "info",
    ...extra,
  };
}

export function noteMessage(value: string, extra: Extra = {}): TranscriptMessage {
  return { id: nextId("note"), author: "system", blocks: [text(value)], createdAt: CREATED_AT, tone: "warning", ...extra };
}

/** The same messages as the live transcript sends them again after a reload. */
export function replayed(messages: readonly TranscriptMessage[]): TranscriptMessage[] {
  return messages.map((message) => ({ ...message, id: nextId("live"), replayed: true }));
}

/** n turns of a prompt and a reply with a tool call, numbered from `from`. */
export function conversation(turns: number, from = 0): TranscriptMessage[] {
  return Array.from({ length: turns }, (_, index) => {
    const n = from + index;
    return [
      userMessage(`prompt ${n}`),
      agentMessage([`Looking at step ${n}.`, tool(`call_${n}`), `Done with step ${n}.`]),
    ];
  }).flat();
}
