// What waits on the user (plan reviews, questions, URL sign-ins) follows the messages as entries
// of its own, each drawn as one card.
import type { TranscriptMessage } from "./transcript-message.ts";
import { closePlan, hasOpenPlan, unwrapPlan } from "./plan-tags.ts";
import type { AskUserItem, PlanReviewItem, SessionState, UrlElicitationItem } from "./session-state.ts";
import { splitUserMessages } from "./split-user-messages.ts";
import type { ThreadRecord } from "./thread-record.ts";

type Messages = readonly TranscriptMessage[];

export type AttentionEntry =
  | { readonly kind: "plan_review"; readonly item: PlanReviewItem; readonly quoted: boolean }
  | { readonly kind: "ask_user"; readonly item: AskUserItem }
  | { readonly kind: "url_elicitation"; readonly item: UrlElicitationItem };

export type ThreadEntry = TranscriptMessage | AttentionEntry;

export type AttentionSource = Pick<SessionState, "planReviews" | "askUsers" | "urlElicitations">;

const QUOTE_MINIMUM = 80;

export function isAttentionEntry(input: ThreadEntry): input is AttentionEntry {
  return typeof input === "object" && input !== null && "item" in input && !("blocks" in input);
}

function collapse(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** The review's plan already stands in an assistant reply of this turn, so its card need not repeat it. */
function isQuoted(item: PlanReviewItem, messages: Messages): boolean {
  const markdown = collapse(item.request?.proposal?.markdown ?? "");
  if (markdown.length < QUOTE_MINIMUM) return false;
  for (let index = messages.length - 1; index >= 0; index--) {
    const message = messages[index]!;
    if (message.author === "user") return false;
    if (message.author !== "assistant") continue;
    const text = message.blocks.flatMap((block) => (block.kind === "text" ? [block.text] : [])).join("\n");
    const closed = hasOpenPlan(text) ? closePlan(text) : text;
    if (collapse(unwrapPlan(closed)).includes(markdown)) return true;
  }
  return false;
}

const planEntries = new WeakMap<PlanReviewItem, Map<boolean, AttentionEntry>>();
const otherEntries = new WeakMap<object, AttentionEntry>();

function planEntry(item: PlanReviewItem, quoted: boolean): AttentionEntry {
  let byQuoted = planEntries.get(item);
  if (!byQuoted) {
    byQuoted = new Map();
    planEntries.set(item, byQuoted);
  }
  let entry = byQuoted.get(quoted);
  if (!entry) {
    entry = { kind: "plan_review", item, quoted };
    byQuoted.set(quoted, entry);
  }
  return entry;
}

function entryOf(item: AskUserItem | UrlElicitationItem, build: () => AttentionEntry): AttentionEntry {
  let entry = otherEntries.get(item);
  if (!entry) {
    entry = build();
    otherEntries.set(item, entry);
  }
  return entry;
}

function sameEntries(a: readonly ThreadEntry[], b: readonly ThreadEntry[]): boolean {
  return a.length === b.length && a.every((entry, index) => entry === b[index]);
}

const lastResults = new WeakMap<Messages, readonly ThreadEntry[]>();

/**
 * The messages, with user messages that carry tool calls split in two, followed by one entry per
 * pending plan review, question and URL sign-in; unchanged items give the same entries. `shown`
 * is the split list when the caller keeps one.
 */
export function withAttention(
  messages: Messages,
  state: AttentionSource,
  shown: Messages = splitUserMessages(messages),
): readonly ThreadEntry[] {
  const entries: AttentionEntry[] = [
    ...(state.planReviews ?? []).map((item) => planEntry(item, isQuoted(item, shown))),
    ...(state.askUsers ?? []).map((item) => entryOf(item, () => ({ kind: "ask_user", item }))),
    ...(state.urlElicitations ?? []).map((item) => entryOf(item, () => ({ kind: "url_elicitation", item }))),
  ];
  if (entries.length === 0) return shown;
  const result = [...shown, ...entries];
  const previous = lastResults.get(messages);
  if (previous && sameEntries(previous, result)) return previous;
  lastResults.set(messages, result);
  return result;
}

/** The id of the last agent message, or "" when a user message comes first from the end. */
export function lastAgentMessageId(messages: readonly ThreadEntry[]): string {
  for (let index = messages.length - 1; index >= 0; index--) {
    const message = messages[index]!;
    if (isAttentionEntry(message)) continue;
    if (message.author === "assistant" || message.author === "tool") return message.id;
    if (message.author === "user") return "";
  }
  return "";
}

function answerText(answer: AskUserItem["answer"]): AskUserItem["answer"] {
  return Array.isArray(answer) ? answer.join(", ") : answer;
}

function withError(item: { readonly error?: string }) {
  return item.error ? { error: item.error } : {};
}

/** The record of an attention entry: one assistant message with its card's part. */
export function attentionRecord(entry: AttentionEntry): ThreadRecord {
  const custom = { attention: entry.kind };
  switch (entry.kind) {
    case "plan_review": {
      const { item } = entry;
      const request = item.request;
      return {
        id: `plan-review-${item.key}`,
        role: "assistant",
        content: [
          {
            type: "data-plan-review",
            data: {
              key: item.key,
              requestId: request.requestId,
              title: request.title,
              ...(request.proposal?.markdown ? { markdown: request.proposal.markdown } : {}),
              quoted: entry.quoted,
              entries: request.proposal?.entries ?? [],
              transition: request.transition,
              options: request.options ?? [],
              forcePrompt: request.forcePrompt,
              state: item.state,
              ...withError(item),
            },
          },
        ],
        metadata: { custom },
      };
    }
    case "ask_user": {
      const { item } = entry;
      const answer = answerText(item.answer);
      return {
        id: `ask-user-${item.key}`,
        role: "assistant",
        content: [
          {
            type: "data-ask-user",
            data: {
              key: item.key,
              requestId: item.request.requestId,
              question: item.request.question,
              options: item.request.options,
              ...(item.request.fields ? { fields: item.request.fields } : {}),
              state: item.state,
              ...(answer === undefined ? {} : { answer }),
              ...withError(item),
            },
          },
        ],
        metadata: { custom },
      };
    }
    case "url_elicitation": {
      const { item } = entry;
      return {
        id: `url-elicitation-${item.key}`,
        role: "assistant",
        content: [
          {
            type: "data-url-elicitation",
            data: {
              key: item.key,
              requestId: item.request.requestId,
              message: item.request.message,
              url: item.request.url,
              state: item.state,
              ...withError(item),
            },
          },
        ],
        metadata: { custom },
      };
    }
  }
}
