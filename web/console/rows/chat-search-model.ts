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

// Messages are searched in chunks of about this many characters, each chunk's texts joined into
// one: a keystroke then runs a few long scans instead of one per message. Chunks are searched from
// the newest, so a common query stops early.
const CHUNK_CHARS = 32_768;
const SEPARATOR = "\u0000";

interface Chunk {
  /** The records it covers: `first` up to (not including) `end`. */
  readonly first: number;
  readonly end: number;
  /** The searchable records among them, by index, with their texts and where each starts in `lower`. */
  readonly members: readonly number[];
  readonly texts: readonly string[];
  readonly starts: readonly number[];
  readonly lower: string;
  readonly full: boolean;
}

interface Corpus {
  readonly records: readonly ThreadRecord[];
  readonly chunks: readonly Chunk[];
}

const corpusCache = new WeakMap<readonly ThreadRecord[], Corpus>();
// Weak: after a thread switch nothing here may keep the old thread's records alive.
let lastCorpus: WeakRef<Corpus> | null = null;

function chunksFrom(records: readonly ThreadRecord[], from: number): Chunk[] {
  const chunks: Chunk[] = [];
  let first = from;
  let members: number[] = [];
  let texts: string[] = [];
  let lowers: string[] = [];
  let starts: number[] = [];
  let size = 0;
  const close = (end: number, full: boolean) => {
    chunks.push({ first, end, members, texts, starts, lower: lowers.join(SEPARATOR), full });
    first = end;
    members = [];
    texts = [];
    lowers = [];
    starts = [];
    size = 0;
  };
  for (let index = from; index < records.length; index += 1) {
    const searchable = searchTextOf(records[index]!);
    if (!searchable) continue;
    members.push(index);
    texts.push(searchable.text);
    lowers.push(searchable.lower);
    starts.push(size);
    size += searchable.lower.length + SEPARATOR.length;
    if (size >= CHUNK_CHARS) close(index + 1, true);
  }
  if (members.length > 0 || chunks.length === 0) close(records.length, false);
  return chunks;
}

// The searchable texts of one list of records, built once per list. A list that shares its first
// records with the one before (a session that streams on) keeps the full chunks over them.
function corpusOf(records: readonly ThreadRecord[]): Corpus {
  const cached = corpusCache.get(records);
  if (cached) return cached;
  const kept: Chunk[] = [];
  const last = lastCorpus?.deref();
  if (last) {
    const previous = last.records;
    let same = 0;
    const limit = Math.min(previous.length, records.length);
    while (same < limit && previous[same] === records[same]) same += 1;
    for (const chunk of last.chunks) {
      if (!chunk.full || chunk.end > same) break;
      kept.push(chunk);
    }
  }
  const corpus: Corpus = { records, chunks: kept.concat(chunksFrom(records, kept.at(-1)?.end ?? 0)) };
  corpusCache.set(records, corpus);
  lastCorpus = new WeakRef(corpus);
  return corpus;
}

interface Match {
  readonly chunk: Chunk;
  readonly member: number;
  /** The offset in the member's own text. */
  readonly start: number;
  readonly occurrence: number;
}

// Every match in one chunk, oldest first; a match that runs into the next message's text is none.
function matchesIn(chunk: Chunk, needle: string): Match[] {
  const { lower, starts } = chunk;
  const matches: Match[] = [];
  let member = 0;
  let occurrence = 0;
  for (let at = lower.indexOf(needle); at !== -1; ) {
    while (member + 1 < starts.length && starts[member + 1]! <= at) {
      member += 1;
      occurrence = 0;
    }
    const end = member + 1 < starts.length ? starts[member + 1]! - SEPARATOR.length : lower.length;
    if (at + needle.length > end) {
      // Any later start in this message would run over its end too.
      if (member + 1 >= starts.length) break;
      at = lower.indexOf(needle, starts[member + 1]!);
      continue;
    }
    matches.push({ chunk, member, start: at - starts[member]!, occurrence });
    occurrence += 1;
    at = lower.indexOf(needle, at + needle.length);
  }
  return matches;
}

/** The newest hits (at most 500), oldest first. */
export function findHits(records: readonly ThreadRecord[], query: string): SearchHit[] {
  if (query === "") return [];
  const needle = foldCase(query);
  const { chunks } = corpusOf(records);
  const newestFirst: Match[][] = [];
  let total = 0;
  for (let index = chunks.length - 1; index >= 0 && total < MAX_HITS; index -= 1) {
    const matches = matchesIn(chunks[index]!, needle);
    if (matches.length === 0) continue;
    newestFirst.push(matches);
    total += matches.length;
  }
  const kept = newestFirst.reverse().flat().slice(Math.max(0, total - MAX_HITS));
  const count = records.length;
  return kept.map(({ chunk, member, start, occurrence }) => {
    const messageIndex = chunk.members[member]!;
    return {
      messageId: String(records[messageIndex]!.id ?? ""),
      messageIndex,
      occurrence,
      ...contextOf(chunk.texts[member]!, start, needle.length),
      position: (messageIndex / count) * 100,
    };
  });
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
