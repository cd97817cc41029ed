// Seeded inputs for the transcript benchmarks: stored threads shaped like long agent runs (text,
// thoughts, plans, and tool calls on a share of the replies, some with three or more), the live
// log of such a run as the chat client reports it, the streaming script the sandbox stand-in
// plays, and a long shell command line. The same seed gives the same inputs.
import { seeded } from "../../testing/seeded-random.ts";
import type { ChatEvent } from "../../web/console/transcript/session-state.ts";
import type { TranscriptBlock, TranscriptMessage } from "../../web/console/transcript/transcript-message.ts";

export type StoredBlock =
  | { readonly kind: "text" | "thought"; readonly text: string }
  | { readonly kind: "tool"; readonly toolCallId: string; readonly title: string; readonly toolKind: string; readonly status: string }
  | { readonly kind: "plan"; readonly entries: readonly { content: string; priority: string; status: string }[] };

/** One finished turn: the prompt and the agent's reply, as the thread store keeps it. */
export interface StoredTurn {
  readonly prompt: string;
  readonly reply: string;
  readonly blocks: readonly StoredBlock[];
  readonly stopReason: string;
}

const WORDS = ["review", "the", "parser", "cache", "builds", "tests", "module", "flush", "row", "thread", "index", "value", "agent", "fixes", "a", "small", "fault", "in"];
const TOOL_KINDS = ["read", "search", "execute", "edit"] as const;

function sentence(random: () => number, words: number): string {
  const out: string[] = [];
  for (let index = 0; index < words; index += 1) out.push(WORDS[Math.floor(random() * WORDS.length)]!);
  return `${out.join(" ")}.`;
}

/** How many tool calls each of `turns` replies makes, `toolCalls` in all: most none or one, a tenth three to five. */
function toolCallsPerTurn(random: () => number, turns: number, toolCalls: number): number[] {
  const counts = Array.from({ length: turns }, () => 0);
  let left = toolCalls;
  for (let turn = 0; turn < turns && left > 0; turn += 1) {
    const many = random() < 0.1 ? 3 + Math.floor(random() * 3) : random() < 0.45 ? 1 : 0;
    counts[turn] = Math.min(many, left);
    left -= counts[turn]!;
  }
  for (let turn = 0; left > 0; turn = (turn + 1) % turns, left -= 1) counts[turn]! += 1;
  return counts;
}

/** `turns` finished turns (twice as many messages) with `toolCalls` tool calls among them. */
export function storedTurns(turns: number, options: { toolCalls?: number; seed?: number; tag?: string } = {}): StoredTurn[] {
  const random = seeded(options.seed ?? 41);
  const tag = options.tag ?? "a";
  const calls = toolCallsPerTurn(random, turns, options.toolCalls ?? Math.round(turns * 0.6));
  return calls.map((count, turn) => {
    const blocks: StoredBlock[] = [];
    if (random() < 0.3) blocks.push({ kind: "thought", text: sentence(random, 12) });
    blocks.push({ kind: "text", text: sentence(random, 8 + Math.floor(random() * 30)) });
    if (random() < 0.05) {
      blocks.push({
        kind: "plan",
        entries: [0, 1, 2].map((entry) => ({ content: sentence(random, 5), priority: "medium", status: entry === 0 ? "completed" : "pending" })),
      });
    }
    for (let call = 0; call < count; call += 1) {
      const toolKind = TOOL_KINDS[Math.floor(random() * TOOL_KINDS.length)]!;
      blocks.push({ kind: "tool", toolCallId: `toolu_${tag}_${turn}_${call}`, title: `rg -n "case${turn}" src/${call}`, toolKind, status: "completed" });
    }
    if (count > 0) blocks.push({ kind: "text", text: sentence(random, 10) });
    const reply = blocks.flatMap((block) => (block.kind === "text" ? [block.text] : [])).join("\n\n");
    return { prompt: `Task ${tag}${turn}: ${sentence(random, 6)}`, reply, blocks, stopReason: "end_turn" };
  });
}

const CREATED_AT = "2026-12-01T10:00:00.000Z";

function transcriptBlock(block: StoredBlock): TranscriptBlock {
  return block.kind === "tool" ? { kind: "tool", toolCallId: block.toolCallId, title: block.title, toolKind: block.toolKind, status: block.status } : block;
}

/** The stored thread of those turns as the page holds it: a user message and a reply per turn. */
export function storedThread(turns: readonly StoredTurn[], threadId = "th_1"): TranscriptMessage[] {
  return turns.flatMap((turn, index): TranscriptMessage[] => [
    { id: `${threadId}_${index}_user`, author: "user", blocks: [{ kind: "text", text: turn.prompt }], createdAt: CREATED_AT, authorUserId: "u1" },
    { id: `${threadId}_${index}_agent`, author: "assistant", blocks: turn.blocks.map(transcriptBlock), createdAt: CREATED_AT, closed: true },
  ]);
}

/**
 * The live log of `turns` turns as the chat client reports it: the prompt, the reply streamed in
 * chunks, tool calls with their updates, now and then a plan, and a turn end.
 */
export function recordedLog(turns: number, options: { toolCalls?: number; seed?: number } = {}): ChatEvent[] {
  const events: ChatEvent[] = [];
  storedTurns(turns, { toolCalls: options.toolCalls ?? turns, seed: options.seed ?? 7, tag: "l" }).forEach((turn, index) => {
    events.push({ kind: "message_delta", delta: { role: "user", text: turn.prompt, authorUserId: "u1", messageId: `user_${index}` } });
    let part = 0;
    for (const block of turn.blocks) {
      if (block.kind === "text" || block.kind === "thought") {
        // A reply arrives as a few chunks of its text.
        const role = block.kind === "text" ? "assistant" : "thought";
        for (const chunk of block.text.match(/.{1,40}/gs) ?? []) events.push({ kind: "message_delta", delta: { role, text: chunk, messageId: `msg_${index}_${part}` } });
        part += 1;
      } else if (block.kind === "plan") {
        events.push({ kind: "plan", plan: { entries: block.entries, source: "native" } });
      } else if (block.kind === "tool") {
        const { toolCallId } = block;
        events.push({
          kind: "tool_call",
          call: { toolCallId, title: block.title, kind: block.toolKind, status: "pending", raw: { toolCallId, kind: block.toolKind, rawInput: { command: block.title } } },
        });
        events.push({ kind: "tool_call_update", update: { toolCallId, status: "in_progress", raw: { toolCallId, status: "in_progress" } } });
        events.push({ kind: "tool_call_update", update: { toolCallId, status: "completed", raw: { toolCallId, status: "completed", rawOutput: `src/a.ts:${index}: case${index}` } } });
      }
    }
    events.push({ kind: "turn_ended", stopReason: "end_turn", planEmulated: false });
  });
  return events;
}

/** What the sandbox streams in one turn: `chunks` chunks `intervalMs` apart, each with a token of its own. */
export interface StreamingScript {
  readonly intervalMs: number;
  readonly chunks: readonly string[];
}

/** The token of chunk `index`: fixed width, so no token is part of another. */
export const chunkToken = (index: number): string => `k${String(index).padStart(5, "0")}`;

export function streamingScript(chunks: number, intervalMs = 5): StreamingScript {
  return { intervalMs, chunks: Array.from({ length: chunks }, (_, index) => `${chunkToken(index)} `) };
}

/** A second, different thread of the same size to switch to. */
export function secondThreadTurns(turns: number): StoredTurn[] {
  return storedTurns(turns, { seed: 4242, tag: "b" });
}

export function batches<T>(items: readonly T[], size: number): T[][] {
  const result: T[][] = [];
  for (let start = 0; start < items.length; start += size) result.push(items.slice(start, start + size));
  return result;
}

/** A command line of about `bytes` characters: quoted words, substitutions, pipes and redirections. */
export function longCommand(bytes: number): string {
  const pieces = ["git -C repo log --oneline", "| head -5", "&& rg -n 'a|b' \"src dir\"", "2>/dev/null", "; echo \"$(pwd)\"", "|| cat <<< x"];
  const parts: string[] = [];
  let length = 0;
  for (let index = 0; length < bytes; index += 1) {
    const piece = pieces[index % pieces.length] as string;
    parts.push(piece);
    length += piece.length + 1;
  }
  return parts.join(" ");
}
