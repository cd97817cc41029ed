import type { PromptQueueEntry } from "../chat/acp-events.ts";
import { isObject } from "../chat/json-values.ts";
import { parseJson, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";
import { pageSessionStorage } from "./page-environment.ts";

export type OutboxKind = "prompt" | "steer" | "interrupt";
export type OutboxState = "sending" | "accepted" | "failed";

/** A prompt on its way to the control plane, kept across a reload of the page. */
export interface OutboxEntry {
  readonly clientActionId: string;
  readonly text: string;
  readonly kind: OutboxKind;
  readonly state: OutboxState;
  /** Accepted into the server's prompt queue rather than delivered. */
  readonly held: boolean;
  readonly createdAt: number;
  readonly actionId?: string;
  readonly error?: string;
  /** The thread it was written in; empty for the run's own thread. */
  readonly threadId: string;
}

/** One prompt of the server's queue as the chat channel reports it. */
export type ServerQueuedPrompt = PromptQueueEntry;

export interface QueueRow {
  readonly id: string;
  readonly text: string;
  readonly status: "queued" | "sending" | "failed";
  readonly actionId?: string;
  readonly mine: boolean;
  readonly authorUserId?: string;
  readonly error?: string;
}

export const OUTBOX_MAX_AGE_MS = 86_400_000;
export const OutboxTexts = { notSent: "The message could not be sent." } as const;

const KINDS: ReadonlySet<string> = new Set(["prompt", "steer", "interrupt"]);
const STATES: ReadonlySet<string> = new Set(["sending", "accepted", "failed"]);
const WAITING_SERVER_STATES: ReadonlySet<string> = new Set(["queued", "sending"]);

export function outboxKey(runId: string): string {
  return `mzx.outbox.v1.${runId}`;
}

export interface OutboxStorageOptions {
  readonly threadId?: string;
  readonly storage?: StorageArea | null;
}

function entryOf(value: unknown, now: number): OutboxEntry | undefined {
  if (!isObject(value) || typeof value.clientActionId !== "string" || typeof value.text !== "string") return undefined;
  const createdAt = typeof value.createdAt === "number" && Number.isFinite(value.createdAt) ? value.createdAt : undefined;
  // An entry of unknown age is as good as an expired one.
  if (createdAt === undefined || now - createdAt >= OUTBOX_MAX_AGE_MS) return undefined;
  const kind = typeof value.kind === "string" && KINDS.has(value.kind) ? (value.kind as OutboxKind) : "prompt";
  const state = typeof value.state === "string" && STATES.has(value.state) ? (value.state as OutboxState) : "sending";
  return {
    clientActionId: value.clientActionId,
    text: value.text,
    kind,
    state,
    held: value.held === true,
    createdAt,
    ...(typeof value.actionId === "string" && value.actionId !== "" ? { actionId: value.actionId } : {}),
    ...(typeof value.error === "string" ? { error: value.error } : {}),
    threadId: typeof value.threadId === "string" ? value.threadId : "",
  };
}

function readAll(storage: StorageArea | null, runId: string, now: number): OutboxEntry[] {
  const raw = parseJson(readStored(storage, outboxKey(runId)));
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((item) => entryOf(item, now) ?? []);
}

function areaOf(options: OutboxStorageOptions): StorageArea | null {
  return options.storage === undefined ? pageSessionStorage() : options.storage;
}

/** The thread's entries of the run's outbox younger than a day; anything unreadable is left out. */
export function loadOutbox(runId: string, now: number, options: OutboxStorageOptions = {}): OutboxEntry[] {
  const threadId = options.threadId ?? "";
  return readAll(areaOf(options), runId, now).filter((entry) => entry.threadId === threadId);
}

/** Writes the thread's entries back, keeping those of the run's other threads; an empty list removes the key. */
export function saveOutbox(runId: string, entries: readonly OutboxEntry[], options: OutboxStorageOptions & { now?: number } = {}): void {
  const storage = areaOf(options);
  const threadId = options.threadId ?? "";
  const others = readAll(storage, runId, options.now ?? Date.now()).filter((entry) => entry.threadId !== threadId);
  const all = [...others, ...entries.map((entry) => ({ ...entry, threadId }))];
  writeStored(storage, outboxKey(runId), all.length === 0 ? null : JSON.stringify(all));
}

/** Follows the server's prompt queue: delivered and withdrawn prompts leave, failed ones keep their error. */
export function applyServerQueue(entries: readonly OutboxEntry[], prompts: readonly ServerQueuedPrompt[]): readonly OutboxEntry[] {
  const byAction = new Map(prompts.map((prompt) => [prompt.actionId, prompt]));
  let changed = false;
  const next: OutboxEntry[] = [];
  for (const entry of entries) {
    const prompt = entry.actionId === undefined ? undefined : byAction.get(entry.actionId);
    if (!prompt || entry.state === "failed") {
      next.push(entry);
      continue;
    }
    if (prompt.state === "delivered" || prompt.state === "withdrawn") {
      changed = true;
      continue;
    }
    if (prompt.state === "failed") {
      changed = true;
      next.push({ ...entry, state: "failed", error: prompt.error || OutboxTexts.notSent });
      continue;
    }
    next.push(entry);
  }
  return changed ? next : entries;
}

/** At a turn's end, held steer prompts that the server no longer lists were taken into that turn. */
export function pruneAtTurnEnd(entries: readonly OutboxEntry[], prompts: readonly ServerQueuedPrompt[]): readonly OutboxEntry[] {
  const listed = new Set(prompts.map((prompt) => prompt.actionId));
  const next = entries.filter(
    (entry) => !(entry.state === "accepted" && entry.held && entry.kind === "steer" && (entry.actionId === undefined || !listed.has(entry.actionId))),
  );
  return next.length === entries.length ? entries : next;
}

/**
 * Entries this page has not seen waiting, against a queue the server reported whole: those it lists
 * still wait, the others left it (delivered or withdrawn) before this page could see them go.
 */
export function pruneUnlisted(entries: readonly OutboxEntry[], prompts: readonly ServerQueuedPrompt[], unconfirmed: ReadonlySet<string>): readonly OutboxEntry[] {
  const waiting = new Set(prompts.filter((prompt) => WAITING_SERVER_STATES.has(prompt.state)).map((prompt) => prompt.actionId));
  const next = entries.filter(
    (entry) => !(entry.state === "accepted" && unconfirmed.has(entry.clientActionId) && (entry.actionId === undefined || !waiting.has(entry.actionId))),
  );
  return next.length === entries.length ? entries : next;
}

/** Whether the server's queue holds the action as still waiting. */
export function isWaiting(prompts: readonly ServerQueuedPrompt[], actionId: string | undefined): boolean {
  return actionId !== undefined && prompts.some((prompt) => prompt.actionId === actionId && WAITING_SERVER_STATES.has(prompt.state));
}

/** The composer's queue: the server's waiting prompts in its order, then this page's own unsettled ones. */
export function queueRows(prompts: readonly ServerQueuedPrompt[], entries: readonly OutboxEntry[], me: string): QueueRow[] {
  const rows: QueueRow[] = [];
  const shown = new Set<OutboxEntry>();
  for (const prompt of prompts) {
    if (!WAITING_SERVER_STATES.has(prompt.state)) continue;
    const entry = entries.find((candidate) => candidate.actionId === prompt.actionId);
    if (entry) shown.add(entry);
    const author = prompt.authorUserId ?? "";
    rows.push({
      id: entry?.clientActionId ?? prompt.actionId,
      text: prompt.text || entry?.text || "",
      status: prompt.state === "sending" ? "sending" : "queued",
      actionId: prompt.actionId,
      mine: entry !== undefined || author === me,
      ...(author !== "" && author !== me ? { authorUserId: author } : {}),
    });
  }
  for (const entry of entries) {
    if (shown.has(entry) || (entry.state === "accepted" && !entry.held)) continue;
    rows.push({
      id: entry.clientActionId,
      text: entry.text,
      status: entry.state === "failed" ? "failed" : "sending",
      mine: true,
      ...(entry.actionId !== undefined ? { actionId: entry.actionId } : {}),
      ...(entry.error !== undefined ? { error: entry.error } : {}),
    });
  }
  return rows;
}

export const Outbox = { loadOutbox, saveOutbox, applyServerQueue, pruneAtTurnEnd, pruneUnlisted, queueRows } as const;
