// Unsent text per session, kept in local storage for 30 days.

import { pageStorage, readStored, writeStored, type StorageArea } from "../projects/browser-store.ts";

export const DRAFT_PREFIX = "mzx:composer-draft:";
export const DRAFT_LIFETIME_MS = 2_592_000_000;

/** Local storage, which can also list its keys for the sweep. */
export interface DraftStorage extends StorageArea {
  readonly length: number;
  key(index: number): string | null;
}

export interface DraftOptions {
  readonly storage?: DraftStorage | null;
  readonly now?: () => number;
}

interface DraftRecord {
  readonly text: string;
  readonly savedAt: number;
}

function storageOf(options: DraftOptions): DraftStorage | null {
  return options.storage === undefined ? (pageStorage() as DraftStorage | null) : options.storage;
}

function parseRecord(raw: string | null): DraftRecord | null {
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    if (typeof value !== "object" || value === null) return null;
    const { text, savedAt } = value as Record<string, unknown>;
    if (typeof text !== "string" || typeof savedAt !== "number" || !Number.isFinite(savedAt)) return null;
    return { text, savedAt };
  } catch {
    return null;
  }
}

function live(record: DraftRecord | null, now: number): record is DraftRecord {
  return record !== null && now - record.savedAt <= DRAFT_LIFETIME_MS;
}

export function draftKey(key: string): string {
  return `${DRAFT_PREFIX}${key}`;
}

export function readDraft(key: string, now: number, options: DraftOptions = {}): string {
  if (key === "") return "";
  const record = parseRecord(readStored(storageOf(options), draftKey(key)));
  return live(record, now) ? record.text : "";
}

export function writeDraft(key: string, text: string, now: number, options: DraftOptions = {}): void {
  if (key === "") return;
  const value = text.trim() === "" ? null : JSON.stringify({ text, savedAt: now } satisfies DraftRecord);
  writeStored(storageOf(options), draftKey(key), value);
}

/** Removes every draft that is unreadable or expired. */
export function sweepDrafts(now: number, options: DraftOptions = {}): void {
  const storage = storageOf(options);
  if (!storage) return;
  try {
    const stale: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key === null || !key.startsWith(DRAFT_PREFIX)) continue;
      if (!live(parseRecord(storage.getItem(key)), now)) stale.push(key);
    }
    for (const key of stale) storage.removeItem(key);
  } catch {
    // A refused storage keeps what it has.
  }
}
