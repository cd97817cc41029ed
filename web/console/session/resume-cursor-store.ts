import { pageTimers, type Timers } from "../../api/transport/timers.ts";
import type { AcpBinding } from "../chat/acp-binding.ts";
import type { ResumeCursor } from "../chat/acp-client-options.ts";
import { isNonNegativeSafeInteger, isObject, isPositiveSafeInteger, nonEmptyText } from "../chat/json-values.ts";
import { TimerSlot } from "../chat/attach-scheduler.ts";
import { parseJson, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";
import { pageSessionStorage } from "./page-environment.ts";
import { threadKeyPart } from "./session-keys.ts";

export type CursorBinding = Pick<AcpBinding, "runtimeId" | "threadId" | "assignmentGeneration"> & {
  readonly runtimeSessionId?: string;
};

export function cursorKey(runId: string, threadId: string): string {
  return `mzx:acp-resume:${runId}:${threadKeyPart(threadId)}`;
}

function storageOf(storage: StorageArea | null | undefined): StorageArea | null {
  return storage === undefined ? pageSessionStorage() : storage;
}

/** The stored resume point of a thread, or undefined when there is none or it is not whole. */
export function readCursor(runId: string, threadId: string, storage?: StorageArea | null): ResumeCursor | undefined {
  const raw = parseJson(readStored(storageOf(storage), cursorKey(runId, threadId)));
  if (!isObject(raw)) return undefined;
  const runtimeId = nonEmptyText(raw.runtimeId);
  const boundThread = nonEmptyText(raw.threadId);
  const runtimeSessionId = nonEmptyText(raw.runtimeSessionId);
  const { assignmentGeneration, lastSequence } = raw;
  if (!runtimeId || !boundThread) return undefined;
  if (!isPositiveSafeInteger(assignmentGeneration) || !isNonNegativeSafeInteger(lastSequence)) return undefined;
  return {
    ...(runtimeSessionId ? { runtimeSessionId } : {}),
    runtimeId,
    threadId: boundThread,
    assignmentGeneration,
    lastSequence,
  };
}

function cursorOf(binding: CursorBinding, lastSequence: number): ResumeCursor {
  return {
    ...(binding.runtimeSessionId ? { runtimeSessionId: binding.runtimeSessionId } : {}),
    runtimeId: binding.runtimeId,
    threadId: binding.threadId,
    assignmentGeneration: binding.assignmentGeneration,
    lastSequence,
  };
}

export function writeCursor(
  runId: string,
  threadId: string,
  binding: CursorBinding,
  lastSequence: number,
  storage?: StorageArea | null,
): void {
  if (!isNonNegativeSafeInteger(lastSequence)) return;
  writeStored(storageOf(storage), cursorKey(runId, threadId), JSON.stringify(cursorOf(binding, lastSequence)));
}

function sameCursor(a: ResumeCursor, b: ResumeCursor): boolean {
  return (
    a.lastSequence === b.lastSequence &&
    a.runtimeId === b.runtimeId &&
    a.threadId === b.threadId &&
    a.assignmentGeneration === b.assignmentGeneration &&
    a.runtimeSessionId === b.runtimeSessionId
  );
}

export interface CursorWriterOptions {
  readonly runId: string;
  readonly threadId: string;
  readonly intervalMs?: number;
  readonly timers?: Timers;
  readonly storage?: StorageArea | null;
}

export interface CursorWriter {
  update(binding: CursorBinding, lastSequence: number): void;
  flush(): void;
  dispose(): void;
}

/** Writes the resume point at most once per interval, and at once on flush. */
export function createCursorWriter(options: CursorWriterOptions): CursorWriter {
  const intervalMs = options.intervalMs ?? 1_000;
  const storage = storageOf(options.storage);
  const timer = new TimerSlot(options.timers ?? pageTimers);
  let latest: ResumeCursor | undefined;
  let written: ResumeCursor | undefined;
  let disposed = false;

  const write = () => {
    timer.clear();
    // A new binding at the same sequence is a different resume point and is written too.
    if (!latest || (written && sameCursor(latest, written))) return;
    writeCursor(options.runId, options.threadId, latest, latest.lastSequence, storage);
    written = latest;
  };

  return {
    update(binding, lastSequence) {
      if (disposed || !isNonNegativeSafeInteger(lastSequence)) return;
      latest = cursorOf(binding, lastSequence);
      if (!timer.active) timer.set(write, intervalMs);
    },
    flush: write,
    dispose() {
      if (disposed) return;
      write();
      disposed = true;
      latest = undefined;
    },
  };
}

export const ResumeCursorStore = { readCursor, writeCursor, createCursorWriter } as const;
