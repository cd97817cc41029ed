// The session view's road from the two message lists to the library's input, for the tests.
import type { TranscriptMessage } from "../transcript-message.ts";
import { lastAgentMessageId, withAttention, type ThreadEntry } from "../attention-entries.ts";
import { createAgentLabeler } from "../live-agent-labels.ts";
import type { SessionState } from "../session-state.ts";
import { boundConverter, createThreadConverter, type ConverterContext, type ThreadConverterOptions } from "../thread-converter.ts";
import type { ThreadRecord } from "../thread-record.ts";
import { dropAnsweredQuestions, reconcile } from "../transcript-reconciler.ts";

export type AttentionView = Pick<SessionState, "permissions" | "planReviews" | "askUsers" | "urlElicitations" | "decisions">;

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

export const EMPTY_STATE: AttentionView = Object.freeze({
  permissions: [],
  planReviews: [],
  askUsers: [],
  urlElicitations: [],
  decisions: {},
});

export function createThreadPipeline(options: ThreadConverterOptions = {}): (input: PipelineInput) => PipelineOutput {
  const label = createAgentLabeler();
  const converterFor = boundConverter(createThreadConverter(options));
  return (input) => {
    const shown = label(dropAnsweredQuestions(reconcile(input.history, input.live)), input.live, {
      harness: "claude-code",
      currentModelId: "opus",
      history: input.history,
    });
    const context: ConverterContext = {
      permissions: input.state.permissions,
      decisions: input.state.decisions,
      lastAssistantId: lastAgentMessageId(shown),
      turnActive: input.turnActive,
      lastStopReason: input.lastStopReason,
    };
    return { messages: withAttention(shown, input.state), convertMessage: converterFor(context), context };
  };
}
