// The chat-thread library draws no tool calls or thoughts inside a user message, so a user
// message that carries them (a stored thread keeps tool results there) is drawn as two: the
// prompt, and "<id>:tools" with its tool and thought blocks.
import type { TranscriptBlock, TranscriptMessage } from "./transcript-message.ts";

type Messages = readonly TranscriptMessage[];

const splits = new WeakMap<TranscriptMessage, readonly TranscriptMessage[]>();
const toolHalves = new WeakSet<TranscriptMessage>();

export function isAgentOnlyBlock(block: TranscriptBlock): boolean {
  return block.kind === "tool" || block.kind === "thought";
}

/** The second half of a split user message, drawn by the rules of user messages. */
export function isUserToolHalf(message: TranscriptMessage): boolean {
  return toolHalves.has(message);
}

/** The message as drawn: itself, or its prompt and its tools half. */
export function splitOf(message: TranscriptMessage): readonly TranscriptMessage[] {
  let split = splits.get(message);
  if (split) return split;
  const blocks = Array.isArray(message.blocks) ? message.blocks : [];
  if (message.author !== "user" || !blocks.some(isAgentOnlyBlock)) {
    split = [message];
  } else {
    const prompt: TranscriptMessage = { ...message, blocks: blocks.filter((block) => !isAgentOnlyBlock(block)) };
    const tools: TranscriptMessage = {
      id: `${message.id}:tools`,
      author: "assistant",
      blocks: blocks.filter(isAgentOnlyBlock),
      createdAt: message.createdAt,
      ...(message.replayed ? { replayed: true } : {}),
      ...(message.messageId ? { messageId: message.messageId } : {}),
      ...(message.inherited ? { inherited: true } : {}),
    };
    toolHalves.add(tools);
    // A message of tool results alone has no prompt to show.
    const empty = prompt.blocks.length === 0 && (prompt.attachments?.length ?? 0) === 0;
    split = empty ? [tools] : [prompt, tools];
  }
  splits.set(message, split);
  return split;
}

/** The messages with every such user message split in two; the same list when none is. */
export function splitUserMessages(messages: Messages): Messages {
  let result: TranscriptMessage[] | undefined;
  messages.forEach((message, index) => {
    if (message.author !== "user") {
      result?.push(message);
      return;
    }
    const split = splitOf(message);
    if (split[0] === message && split.length === 1 && !result) return;
    result ??= messages.slice(0, index);
    result.push(...split);
  });
  return result ?? messages;
}
