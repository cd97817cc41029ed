// Find in conversation: plain, case-insensitive substring hits over the text of user and assistant
// records. Hits are gathered from the newest record backwards so the newest ones are the ones kept.
import type { ThreadRecord } from "../transcript/thread-record.ts";
import { textsOf } from "./record-fields.ts";

export const MAX_HITS = 500;
const CONTEXT_CHARS = 36;

export interface SearchHit {
  readonly messageId: string;
  readonly messageIndex: number;
  /** Which occurrence of the query inside its message, counted from 0. */
  readonly occurrence: number;
  readonly before: string;
  readonly match: string;
  readonly after: string;
  /** The message's place in the transcript, 0–100. */
  readonly position: number;
}

interface SearchText {
  readonly text: string;
  readonly lower: string;
}

const textCache = new WeakMap<ThreadRecord, SearchText | null>();

// Lower-cases while keeping every offset, so a hit in the lowered text is the same span of the text.
export function foldCase(text: string): string {
  const lower = text.toLowerCase();
  if (lower.length === text.length) return lower;
  let folded = "";
  for (const char of text) {
    const low = char.toLowerCase();
    folded += low.length === char.length ? low : char;
  }
  return folded;
}

export function searchTextOf(record: ThreadRecord): SearchText | null {
  let cached = textCache.get(record);
  if (cached !== undefined) return cached;
  cached = record.role === "user" || record.role === "assistant" ? { text: textsOf(record).join("\n"), lower: "" } : null;
  if (cached) cached = { text: cached.text, lower: foldCase(cached.text) };
  textCache.set(record, cached);
  return cached;
}

function clean(text: string): string {
  return text.replace(/`|\*\*/g, "").replace(/\s+/g, " ");
}

function contextOf(text: string, start: number, length: number): Pick<SearchHit, "before" | "match" | "after"> {
  const from = Math.max(0, start - CONTEXT_CHARS);
  const to = Math.min(text.length, start + length + CONTEXT_CHARS);
  return {
    before: (from > 0 ? "…" : "") + clean(text.slice(from, start)).trimStart(),
    match: text.slice(start, start + length),
    after: clean(text.slice(start + length, to)).trimEnd() + (to < text.length ? "…" : ""),
  };
}

interface Corpus {
  readonly ids: readonly string[];
  readonly texts: readonly (SearchText | null)[];
}

const corpusCache = new WeakMap<readonly ThreadRecord[], Corpus>();

// The searchable texts of one list of records, built once per list so a keystroke only scans.
function corpusOf(records: readonly ThreadRecord[]): Corpus {
  let corpus = corpusCache.get(records);
  if (!corpus) {
    corpus = { ids: records.map((record) => String(record.id ?? "")), texts: records.map(searchTextOf) };
    corpusCache.set(records, corpus);
  }
  return corpus;
}

/** The newest hits (at most 500), oldest first. */
export function findHits(records: readonly ThreadRecord[], query: string): SearchHit[] {
  if (query === "") return [];
  const needle = foldCase(query);
  const { ids, texts } = corpusOf(records);
  const count = texts.length;
  const found: SearchHit[] = [];
  const starts: number[] = [];
  for (let index = count - 1; index >= 0 && found.length < MAX_HITS; index -= 1) {
    const searchable = texts[index];
    if (!searchable) continue;
    const lower = searchable.lower;
    let at = lower.indexOf(needle);
    if (at === -1) continue;
    starts.length = 0;
    for (; at !== -1; at = lower.indexOf(needle, at + needle.length)) starts.push(at);
    const total = starts.length;
    const position = (index / count) * 100;
    for (let occurrence = total - 1; occurrence >= 0 && found.length < MAX_HITS; occurrence -= 1) {
      found.push({ messageId: ids[index]!, messageIndex: index, occurrence, ...contextOf(searchable.text, starts[occurrence]!, needle.length), position });
    }
  }
  return found.reverse();
}

/** Offsets of every occurrence of the query in a text, case-insensitive. */
export function occurrencesIn(text: string, query: string): number[] {
  if (query === "") return [];
  const lower = foldCase(text);
  const needle = foldCase(query);
  const starts: number[] = [];
  for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, at + needle.length)) starts.push(at);
  return starts;
}

export function counterText(active: number, count: number): string {
  return count === 0 ? "0" : `${active + 1}/${count}`;
}
