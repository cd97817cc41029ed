// The road from the stored thread and the live transcript to what the thread view draws: the two
// merged without repeats, answered questions left to their tool rows, live replies labelled, the
// pending attention appended, and a converter bound to the current context.
import { isAttentionEntry, lastAgentMessageId, withAttention, type ThreadEntry } from "./attention-entries.ts";
import { createAgentLabeler } from "./live-agent-labels.ts";
import { createPrefixMap } from "./prefix-map.ts";
import type { SessionState } from "./session-state.ts";
import { splitOf } from "./split-user-messages.ts";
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
  /** Every entry converted, in order; the same array while every record is the same object. */
  readonly records: readonly ThreadRecord[];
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

function isAnswerNote(message: TranscriptMessage): boolean {
  return message.author === "system" && message.event?.kind === "question_answered";
}

// The entry of the last agent message, searched from the end where it sits.
function indexOfEntry(entries: readonly ThreadEntry[], id: string): number {
  if (id === "") return -1;
  for (let index = entries.length - 1; index >= 0; index -= 1) {
    const entry = entries[index]!;
    if (!isAttentionEntry(entry) && entry.id === id) return index;
  }
  return -1;
}

/**
 * One pipeline per thread view: its caches keep unchanged messages the same objects, and each
 * step maps only the tail that changed since the last flush.
 */
export function createThreadPipeline(options: ThreadConverterOptions = {}): (input: ThreadPipelineInput) => ThreadPipelineOutput {
  const label = createAgentLabeler();
  const converterFor = boundConverter(createThreadConverter(options));
  const answerNotes = createPrefixMap<TranscriptMessage, TranscriptMessage>();
  const split = createPrefixMap<TranscriptMessage, TranscriptMessage>();
  const convert = createPrefixMap<ThreadEntry, ThreadRecord>();
  let last: { input: ThreadPipelineInput; output: ThreadPipelineOutput; lastIndex: number } | undefined;
  return (input) => {
    if (last && sameInput(last.input, input)) return last.output;
    const reconciled = reconcile(input.history, input.live);
    const notes = answerNotes(reconciled, (message, _index, out) => void (isAnswerNote(message) && out.push(message)));
    const shown = label(notes.length > 0 ? dropAnsweredQuestions(reconciled) : reconciled, input.live, {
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
    const drawn = split(shown, (message, _index, out) => void out.push(...splitOf(message)));
    const entries = withAttention(shown, input.state, drawn);
    const convertMessage = converterFor(context);
    const lastIndex = indexOfEntry(entries, context.lastAssistantId);
    // Apart from the last agent message, a record depends on the context only through the
    // permissions and decisions its tool calls read.
    let reusableBefore = Infinity;
    if (last && last.output.convertMessage !== convertMessage) {
      const before = last.output.context;
      reusableBefore =
        before.permissions === context.permissions && before.decisions === context.decisions
          ? Math.min(...[last.lastIndex, lastIndex].filter((index) => index >= 0))
          : 0;
    }
    const records = convert(entries, (entry, _index, out) => void out.push(convertMessage(entry)), reusableBefore);
    const output = { shown, entries, context, convertMessage, records };
    last = { input, output, lastIndex };
    return output;
  };
}
