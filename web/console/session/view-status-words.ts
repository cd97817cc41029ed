// The session's status word: which display state it is in, the word and detail shown for it,
// and the attention tab it hands the window's tab strip.
import { isUsageLimitText } from "../rows/row-texts.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { RunFailureExplainer } from "./view-failure-words.ts";
import { elapsedTime } from "./view-time-words.ts";

export type DisplayState =
  | "connecting"
  | "working"
  | "ready"
  | "waiting"
  | "limited"
  | "pausing"
  | "paused"
  | "resuming"
  | "asleep"
  | "waking"
  | "winding-down"
  | "stopping"
  | "interrupted"
  | "reconnecting"
  | "recovering"
  | "completed"
  | "failed"
  | "cancelled"
  | "offline"
  | "unknown";

export type StatusIndicator = "spinner" | "pulse" | "dot";

const DASH = " — ";
const MIDDLE_DOT = " · ";

export const STATUS_TABLE: Readonly<Record<DisplayState, { readonly label: string; readonly separator: string; readonly indicator: StatusIndicator }>> = {
  connecting: { label: "Connecting", separator: DASH, indicator: "spinner" },
  working: { label: "Working", separator: DASH, indicator: "pulse" },
  ready: { label: "Ready", separator: DASH, indicator: "dot" },
  waiting: { label: "Needs input", separator: DASH, indicator: "dot" },
  limited: { label: "Usage limit", separator: DASH, indicator: "dot" },
  pausing: { label: "Pausing", separator: DASH, indicator: "pulse" },
  paused: { label: "Paused", separator: DASH, indicator: "dot" },
  resuming: { label: "Resuming", separator: DASH, indicator: "spinner" },
  asleep: { label: "Asleep", separator: DASH, indicator: "dot" },
  waking: { label: "Waking…", separator: DASH, indicator: "spinner" },
  "winding-down": { label: "Agent finished", separator: MIDDLE_DOT, indicator: "pulse" },
  stopping: { label: "Stopping", separator: DASH, indicator: "pulse" },
  interrupted: { label: "Interrupted", separator: DASH, indicator: "dot" },
  reconnecting: { label: "Reconnecting", separator: DASH, indicator: "spinner" },
  recovering: { label: "Resuming", separator: DASH, indicator: "spinner" },
  completed: { label: "Completed", separator: MIDDLE_DOT, indicator: "dot" },
  failed: { label: "Failed", separator: DASH, indicator: "dot" },
  cancelled: { label: "Stopped", separator: DASH, indicator: "dot" },
  offline: { label: "Offline", separator: DASH, indicator: "dot" },
  unknown: { label: "Status unavailable", separator: DASH, indicator: "dot" },
};

/** A relocation this long shows "taking longer than usual" and offers a retry. */
export const SLOW_RELOCATION_MS = 120_000;

export interface AttentionQueues {
  readonly permissions: readonly unknown[];
  readonly planReviews: readonly unknown[];
  readonly askUsers: readonly unknown[];
  readonly urlElicitations: readonly unknown[];
}

export interface StatusInputs {
  readonly runStatus: string | null;
  readonly failureReason: string;
  readonly asleep: boolean;
  readonly resumePending: boolean;
  readonly relocating: boolean;
  readonly relocatingSince: number | null;
  readonly phase: string;
  readonly attempt: number;
  readonly queues: AttentionQueues;
  readonly stopPending: boolean;
  readonly turnActive: boolean;
  readonly turnStartedAt: number | null;
  /** The usage-limit text, when the session is held by one. */
  readonly limitText: string | undefined;
  readonly now: number;
}

const hasAttention = (queues: AttentionQueues) =>
  queues.permissions.length > 0 || queues.planReviews.length > 0 || queues.askUsers.length > 0 || queues.urlElicitations.length > 0;

export function displayState(input: StatusInputs): DisplayState {
  switch (input.runStatus) {
    case "succeeded":
      return "completed";
    case "failed":
      return "failed";
    case "cancelled":
      return "cancelled";
    case "pausing":
      return "pausing";
    case "paused":
      if (input.asleep && input.resumePending) return "waking";
      if (input.asleep) return "asleep";
      return input.resumePending ? "resuming" : "paused";
    case "cancelling":
      return "stopping";
  }
  if (input.relocating) return "recovering";
  if (input.phase === "offline") return "offline";
  if (input.phase === "reconnecting") return "reconnecting";
  if (input.phase === "error" || input.phase === "closed") return "unknown";
  if (input.phase !== "ready") return "connecting";
  if (hasAttention(input.queues)) return "waiting";
  if (input.stopPending) return "stopping";
  if (input.turnActive) return "working";
  return input.limitText !== undefined ? "limited" : "ready";
}

// Words that end with a dot without ending the sentence: letter runs ("p.m.", "e.g.", "U.S.")
// and a few short words of times and dates.
const ABBREVIATION = /^(?:(?:\p{L}\.)*\p{L}|approx|ca|min|mins|hr|hrs|sec|secs|jan|feb|mar|apr|jun|jul|aug|sep|sept|oct|nov|dec|mon|tue|tues|wed|thu|thur|thurs|fri|sat|sun|etc|vs)$/iu;

/** Where the sentence that starts at `from` ends: before a middle dot or before the full stop that ends it. */
function clauseEnd(text: string, from: number): number {
  for (let index = from; index < text.length; index += 1) {
    const char = text[index];
    if (char === "·") return index;
    if (char !== ".") continue;
    const after = text.slice(index + 1);
    // A dot inside a word or number ("3.5", "claude.ai") ends nothing.
    if (after !== "" && !/^\s/.test(after)) continue;
    const word = /[\p{L}.]*$/u.exec(text.slice(from, index))?.[0] ?? "";
    if (!ABBREVIATION.test(word.replace(/^\.+/, ""))) return index;
    // After an abbreviation the sentence ends only where a capitalised word starts the next one.
    if (/^\s+\p{Lu}\p{Ll}/u.test(after)) return index + 1;
  }
  return text.length;
}

/** From "reset"/"resets" up to the next middle dot or the full stop ending its sentence, else the whole sentence. */
export function limitDetail(sentence: string): string {
  const start = /\bresets?\b/i.exec(sentence);
  const clause = start ? sentence.slice(start.index, clauseEnd(sentence, start.index)).trim() : "";
  return clause ? clause : sentence;
}

function detailOf(state: DisplayState, input: StatusInputs): string | undefined {
  switch (state) {
    case "limited":
      return limitDetail(input.limitText ?? "");
    case "reconnecting":
      return input.attempt > 0 ? `attempt ${input.attempt}` : undefined;
    case "working":
      return input.turnStartedAt === null ? undefined : elapsedTime(input.now - input.turnStartedAt);
    case "paused":
      return "resume the sandbox to continue";
    case "asleep":
      return "your message wakes it";
    case "recovering":
      return input.relocatingSince !== null && input.now - input.relocatingSince >= SLOW_RELOCATION_MS ? "taking longer than usual" : undefined;
    case "failed":
      return RunFailureExplainer(input.failureReason);
    case "unknown":
      return "Can't reach the session right now.";
    case "offline":
      return "Check your internet connection.";
    default:
      return undefined;
  }
}

export interface AttentionTab {
  readonly tone: "attention" | "blocked";
  readonly label: string;
}

export interface StatusWord {
  readonly state: DisplayState;
  readonly label: string;
  readonly detail: string | undefined;
  readonly indicator: StatusIndicator;
  /** The label and the detail after the separator, whose leading space does not break. */
  readonly text: string;
  readonly tooltip: string;
  readonly tab: AttentionTab | undefined;
}

function attentionTab(state: DisplayState, queues: AttentionQueues): AttentionTab | undefined {
  if (state === "failed") return { tone: "blocked", label: "Failed" };
  if (state === "limited") return { tone: "attention", label: "Usage limit" };
  if (state !== "waiting") return undefined;
  if (queues.permissions.length > 0) return { tone: "attention", label: "Needs approval" };
  if (queues.planReviews.length > 0) return { tone: "attention", label: "Plan to review" };
  if (queues.askUsers.length > 0) return { tone: "attention", label: "Question for you" };
  return { tone: "attention", label: "Needs input" };
}

export function StatusWords(input: StatusInputs): StatusWord {
  const state = displayState(input);
  const { label, separator, indicator } = STATUS_TABLE[state];
  const detail = detailOf(state, input);
  const withDetail = (gap: string) => (detail === undefined ? label : `${label}${gap}${detail}`);
  return {
    state,
    label,
    detail,
    indicator,
    text: withDetail(separator.replace(/^ /, "\u00a0")),
    tooltip: withDetail(separator),
    tab: attentionTab(state, input.queues),
  };
}

export function portsChip(count: number): string | undefined {
  if (count <= 0) return undefined;
  return count === 1 ? "1 port" : `${count} ports`;
}

export const DEFAULT_LIMIT_TITLE = "The agent's AI account has reached its limit.";

/** The first line of the newest reply when it is the agent's account refusing for a usage limit. */
export function usageLimitReply(messages: readonly TranscriptMessage[]): string | undefined {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index]!;
    if (message.author === "user") return undefined;
    if (message.author !== "assistant") continue;
    if (message.blocks.length === 0 || !message.blocks.every((block) => block.kind === "text")) return undefined;
    const text = message.blocks
      .map((block) => (block.kind === "text" ? block.text : ""))
      .join("")
      .trim();
    return isUsageLimitText(text) ? text.split("\n")[0]!.trim() : undefined;
  }
  return undefined;
}

/** A limit failure from the chat layer counts first, then a limit reply. */
export function limitText(
  failure: { readonly category: string; readonly severity: string; readonly title: string } | null | undefined,
  messages: readonly TranscriptMessage[],
): string | undefined {
  if (failure && failure.category === "limit" && failure.severity === "error") return failure.title.trim() || DEFAULT_LIMIT_TITLE;
  return usageLimitReply(messages);
}
