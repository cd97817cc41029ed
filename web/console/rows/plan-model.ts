// Plan progress as the cards and the step bar read it: item states, update sentences, staleness,
// step timing and the plan review's text and status.
import { fromMarkdown } from "mdast-util-from-markdown";

import type { PermissionOption } from "../chat/acp-events.ts";
import { MODE_PRESETS, SYNTHETIC_PLAN_MODE } from "../transcript/harness-mode-presets.ts";
import { createPrefixFold } from "../transcript/prefix-map.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { elapsedText } from "./row-texts.ts";

export interface PlanEntryView {
  readonly content: string;
  readonly status: string;
}

export type PlanStale = "ended" | "moved-on" | null;

export interface PlanTiming {
  readonly startedAt?: number;
  readonly endedAt?: number;
}

export interface PlanProgressModel {
  readonly snapshots: readonly (readonly PlanEntryView[])[];
  readonly timing: Readonly<Record<string, PlanTiming>>;
  readonly revision: number;
  readonly failed: boolean;
  readonly stale: PlanStale;
}

export type ItemStatus = "done" | "active" | "pending" | "failed";

export const ITEM_LABELS: Readonly<Record<ItemStatus, string>> = { done: "Done", active: "In progress", pending: "Up next", failed: "Failed" };

export const STALE_NOTES: Readonly<Record<"ended" | "moved-on", string>> = {
  ended: "Not updated since the turn ended",
  "moved-on": "Not updated while the agent kept working",
};

export function itemStatus(entry: PlanEntryView, failed: boolean, stale: PlanStale): ItemStatus {
  if (entry.status === "completed") return "done";
  if (entry.status === "in_progress") {
    if (failed) return "failed";
    return stale ? "pending" : "active";
  }
  return "pending";
}

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);
export const stepsWord = (count: number): string => `${count} ${plural(count, "step", "steps")}`;

/** "step 2" or "steps 1, 2 and 3". */
export function stepsText(numbers: readonly number[]): string {
  if (numbers.length === 1) return `step ${numbers[0]}`;
  return `steps ${numbers.slice(0, -1).join(", ")} and ${numbers.at(-1)}`;
}

const texts = (entries: readonly PlanEntryView[]) => entries.map((entry) => entry.content);

function countMissing(from: readonly string[], other: readonly string[]): number {
  const left = new Map<string, number>();
  for (const item of other) left.set(item, (left.get(item) ?? 0) + 1);
  let missing = 0;
  for (const item of from) {
    const count = left.get(item) ?? 0;
    if (count > 0) left.set(item, count - 1);
    else missing += 1;
  }
  return missing;
}

export type UpdateKind = "revised" | "failed" | "done" | "updated";

export interface PlanUpdate {
  readonly kind: UpdateKind;
  readonly sentence: string;
}

/** The one-line update that compares a later snapshot with the one before it. */
export function planUpdate(
  previous: readonly PlanEntryView[],
  next: readonly PlanEntryView[],
  options: { readonly failed?: boolean; readonly timing?: Readonly<Record<string, PlanTiming>> } = {},
): PlanUpdate {
  const before = texts(previous);
  const after = texts(next);
  if (before.length !== after.length || before.some((text, index) => text !== after[index])) {
    const added = countMissing(after, before);
    const removed = countMissing(before, after);
    const parts: string[] = [];
    if (added > 0) parts.push(`${stepsWord(added)} added`);
    if (removed > 0) parts.push(added > 0 ? `${removed} removed` : `${stepsWord(removed)} removed`);
    return { kind: "revised", sentence: `Plan revised · ${parts.length > 0 ? parts.join(", ") : "steps reordered"}` };
  }
  if (options.failed) {
    const index = next.findIndex((entry) => entry.status === "in_progress");
    if (index >= 0) return { kind: "failed", sentence: `Step ${index + 1} failed · ${next[index]!.content}` };
  }
  const allDone = next.length > 0 && next.every((entry) => entry.status === "completed");
  if (allDone && !previous.every((entry) => entry.status === "completed")) {
    const elapsed = planElapsed(next, options.timing ?? {});
    return { kind: "done", sentence: `All ${next.length} steps done${elapsed === undefined ? "" : ` in ${elapsedText(elapsed)}`}` };
  }
  const done: number[] = [];
  const started: number[] = [];
  next.forEach((entry, index) => {
    const was = previous[index]?.status;
    if (entry.status === "completed" && was !== "completed") done.push(index + 1);
    else if (entry.status === "in_progress" && was !== "in_progress") started.push(index + 1);
  });
  const parts = [...(done.length > 0 ? [`${stepsText(done)} done`] : []), ...(started.length > 0 ? [`${stepsText(started)} started`] : [])];
  return { kind: "updated", sentence: parts.length > 0 ? `Plan updated · ${parts.join(", ")}` : "Plan updated" };
}

export function updateToggleText(kind: UpdateKind, open: boolean): string {
  if (open) return "Hide";
  if (kind === "revised") return "Compare";
  return kind === "done" ? "Show plan" : "Show";
}

export interface CompareLine {
  readonly content: string;
  readonly mark: "added" | "removed" | "kept";
}

/** The revised list with added entries marked, and the removed ones after. */
export function compareLines(previous: readonly PlanEntryView[], next: readonly PlanEntryView[]): CompareLine[] {
  const before = new Set(texts(previous));
  const after = new Set(texts(next));
  return [
    ...next.map((entry) => ({ content: entry.content, mark: before.has(entry.content) ? ("kept" as const) : ("added" as const) })),
    ...previous.filter((entry) => !after.has(entry.content)).map((entry) => ({ content: entry.content, mark: "removed" as const })),
  ];
}

/** From the first step's start to the last step's end. */
export function planElapsed(entries: readonly PlanEntryView[], timing: Readonly<Record<string, PlanTiming>>): number | undefined {
  let start: number | undefined;
  let end: number | undefined;
  for (const entry of entries) {
    const times = Object.hasOwn(timing, entry.content) ? timing[entry.content] : undefined;
    if (times?.startedAt !== undefined && (start === undefined || times.startedAt < start)) start = times.startedAt;
    if (times?.endedAt !== undefined && (end === undefined || times.endedAt > end)) end = times.endedAt;
  }
  return start !== undefined && end !== undefined && end >= start ? end - start : undefined;
}

export function entryElapsed(timing: Readonly<Record<string, PlanTiming>>, content: string, now: number): number | undefined {
  const times = Object.hasOwn(timing, content) ? timing[content] : undefined;
  if (times?.startedAt === undefined) return undefined;
  return Math.max(0, (times.endedAt ?? now) - times.startedAt);
}

export function doneCount(entries: readonly PlanEntryView[]): number {
  return entries.filter((entry) => entry.status === "completed").length;
}

/** "<done> of <total> done" open, "<total> step(s) · <done> done" closed; "marked done" when stale. */
export function planCountText(entries: readonly PlanEntryView[], open: boolean, stale: PlanStale): string {
  const done = doneCount(entries);
  const word = stale ? "marked done" : "done";
  return open ? `${done} of ${entries.length} ${word}` : `${stepsWord(entries.length)} · ${done} ${word}`;
}

// ---- progress over the transcript ----

export const MOVED_ON_TOOL_CALLS = 40;

const unfinished = (entries: readonly PlanEntryView[]) => entries.some((entry) => entry.status !== "completed");

interface Scan {
  readonly snapshots: (readonly PlanEntryView[])[];
  readonly userAfter: boolean;
  readonly toolsAfter: number;
}

// The scan's state after each message; plans in a list that shares its start between states.
interface ScanState {
  readonly plans: PlanLink | null;
  readonly userAfter: boolean;
  readonly toolsAfter: number;
}
interface PlanLink {
  readonly entries: readonly PlanEntryView[];
  readonly before: PlanLink | null;
}

const SCAN_START: ScanState = { plans: null, userAfter: false, toolsAfter: 0 };

function scanStep(state: ScanState, message: TranscriptMessage): ScanState {
  let { plans, userAfter, toolsAfter } = state;
  if (message.author === "user" && plans !== null) userAfter = true;
  for (const block of message.blocks ?? []) {
    if (block.kind === "plan") {
      plans = { entries: block.entries, before: plans };
      userAfter = false;
      toolsAfter = 0;
    } else if (block.kind === "tool") toolsAfter += 1;
  }
  return plans === state.plans && userAfter === state.userAfter && toolsAfter === state.toolsAfter ? state : { plans, userAfter, toolsAfter };
}

function snapshotsOf(plans: PlanLink | null): (readonly PlanEntryView[])[] {
  const snapshots: (readonly PlanEntryView[])[] = [];
  for (let link = plans; link; link = link.before) snapshots.push(link.entries);
  return snapshots.reverse();
}

function scan(messages: readonly TranscriptMessage[]): Scan {
  const state = messages.reduce(scanStep, SCAN_START);
  return { snapshots: snapshotsOf(state.plans), userAfter: state.userAfter, toolsAfter: state.toolsAfter };
}

export type PlanScanner = (messages: readonly TranscriptMessage[]) => Scan;

/**
 * The scan of successive transcripts that mostly differ at their end, as a streaming flush does:
 * only the messages from the first changed one are read again.
 */
export function createPlanScanner(): PlanScanner {
  const fold = createPrefixFold(SCAN_START, scanStep);
  let last: { plans: PlanLink | null; snapshots: (readonly PlanEntryView[])[] } = { plans: null, snapshots: [] };
  return (messages) => {
    const state = fold(messages);
    if (state.plans !== last.plans) last = { plans: state.plans, snapshots: snapshotsOf(state.plans) };
    return { snapshots: last.snapshots, userAfter: state.userAfter, toolsAfter: state.toolsAfter };
  };
}

const signature = (entries: readonly PlanEntryView[]) => JSON.stringify(entries.map((entry) => [entry.content, entry.status]));

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

/**
 * The plan progress of a transcript, carried on from the previous one so step clocks run from
 * the moment a step was first seen in progress; unchanged input gives the very same object.
 */
export function planProgress(
  messages: readonly TranscriptMessage[],
  facts: { readonly turnActive: boolean; readonly runFailed: boolean; readonly now: number },
  previous: PlanProgressModel | null,
  scanner: PlanScanner = scan,
): PlanProgressModel {
  const { snapshots: found, userAfter, toolsAfter } = scanner(messages);
  const snapshots = previous && sameList(previous.snapshots, found) ? previous.snapshots : found;
  const latest = snapshots.at(-1) ?? [];
  let stale: PlanStale = null;
  if (latest.length > 0 && unfinished(latest)) {
    if (!facts.turnActive || userAfter) stale = "ended";
    else if (toolsAfter >= MOVED_ON_TOOL_CALLS) stale = "moved-on";
  }
  const failed = facts.runFailed && latest.some((entry) => entry.status === "in_progress");
  const timing: Record<string, PlanTiming> = { ...(previous?.timing ?? {}) };
  let changed = false;
  const before = previous?.snapshots.at(-1) ?? [];
  for (const entry of latest) {
    const known = Object.hasOwn(timing, entry.content) ? timing[entry.content] : undefined;
    const wasActive = before.some((old) => old.content === entry.content && old.status === "in_progress");
    if (entry.status === "in_progress" && !wasActive && known?.startedAt === undefined) {
      timing[entry.content] = { startedAt: facts.now };
      changed = true;
    } else if (known?.startedAt !== undefined && known.endedAt === undefined && (entry.status === "completed" || failed)) {
      timing[entry.content] = { ...known, endedAt: facts.now };
      changed = true;
    }
  }
  const revision = previous?.snapshots === snapshots ? previous.revision : Math.max(1, new Set(snapshots.map(signature)).size);
  if (
    previous &&
    previous.snapshots === snapshots &&
    !changed &&
    previous.revision === revision &&
    previous.failed === failed &&
    previous.stale === stale
  ) {
    return previous;
  }
  return { snapshots, timing: changed ? timing : (previous?.timing ?? timing), revision, failed, stale };
}

/** The current step: the first in progress, else the first not completed. */
export function currentStep(entries: readonly PlanEntryView[]): number {
  const active = entries.findIndex((entry) => entry.status === "in_progress");
  return active >= 0 ? active : entries.findIndex((entry) => entry.status !== "completed");
}

/** Five items around the current step, starting two before it, clamped to the list. */
export function stepWindow(total: number, current: number, size = 5): { readonly start: number; readonly end: number } {
  if (total <= size) return { start: 0, end: total };
  const start = Math.min(Math.max(0, current - 2), total - size);
  return { start, end: start + size };
}

// ---- plan review ----

const LOOKS_LIKE_MARKDOWN = /^(?:#{1,3}\s|\d+\.\s+\[[ xX]\])/m;

export function planReviewText(markdown: string | undefined, entries: readonly PlanEntryView[]): string {
  if (markdown && markdown.trim() !== "") return markdown;
  if (entries.length === 1 && LOOKS_LIKE_MARKDOWN.test(entries[0]!.content)) return entries[0]!.content;
  if (entries.length === 0) return "";
  return [
    "# Implementation plan",
    "",
    "Review the proposed steps, edit anything that needs adjustment, then start the build.",
    "",
    ...entries.map((entry, index) => `${index + 1}. [${entry.status === "completed" ? "x" : " "}] ${entry.content}`),
  ].join("\n");
}

type MarkdownNode = { readonly type: string; readonly ordered?: boolean | null; readonly children?: readonly MarkdownNode[] };

/**
 * The steps of a plan written in markdown, as its body draws them: the items of its numbered lists
 * that sit in no other list, else (a plan without numbered lists) of its bulleted ones.
 */
export function markdownStepCount(markdown: string): number {
  const items = { numbered: 0, bulleted: 0 };
  const visit = (node: MarkdownNode) => {
    if (node.type === "list") {
      items[node.ordered ? "numbered" : "bulleted"] += node.children?.length ?? 0;
      return;
    }
    node.children?.forEach(visit);
  };
  visit(fromMarkdown(markdown));
  return items.numbered || items.bulleted;
}

/** A plan whose only entry is markdown renders as a review card without review. */
export function isMarkdownPlan(entries: readonly PlanEntryView[]): boolean {
  return entries.length === 1 && LOOKS_LIKE_MARKDOWN.test(entries[0]!.content);
}

export type ReviewStatus = "unavailable" | "approved" | "discarded" | "revising" | "reviewing" | "implementing" | "draft";

export const REVIEW_LABELS: Readonly<Record<ReviewStatus, string>> = {
  approved: "Approved",
  discarded: "Discarded",
  revising: "Revising",
  reviewing: "Review the proposed approach",
  implementing: "Implementing",
  unavailable: "Session ended before approval",
  draft: "",
};

export function reviewStatus(review: { readonly outcome?: string; readonly pending: boolean; readonly supported: boolean }, entries: readonly PlanEntryView[]): ReviewStatus {
  if (review.pending && !review.supported) return "unavailable";
  if (review.outcome === "approved") return "approved";
  if (review.outcome === "discarded" || review.outcome === "abandoned") return "discarded";
  if (review.outcome === "revising") return "revising";
  if (review.pending) return "reviewing";
  if (entries.some((entry) => entry.status === "in_progress")) return "implementing";
  return "draft";
}

/** "<n> step(s) · <label>", beside the title. */
export function reviewCountText(count: number, status: ReviewStatus): string {
  const label = REVIEW_LABELS[status];
  return `${stepsWord(count)}${label ? ` · ${label}` : ""}`;
}

/** "Implementation runs in <mode>." for a known mode, else "Approving answers “<name>”.". */
export function approveNote(options: readonly PermissionOption[]): string | undefined {
  const approve = options.find((option) => option.kind.startsWith("allow")) ?? options[0];
  if (!approve) return undefined;
  const mode = MODE_PRESETS.find((preset) => preset.id === approve.optionId);
  if (approve.optionId === SYNTHETIC_PLAN_MODE.id) return `Implementation runs in ${SYNTHETIC_PLAN_MODE.label}.`;
  if (mode) return `Implementation runs in ${mode.label}.`;
  return approve.name.trim() !== "" ? `Approving answers “${approve.name.trim()}”.` : undefined;
}

export const PlanTexts = Object.freeze({
  approve: "Approve and implement",
  applying: "Applying…",
  requestChanges: "Request changes",
  discard: "Discard",
  changesHint: "Describe the changes you want to the plan.",
  insteadHint: "Tell the agent what to do instead.",
});
