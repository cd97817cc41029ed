// The persisted queue of captured events: serialised changes over browser storage, with an
// in-memory copy that carries the queue when storage cannot.

import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import type { DiagnosticsStorage } from "./diagnostics-storage.ts";
import type { QueuedErrorEntry } from "./diagnostics-types.ts";

export const QUEUE_STORAGE_KEY = "mirtolex.diagnostics.queue.v1";
export const QUEUE_MAX_AGE_MS = 604_800_000;
/**
 * Other state shares the origin's few megabytes of local storage (tabs, layouts, drafts), so the
 * stored queue text is held to this many characters as well as to its entry count.
 */
export const QUEUE_MAX_CHARS = 1_048_576;

const VERSION = 1;

export interface DiagnosticsQueueOptions {
  storage: DiagnosticsStorage;
  capacity?: number;
  maxAgeMs?: number;
  maxChars?: number;
  now?: () => number;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

export function isQueuedEntry(value: unknown): value is QueuedErrorEntry {
  if (!isObject(value)) return false;
  const { account, key, queuedAt, info, event } = value;
  return (
    (account === null || typeof account === "string") &&
    typeof key === "string" &&
    typeof queuedAt === "number" &&
    isObject(info) &&
    isObject(event) &&
    typeof event.eventId === "string"
  );
}

type Change = (entries: readonly QueuedErrorEntry[]) => readonly QueuedErrorEntry[] | null;

export class DiagnosticsQueue {
  private readonly storage: DiagnosticsStorage;
  private readonly capacity: number;
  private readonly maxAgeMs: number;
  private readonly maxChars: number;
  private readonly now: () => number;
  private memory: readonly QueuedErrorEntry[] = [];
  private chain: Promise<unknown> = Promise.resolve();

  constructor(options: DiagnosticsQueueOptions) {
    this.storage = options.storage;
    this.capacity = options.capacity ?? DiagnosticsLimits.queuedErrors;
    this.maxAgeMs = options.maxAgeMs ?? QUEUE_MAX_AGE_MS;
    this.maxChars = options.maxChars ?? QUEUE_MAX_CHARS;
    this.now = options.now ?? Date.now;
  }

  /** Ignored when an entry with the same event id is queued. */
  add(entry: QueuedErrorEntry): Promise<void> {
    return this.change((entries) =>
      entries.some((queued) => queued.event.eventId === entry.event.eventId) ? null : [...entries, entry],
    ).then(() => undefined);
  }

  remove(eventIds: ReadonlySet<string>): Promise<void> {
    return this.change((entries) => entries.filter((entry) => !eventIds.has(entry.event.eventId))).then(() => undefined);
  }

  /** Gives every entry captured while signed out to this account. */
  adopt(account: string): Promise<void> {
    return this.change((entries) =>
      entries.some((entry) => entry.account === null)
        ? entries.map((entry) => (entry.account === null ? { ...entry, account } : entry))
        : null,
    ).then(() => undefined);
  }

  list(): Promise<readonly QueuedErrorEntry[]> {
    return this.change(() => null);
  }

  /** Resolves once every earlier change has finished. */
  settled(): Promise<void> {
    return this.list().then(() => undefined);
  }

  private change(apply: Change): Promise<readonly QueuedErrorEntry[]> {
    const run = this.chain.then(async () => {
      const live = this.live(await this.read());
      const next = apply(live);
      if (next === null) return live;
      return this.write(next);
    });
    // A failed change never stops the ones after it.
    this.chain = run.catch(() => undefined);
    return run;
  }

  private async read(): Promise<readonly QueuedErrorEntry[]> {
    let text: string | null;
    try {
      text = await this.storage.getItem(QUEUE_STORAGE_KEY);
    } catch {
      text = null;
    }
    if (text === null || text === undefined) return this.memory;
    let stored: unknown;
    try {
      stored = JSON.parse(text);
    } catch {
      return this.memory;
    }
    if (!isObject(stored) || stored.v !== VERSION || !Array.isArray(stored.entries)) return [];
    const entries: unknown[] = stored.entries;
    return entries.every(isQueuedEntry) ? entries : entries.filter(isQueuedEntry);
  }

  private live(entries: readonly QueuedErrorEntry[]): readonly QueuedErrorEntry[] {
    const horizon = this.now() - this.maxAgeMs;
    return entries.every((entry) => entry.queuedAt >= horizon) ? entries : entries.filter((entry) => entry.queuedAt >= horizon);
  }

  private async write(entries: readonly QueuedErrorEntry[]): Promise<readonly QueuedErrorEntry[]> {
    let kept = entries.length > this.capacity ? entries.slice(entries.length - this.capacity) : entries;
    let text = JSON.stringify({ v: VERSION, entries: kept });
    if (text.length > this.maxChars) {
      // Drop the oldest until the stored text fits its budget.
      const texts = kept.map((entry) => JSON.stringify(entry));
      let chars = text.length;
      let first = 0;
      while (first < texts.length && chars > this.maxChars) {
        chars -= texts[first]!.length + (texts.length - first > 1 ? 1 : 0);
        first++;
      }
      kept = kept.slice(first);
      text = `{"v":${VERSION},"entries":[${texts.slice(first).join(",")}]}`;
    }
    this.memory = kept;
    try {
      if (kept.length === 0) await this.storage.removeItem(QUEUE_STORAGE_KEY);
      else await this.storage.setItem(QUEUE_STORAGE_KEY, text);
    } catch {
      // The in-memory copy carries the queue for this page.
    }
    return kept;
  }
}
