// The session view's plain decisions: its title, who may answer, when forking is offered, what
// the empty transcript says and what the end of a turn announces.
import type { PresenceEntry } from "../chat/acp-events.ts";
import { participantName, type ParticipantDirectory } from "../transcript/participants.ts";
import { stripPlan, hasPlanTag } from "../transcript/plan-tags.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";

export const DEFAULT_AGENT_NAME = "Agent";

export const collapseWhitespace = (text: string) => text.replace(/\s+/g, " ").trim();

/** At most `max` characters, the last of them "…" when cut. */
export function cutText(text: string, max: number): string {
  return text.length <= max ? text : `${text.slice(0, max - 1)}…`;
}

export function messageText(message: TranscriptMessage): string {
  return message.blocks.map((block) => (block.kind === "text" ? block.text : "")).join("");
}

export function firstPrompt(messages: readonly TranscriptMessage[]): string {
  const first = messages.find((message) => message.author === "user");
  return first ? messageText(first) : "";
}

/** The route's title wins unless it only repeats the first prompt, which yields to the agent's. */
export function sessionTitle(routeTitle: string, agentTitle: string | null | undefined, prompt: string): string {
  const route = routeTitle.trim();
  const agent = (agentTitle ?? "").trim();
  if (route === "") return agent;
  if (agent === "") return route;
  const collapsedPrompt = collapseWhitespace(prompt);
  return collapsedPrompt !== "" && collapsedPrompt !== collapseWhitespace(route) ? route : agent;
}

export const titleTooltip = (title: string) => cutText(collapseWhitespace(title), 200);

const LIVE_RUN = new Set(["queued", "provisioning", "running"]);
export const isLiveRun = (runStatus: string | null) => runStatus === null || LIVE_RUN.has(runStatus);

export interface AnswerRule {
  readonly canAnswer: boolean;
  readonly answerBlockedReason: string | undefined;
}

export function answerRule(input: { readOnly: boolean; phase: string; role: string; runStatus: string | null }): AnswerRule {
  const live = isLiveRun(input.runStatus);
  const canAnswer = !input.readOnly && input.phase === "ready" && input.role === "controller" && live;
  const answerBlockedReason = input.readOnly
    ? "This session has ended."
    : input.role === "observer"
      ? "You're observing this session. Take control to answer."
      : !live
        ? "This session is not running."
        : undefined;
  return { canAnswer, answerBlockedReason };
}

const FORKABLE = new Set(["queued", "provisioning", "running", "pausing", "paused", "succeeded", "failed", "cancelled"]);

export interface ForkOffer {
  readonly offered: boolean;
  readonly disabledReason: string | undefined;
}

export function forkOffer(input: {
  canFork: boolean;
  role: string;
  runStatus: string | null;
  forkUnavailableReason: string;
  turnActive: boolean;
}): ForkOffer {
  const offered = input.canFork && input.role !== "observer" && FORKABLE.has(input.runStatus ?? "");
  if (!offered) return { offered, disabledReason: undefined };
  const reason = input.forkUnavailableReason.trim();
  // The sandbox-loss sentences come without their full stop: the title is a sentence, so it gets one.
  if (reason !== "") return { offered, disabledReason: /[.!?]$/.test(reason) ? reason : `${reason}.` };
  return { offered, disabledReason: input.turnActive ? "Wait for the agent to finish its turn before forking" : undefined };
}

export const ANNOUNCED_REPLY_MAX = 300;

/** What the live region says when a turn ends. */
export function turnAnnouncement(agentName: string, reply: string): string {
  const agent = agentName.trim() || "The agent";
  const planned = hasPlanTag(reply);
  const text = cutText(collapseWhitespace(planned ? stripPlan(reply) : reply), ANNOUNCED_REPLY_MAX);
  if (text === "") return planned ? `${agent} proposed a plan.` : `${agent} finished.`;
  return planned ? `${agent} proposed a plan and replied: ${text}` : `${agent} replied: ${text}`;
}

/** What the turn announcer remembers between renders. */
export interface TurnTelling {
  /** The serial of the last turn told, or of the turn at mount. */
  readonly told: number;
  /** The serial and the count of turn ends last seen. */
  readonly serial: number;
  readonly ends: number;
  /** Turn ends counted before the newest turn began. */
  readonly endsBefore: number;
}

export const startTelling = (serial: number, ends: number): TurnTelling => ({ told: serial, serial, ends, endsBefore: ends });

/**
 * Whether to tell the end of a turn: a turn is told once, when it has ended. A turn the channel
 * idled (a dropped socket, offline) is told when its end arrives, with the reply complete by then;
 * a turn that starts and ends between two renders is told too.
 */
export function nextTelling(memory: TurnTelling, seen: { readonly serial: number; readonly ends: number; readonly active: boolean }): { memory: TurnTelling; tell: boolean } {
  // A turn already running when first seen owns none of the ends counted so far.
  const endsBefore = seen.serial === memory.serial ? memory.endsBefore : seen.active ? seen.ends : memory.ends;
  const tell = !seen.active && seen.serial > memory.told && seen.ends > endsBefore;
  return { memory: { told: tell ? seen.serial : memory.told, serial: seen.serial, ends: seen.ends, endsBefore }, tell };
}

/** The last assistant text of the transcript. */
export function lastReply(messages: readonly TranscriptMessage[]): string {
  for (let index = messages.length - 1; index >= 0; index -= 1) {
    const message = messages[index]!;
    if (message.author !== "assistant") continue;
    const text = messageText(message);
    if (text.trim() !== "") return text;
  }
  return "";
}

const BOOT_FAILURE_TITLES = ["Couldn't reserve a sandbox", "Couldn't prepare the workspace", "Couldn't start the agent"];

/** The failed run's alert title, from the last boot step this view saw active. */
export function bootFailureTitle(lastActiveStep: number | null): string {
  if (lastActiveStep === null) return "This session failed before the agent started";
  return BOOT_FAILURE_TITLES[Math.min(Math.max(lastActiveStep, 0), 2)]!;
}

export type EmptyState =
  | { readonly kind: "failed" }
  | { readonly kind: "booting" }
  | { readonly kind: "text"; readonly text: string; readonly hint?: string };

export function emptyState(input: {
  runStatus: string | null;
  booting: boolean;
  readOnly: boolean;
  role: string;
  phase: string;
  coarsePointer: boolean;
}): EmptyState {
  if (input.runStatus === "failed") return { kind: "failed" };
  if (input.booting) return { kind: "booting" };
  if (input.readOnly) {
    return { kind: "text", text: input.runStatus === "cancelled" ? "This session was stopped before the agent started." : "This session has no messages." };
  }
  if (input.role === "observer") return { kind: "text", text: "This session has no messages yet." };
  const ready = input.phase === "ready";
  const hint = input.coarsePointer
    ? ready
      ? "Send it when you are ready"
      : "Your message waits until the agent is ready"
    : ready
      ? "Enter to send · Shift+Enter for a new line"
      : "Enter queues your message until the agent is ready · Shift+Enter for a new line";
  return { kind: "text", text: "Describe what the agent should do.", hint };
}

export type PresenceStatus = "driving" | "typing" | "watching" | undefined;

export const PRESENCE_WORDS: Readonly<Record<NonNullable<PresenceStatus>, string>> = {
  driving: "Driving this turn",
  typing: "Typing",
  watching: "Watching · can't send",
};

export interface PresenceRow {
  readonly userId: string;
  readonly email: string;
  readonly name: string;
  readonly me: boolean;
  readonly status: PresenceStatus;
}

export interface PresenceInputs {
  readonly me: string;
  readonly presence: readonly PresenceEntry[];
  readonly turnDriver: { readonly userId: string } | null;
  readonly typists: readonly { readonly userId: string }[];
  readonly directory: ParticipantDirectory;
}

/** Me first, then everyone else present once each; empty when nobody else is here. */
export function presenceRows({ me, presence, turnDriver, typists, directory }: PresenceInputs): PresenceRow[] {
  const others = new Map<string, PresenceEntry[]>();
  const mine: PresenceEntry[] = [];
  for (const entry of presence) {
    if (me !== "" && entry.userId === me) mine.push(entry);
    else {
      const key = entry.userId || `attach:${entry.attachSessionId}`;
      others.set(key, [...(others.get(key) ?? []), entry]);
    }
  }
  if (others.size === 0) return [];
  const driving = (userId: string) => turnDriver !== null && userId !== "" && turnDriver.userId === userId;
  const own = directory.get(me);
  const ownNamed = Boolean(own && ([own.firstName, own.lastName, own.email].some((part) => (part ?? "").trim() !== "")));
  const rows: PresenceRow[] = [
    {
      userId: me,
      email: own?.email ?? "",
      name: ownNamed ? `${participantName({ userId: me }, directory)} (you)` : "You",
      me: true,
      status: driving(me) ? "driving" : mine.length > 0 && mine.every((entry) => !entry.canDrive) ? "watching" : undefined,
    },
  ];
  for (const entries of others.values()) {
    const first = entries[0]!;
    const canDrive = entries.some((entry) => entry.canDrive);
    const status: PresenceStatus = driving(first.userId)
      ? "driving"
      : typists.some((typist) => typist.userId !== "" && typist.userId === first.userId)
        ? "typing"
        : canDrive
          ? undefined
          : "watching";
    rows.push({ userId: first.userId, email: first.email, name: participantName(first, directory), me: false, status });
  }
  return rows;
}

export function presenceLabel(rows: readonly PresenceRow[]): string {
  const count = rows.length;
  const driver = rows.find((row) => row.status === "driving");
  return `${count} ${count === 1 ? "person" : "people"} in this session${driver ? `, ${driver.name} driving` : ""}. Show who is here.`;
}
