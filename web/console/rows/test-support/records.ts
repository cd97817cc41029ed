// Thread records in the converter's shape, for the rows' tests, test page and benchmarks.
import type { ThreadRecord, ThreadRecordPart } from "../../transcript/thread-record.ts";

const BASE = Date.parse("2026-03-04T10:00:00Z");

export interface RecordOptions {
  readonly at?: number;
  readonly custom?: Record<string, unknown>;
  readonly running?: boolean;
  readonly parts?: readonly ThreadRecordPart[];
  readonly attachments?: readonly string[];
}

function record(id: string, role: ThreadRecord["role"], text: string | null, options: RecordOptions): ThreadRecord {
  const parts: ThreadRecordPart[] = [...(text !== null ? [{ type: "text" as const, text }] : []), ...(options.parts ?? [])];
  const attachments = (options.attachments ?? []).map((name, index) => ({
    id: `${id}-att-${index}`,
    type: "file" as const,
    name,
    contentType: "application/octet-stream",
    status: { type: "complete" as const },
    content: [],
  }));
  return {
    id,
    role,
    content: parts,
    createdAt: new Date(BASE + (options.at ?? 0)),
    ...(options.running ? { status: { type: "running" as const } } : {}),
    ...(attachments.length > 0 ? { attachments } : {}),
    ...(options.custom ? { metadata: { custom: options.custom } } : {}),
  };
}

export const userRecord = (id: string, text: string, options: RecordOptions = {}) => record(id, "user", text, options);
export const assistantRecord = (id: string, text: string | null, options: RecordOptions = {}) =>
  record(id, "assistant", text, { ...options, custom: { turnWork: { hadTools: false, elapsedMs: 1_000 }, ...options.custom } });
export const systemRecord = (id: string, text: string, options: RecordOptions = {}) =>
  record(id, "system", text, { ...options, custom: { tone: "warning", ...options.custom } });

const WORDS = ["build", "test", "render", "scroll", "search", "branch", "commit", "review", "deploy", "fix", "patch", "merge"];

/** A long session: alternating prompts and replies whose texts vary with a seed. */
export function longSession(count: number, options: { readonly word?: string; readonly wordEvery?: number } = {}): ThreadRecord[] {
  const records: ThreadRecord[] = [];
  let seed = 7;
  const next = () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed;
  };
  for (let index = 0; index < count; index += 1) {
    const length = 8 + (next() % 40);
    const words: string[] = [];
    for (let word = 0; word < length; word += 1) words.push(WORDS[next() % WORDS.length]!);
    if (options.word && options.wordEvery && index % options.wordEvery === 0) words.splice(3, 0, options.word);
    const text = words.join(" ");
    const id = `m${index}`;
    records.push(index % 2 === 0 ? userRecord(id, text, { at: index * 1_000 }) : assistantRecord(id, text, { at: index * 1_000 }));
  }
  return records;
}
