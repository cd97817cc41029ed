// The session view's road from the two message lists to the library's input, for the tests: the
// production pipeline with a fixed harness and model.
import type { TranscriptMessage } from "../transcript-message.ts";
import type { ThreadEntry } from "../attention-entries.ts";
import type { ConverterContext, ThreadConverterOptions } from "../thread-converter.ts";
import type { ThreadRecord } from "../thread-record.ts";
import { createThreadPipeline as productionPipeline, EMPTY_ATTENTION, type AttentionView } from "../thread-pipeline.ts";

export type { AttentionView };

export interface PipelineInput {
  readonly history: readonly TranscriptMessage[];
  readonly live: readonly TranscriptMessage[];
  readonly state: AttentionView;
  readonly turnActive: boolean;
  readonly lastStopReason: string | null;
}

export interface PipelineOutput {
  readonly messages: readonly ThreadEntry[];
  readonly convertMessage: (entry: ThreadEntry) => ThreadRecord;
  readonly context: ConverterContext;
}

export const EMPTY_STATE: AttentionView = EMPTY_ATTENTION;

export function createThreadPipeline(options: ThreadConverterOptions = {}): (input: PipelineInput) => PipelineOutput {
  const pipeline = productionPipeline(options);
  return (input) => {
    const { entries, convertMessage, context } = pipeline({ ...input, harness: "claude-code", currentModelId: "opus" });
    return { messages: entries, convertMessage, context };
  };
}
