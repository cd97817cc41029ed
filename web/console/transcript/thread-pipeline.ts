// The road from the stored thread and the live transcript to what the thread view draws: the two
// merged without repeats, answered questions left to their tool rows, live replies labelled, the
// pending attention appended, and a converter bound to the current context.
import { lastAgentMessageId, withAttention, type ThreadEntry } from "./attention-entries.ts";
import { createAgentLabeler } from "./live-agent-labels.ts";
import type { SessionState } from "./session-state.ts";
import { boundConverter, createThreadConverter, type ConverterContext, type ThreadConverterOptions } from "./thread-converter.ts";
import type { ThreadRecord } from "./thread-record.ts";
import type { TranscriptMessage } from "./transcript-message.ts";
import { dropAnsweredQuestions, reconcile } from "./transcript-reconciler.ts";

export type AttentionView = Pick<SessionState, "permissions" | "planReviews" | "askUsers" | "urlElicitations" | "decisions">;

export interface ThreadPipelineInput {
  readonly history: readonly TranscriptMessage[];
  readonly live: readonly TranscriptMessage[];
  readonly state: AttentionView;
  readonly turnActive: boolean;
  readonly lastStopReason: string | null;
  /** Who answers live replies: the run's harness and the chat's models. */
  readonly harness: string;
  readonly currentModelId?: string | null;
  readonly routedModelId?: string | null;
}

export interface ThreadPipelineOutput {
  /** The messages to show, history first. */
  readonly shown: readonly TranscriptMessage[];
  /** The shown messages followed by the pending attention entries. */
  readonly entries: readonly ThreadEntry[];
  readonly context: ConverterContext;
  /** The same function while the context is unchanged, so the library keeps its own cache. */
  readonly convertMessage: (entry: ThreadEntry) => ThreadRecord;
}

export const EMPTY_ATTENTION: AttentionView = Object.freeze({
  permissions: [],
  planReviews: [],
  askUsers: [],
  urlElicitations: [],
  decisions: {},
});

const KEYS = [
  "history",
  "live",
  "turnActive",
  "lastStopReason",
  "harness",
  "currentModelId",
  "routedModelId",
] as const satisfies readonly (keyof ThreadPipelineInput)[];
const ATTENTION_KEYS = ["permissions", "planReviews", "askUsers", "urlElicitations", "decisions"] as const;

function sameInput(a: ThreadPipelineInput, b: ThreadPipelineInput): boolean {
  return KEYS.every((key) => a[key] === b[key]) && ATTENTION_KEYS.every((key) => a.state[key] === b.state[key]);
}

/** One pipeline per thread view: its caches keep unchanged messages the same objects. */
export function createThreadPipeline(options: ThreadConverterOptions = {}): (input: ThreadPipelineInput) => ThreadPipelineOutput {
  const label = createAgentLabeler();
  const converterFor = boundConverter(createThreadConverter(options));
  let last: { input: ThreadPipelineInput; output: ThreadPipelineOutput } | undefined;
  return (input) => {
    if (last && sameInput(last.input, input)) return last.output;
    const shown = label(dropAnsweredQuestions(reconcile(input.history, input.live)), input.live, {
      harness: input.harness,
      currentModelId: input.currentModelId ?? null,
      routedModelId: input.routedModelId ?? null,
      history: input.history,
    });
    const context: ConverterContext = {
      permissions: input.state.permissions,
      decisions: input.state.decisions,
      lastAssistantId: lastAgentMessageId(shown),
      turnActive: input.turnActive,
      lastStopReason: input.lastStopReason,
    };
    const output = { shown, entries: withAttention(shown, input.state), context, convertMessage: converterFor(context) };
    last = { input, output };
    return output;
  };
}
