// Merges the stored thread with the live transcript, which repeats what the store already holds
// after a reload, a reconnect or a replay.
import type { TranscriptBlock, TranscriptMessage } from "./transcript-message.ts";
import { eventKey } from "./system-event-text.ts";
import { questionsAnsweredByTools } from "./tool-row.ts";

type Messages = readonly TranscriptMessage[];

const WHITESPACE = /\s+/g;
const NUL = "\u0000";

function squeeze(text: string): string {
  return text.replace(WHITESPACE, "");
}

function textOf(block: TranscriptBlock): string {
  return "text" in block && typeof block.text === "string" ? block.text : "";
}

function planSignature(block: Extract<TranscriptBlock, { kind: "plan" }>): string {
  return (Array.isArray(block.entries) ? block.entries : []).map((entry) => String(entry?.content ?? "")).join(NUL);
}

interface TurnSignature {
  /** The first user message's text without whitespace; undefined without a user message. */
  readonly user: string | undefined;
  readonly hasAgentContent: boolean;
  /** Text, plan and tool call ids in one key: equal keys mean equal signatures. */
  readonly key: string;
}

function isToolOnly(message: TranscriptMessage): boolean {
  return message.blocks.length > 0 && message.blocks.every((block) => block.kind === "tool");
}

// A stored thread keeps tool results in user messages; those belong to the agent's turn.
function isPrompt(message: TranscriptMessage): boolean {
  return message.author === "user" && !isToolOnly(message);
}

function signatureOf(messages: Messages): TurnSignature {
  const first = messages[0];
  const user =
    first && isPrompt(first)
      ? squeeze(
          first.blocks
            .filter((block) => block.kind === "text")
            .map(textOf)
            .join(""),
        )
      : undefined;
  let hasAgentContent = false;
  let text = "";
  let plan = "";
  const toolCallIds = new Set<string>();
  for (const message of messages) {
    if (isPrompt(message) || (message.author === "system" && message.event)) continue;
    if (message.blocks.length > 0) hasAgentContent = true;
    for (const block of message.blocks) {
      if (block.kind === "text") text += textOf(block);
      else if (block.kind === "tool") toolCallIds.add(block.toolCallId);
      else if (block.kind === "plan") plan = planSignature(block);
    }
  }
  const ids = [...toolCallIds].sort().join(NUL);
  return { user, hasAgentContent, key: [squeeze(text), plan, ids].join(`${NUL}${NUL}`) };
}

/**
 * One turn of a list. Its messages and signature are made when a match first asks for them: a live
 * tail is matched against the last few stored turns only, so most turns of a long history never are.
 */
class Turn {
  #messages: Messages | undefined;
  #signature: TurnSignature | undefined;

  constructor(
    private readonly list: Messages,
    private readonly start: number,
    private readonly end: number,
  ) {}

  get messages(): Messages {
    return (this.#messages ??= this.list.slice(this.start, this.end));
  }

  get signature(): TurnSignature {
    return (this.#signature ??= signatureOf(this.messages));
  }
}

function cutTurns(messages: Messages): Turn[] {
  const turns: Turn[] = [];
  let start = 0;
  const close = (end: number) => {
    if (end <= start) return;
    turns.push(new Turn(messages, start, end));
    start = end;
  };
  messages.forEach((message, index) => {
    if (isPrompt(message)) close(index);
  });
  close(messages.length);
  return turns;
}

/** What history holds, for telling which live messages only repeat it. */
class ContainmentIndex {
  readonly #toolCallIds = new Set<string>();
  readonly #plans = new Set<string>();
  // Every record's whitespace-free text per author and kind, NUL-separated, so one substring
  // search answers "included in some record".
  readonly #texts = new Map<string, string>();

  constructor(history: Messages) {
    const texts = new Map<string, string[]>();
    const add = (author: string, kind: string, text: string) => {
      const key = `${author}${NUL}${kind}`;
      const list = texts.get(key) ?? [];
      list.push(text);
      texts.set(key, list);
    };
    for (const message of history) {
      const joined: string[] = [];
      for (const block of message.blocks) {
        if (block.kind === "tool") this.#toolCallIds.add(block.toolCallId);
        else if (block.kind === "plan") this.#plans.add(planSignature(block));
        else if (block.kind === "text" || block.kind === "thought") {
          add(message.author, block.kind, squeeze(textOf(block)));
          if (block.kind === "text") joined.push(textOf(block));
        }
      }
      if (joined.length > 1) add(message.author, "text", squeeze(joined.join("")));
    }
    for (const [key, list] of texts) this.#texts.set(key, `${NUL}${list.join(NUL)}${NUL}`);
  }

  #containsText(author: string, kind: string, text: string): boolean {
    const needle = squeeze(text);
    if (needle === "") return true;
    const haystack = this.#texts.get(`${author}${NUL}${kind}`);
    if (haystack === undefined) return false;
    return needle.includes(NUL) ? haystack.split(NUL).some((record) => record.includes(needle)) : haystack.includes(needle);
  }

  contains(message: TranscriptMessage): boolean {
    return message.blocks.every((block) => {
      switch (block.kind) {
        case "tool":
          return this.#toolCallIds.has(block.toolCallId);
        case "plan":
          return this.#plans.has(planSignature(block));
        case "text":
        case "thought":
          return this.#containsText(message.author, block.kind, textOf(block));
        default:
          return false;
      }
    });
  }
}

/** What a history is matched by; its containment index is built when a live message first needs it. */
class StoredFacts {
  readonly turns: readonly Turn[];
  /** The last live list reconciled against this history, and its result. */
  last?: { readonly live: Messages; readonly result: Messages };
  #index: ContainmentIndex | undefined;

  constructor(private readonly history: Messages) {
    this.turns = cutTurns(history);
  }

  get index(): ContainmentIndex {
    if (!this.#index) {
      this.#index = new ContainmentIndex(this.history);
      observer.onIndexBuilt?.();
    }
    return this.#index;
  }
}

/** Counts what the reconciler builds, for tests and benchmarks. */
export interface ReconcilerObserver {
  onIndexBuilt?(): void;
}

const storedFacts = new WeakMap<Messages, StoredFacts>();
let observer: ReconcilerObserver = {};

export function observeReconciler(next: ReconcilerObserver): void {
  observer = next;
}

function factsOf(history: Messages): StoredFacts {
  let facts = storedFacts.get(history);
  if (!facts) {
    facts = new StoredFacts(history);
    storedFacts.set(history, facts);
  }
  return facts;
}

function keepHead(head: Messages, lastStored: Turn | undefined, stored: StoredFacts): Messages {
  if (head.length === 0) return head;
  const signature = signatureOf(head);
  if (lastStored && lastStored.signature.hasAgentContent && signature.hasAgentContent && signature.key === lastStored.signature.key) {
    const storedIds = new Set(lastStored.messages.flatMap((message) => (message.messageId ? [message.messageId] : [])));
    const repeats =
      head.length > 1 ||
      head.some(
        (message) =>
          message.replayed === true ||
          message.blocks.some((block) => block.kind === "tool") ||
          (message.messageId !== undefined && storedIds.has(message.messageId)),
      );
    if (repeats) return [];
  }
  return head.filter(
    (message) => isPrompt(message) || !((isToolOnly(message) || message.replayed === true) && stored.index.contains(message)),
  );
}

function pairMatches(stored: Turn, live: Turn, last: boolean): boolean {
  if (stored.signature.user === undefined || live.signature.user === undefined) return false;
  if (stored.signature.user === "" || stored.signature.user !== live.signature.user) return false;
  if (stored.signature.hasAgentContent) return stored.signature.key === live.signature.key;
  return last;
}

function keepTail(tail: Messages, storedTurns: readonly Turn[]): Messages {
  if (tail.length === 0) return tail;
  const tailTurns = cutTurns(tail);
  const stored = storedTurns.length;
  for (let k = Math.min(stored, tailTurns.length); k >= 1; k--) {
    let matches = true;
    for (let i = 0; i < k && matches; i++) {
      matches = pairMatches(storedTurns[stored - k + i]!, tailTurns[i]!, i === k - 1);
    }
    if (!matches) continue;
    const storedLast = storedTurns[stored - 1]!;
    const liveKth = tailTurns[k - 1]!;
    if (
      k === 1 &&
      !storedLast.signature.hasAgentContent &&
      !liveKth.signature.hasAgentContent &&
      !liveKth.messages.some((message) => isPrompt(message) && message.replayed === true)
    ) {
      return tail;
    }
    const kept = storedLast.signature.hasAgentContent ? [] : liveKth.messages.filter((message) => !isPrompt(message));
    return [...kept, ...tailTurns.slice(k).flatMap((turn) => turn.messages)];
  }
  return tail;
}

function dropRepeatedEvents(kept: Messages, lastStored: Turn | undefined): Messages {
  const counts = new Map<string, number>();
  for (const message of lastStored?.messages ?? []) {
    if (message.author === "system" && message.event) {
      const key = eventKey(message.event);
      counts.set(key, (counts.get(key) ?? 0) + 1);
    }
  }
  if (counts.size === 0) return kept;
  let beforeUser = true;
  const result = kept.filter((message) => {
    if (isPrompt(message)) beforeUser = false;
    if (!beforeUser || message.author !== "system" || !message.event) return true;
    const key = eventKey(message.event);
    const count = counts.get(key) ?? 0;
    if (count === 0) return true;
    counts.set(key, count - 1);
    return false;
  });
  return result.length === kept.length ? kept : result;
}

function reconcileOnce(history: Messages, live: Messages, facts: StoredFacts): Messages {
  const lastStored = facts.turns[facts.turns.length - 1];
  const firstUser = live.findIndex(isPrompt);
  const split = firstUser < 0 ? live.length : firstUser;
  const head = keepHead(live.slice(0, split), lastStored, facts);
  const tail = keepTail(live.slice(split), facts.turns);
  const kept = dropRepeatedEvents([...head, ...tail], lastStored);
  return kept.length === 0 ? history : [...history, ...kept];
}

/** The messages to show: history, then what the live list adds to it. */
export function reconcile(history: Messages, live: Messages): Messages {
  if (history.length === 0) return live;
  if (live.length === 0) return history;
  const facts = factsOf(history);
  if (facts.last?.live === live) return facts.last.result;
  const result = reconcileOnce(history, live, facts);
  facts.last = { live, result };
  return result;
}

const dedupedLists = new WeakMap<Messages, Messages>();

/**
 * The messages without the "question_answered" notes of questions that an ask-user tool row of
 * the same list shows with its answer; the same list when there are none.
 */
export function dropAnsweredQuestions(messages: Messages): Messages {
  const cached = dedupedLists.get(messages);
  if (cached) return cached;
  const isAnswerNote = (message: TranscriptMessage) =>
    message.author === "system" && message.event?.kind === "question_answered";
  let result = messages;
  if (messages.some(isAnswerNote)) {
    const asked = questionsAnsweredByTools(messages);
    const kept = messages.filter(
      (message) =>
        !(isAnswerNote(message) && message.event?.kind === "question_answered" && asked.has(message.event.question.trim())),
    );
    if (kept.length !== messages.length) result = kept;
  }
  dedupedLists.set(messages, result);
  return result;
}

export const TranscriptReconciler = Object.freeze({ reconcile, dropAnsweredQuestions });
