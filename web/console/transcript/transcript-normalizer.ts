// The thread view's conversion: the shown messages with their attention entries, turned into the
// chat-thread library's records, and the readers the tool rows use on those records.
import { lastAgentMessageId, withAttention } from "./attention-entries.ts";
import { boundConverter, createThreadConverter } from "./thread-converter.ts";
import { subagentCallCount, toolPartState, toolRowFromPart } from "./tool-part-readers.ts";

export type { AttentionEntry, ThreadEntry } from "./attention-entries.ts";
export type { ConverterContext, ConverterObserver, ThreadConverter, ThreadConverterOptions } from "./thread-converter.ts";
export type { ToolPartState, ToolRowMetadata } from "./tool-part-readers.ts";

export const TranscriptNormalizer = Object.freeze({
  withAttention,
  lastAgentMessageId,
  createThreadConverter,
  boundConverter,
  toolRowFromPart,
  toolPartState,
  subagentCallCount,
});

export {
  boundConverter,
  createThreadConverter,
  lastAgentMessageId,
  subagentCallCount,
  toolPartState,
  toolRowFromPart,
  withAttention,
};
