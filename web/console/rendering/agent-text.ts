// The agent's markdown made ready for parsing: maths delimiters the parser knows, proposed-plan tags
// rewritten, and while streaming only the tail after the last block boundary repaired, so the stable
// blocks above it keep their exact text (and their parse cache). Raw HTML is left as written: the
// renderer's tree step shows it as text.
import remend from "remend";

import { closePlan, draftingPlan, hasOpenPlan, unwrapPlan } from "../transcript/plan-tags.ts";

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const DISPLAY_MATH = /\\\[([\s\S]*?)\\\]/g;
// Inline maths may not span a blank line.
const INLINE_MATH = /\\\(((?:(?!\n[ \t]*\n)[\s\S])*?)\\\)/g;

export interface AgentTextOptions {
  readonly streaming: boolean;
  /** Reasoning skips the tail repair: the renderer's own incomplete-markdown parsing handles it. */
  readonly reasoning?: boolean;
}

interface Fence {
  readonly char: string;
  readonly length: number;
}

function fenceOpening(line: string): Fence | null {
  const match = FENCE_OPEN.exec(line);
  if (!match) return null;
  const marks = match[1]!;
  // A backtick fence's info string may not hold a backtick.
  if (marks[0] === "`" && line.slice(match[0].length).includes("`")) return null;
  return { char: marks[0]!, length: marks.length };
}

function closesFence(line: string, fence: Fence): boolean {
  const match = FENCE_OPEN.exec(line);
  return !!match && match[1]![0] === fence.char && match[1]!.length >= fence.length && line.slice(match[0].length).trim() === "";
}

/** Rewrites prose outside inline code spans. */
function mapOutsideInlineCode(prose: string, rewrite: (text: string) => string): string {
  let out = "";
  let plain = "";
  let at = 0;
  while (at < prose.length) {
    if (prose[at] !== "`") {
      plain += prose[at++];
      continue;
    }
    let run = 1;
    while (prose[at + run] === "`") run += 1;
    const ticks = "`".repeat(run);
    let close = prose.indexOf(ticks, at + run);
    while (close !== -1 && prose[close + run] === "`") {
      let skip = close;
      while (prose[skip] === "`") skip += 1;
      close = prose.indexOf(ticks, skip);
    }
    if (close === -1) {
      plain += ticks;
      at += run;
      continue;
    }
    out += rewrite(plain) + prose.slice(at, close + run);
    plain = "";
    at = close + run;
  }
  return out + rewrite(plain);
}

/** Rewrites every stretch of text outside fenced code (closed or still open). */
function mapOutsideFences(text: string, rewrite: (prose: string) => string): string {
  const lines = text.split("\n");
  const out: string[] = [];
  let prose: string[] = [];
  let fence: Fence | null = null;
  const flush = () => {
    if (prose.length) out.push(rewrite(prose.join("\n")));
    prose = [];
  };
  for (const line of lines) {
    if (fence) {
      out.push(line);
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    const opening = fenceOpening(line);
    if (opening) {
      flush();
      fence = opening;
      out.push(line);
      continue;
    }
    prose.push(line);
  }
  flush();
  return out.join("\n");
}

function rewriteProse(prose: string): string {
  return prose
    .replace(DISPLAY_MATH, (_, formula: string) => `\n\n$$\n${formula.trim()}\n$$\n\n`)
    .replace(INLINE_MATH, (_, formula: string) => `$$${formula.trim()}$$`);
}

/** While streaming an unfinished plan shows as a placeholder; once finished it is closed first. */
function rewritePlans(text: string, streaming: boolean): string {
  if (streaming) return hasOpenPlan(text) ? draftingPlan(text) : unwrapPlan(text);
  return unwrapPlan(closePlan(text));
}

interface BlockScan {
  /** Just after each blank line outside fenced code and "$$" maths. */
  readonly boundaries: number[];
  /** Whether the last whole line ends outside fenced code and maths. */
  readonly closed: boolean;
}

function scanBlocks(text: string): BlockScan {
  const boundaries: number[] = [];
  let fence: Fence | null = null;
  let inMath = false;
  let at = 0;
  while (at < text.length) {
    const end = text.indexOf("\n", at);
    if (end === -1) break;
    const line = text.slice(at, end);
    at = end + 1;
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    if (!inMath) {
      const opening = fenceOpening(line);
      if (opening) {
        fence = opening;
        continue;
      }
    }
    for (const match of line.matchAll(/\$\$/g)) {
      if (line[match.index - 1] !== "\\") inMath = !inMath;
    }
    if (!inMath && line.trim() === "") boundaries.push(at);
  }
  return { boundaries, closed: !fence && !inMath };
}

/** Every block boundary: the end of a blank line outside fenced code and "$$" maths. */
export function blockBoundaries(text: string): number[] {
  return scanBlocks(text).boundaries;
}

/** Whether `text` ends just after a block boundary, with nothing left open. */
export function endsAtBoundary(text: string): boolean {
  const scan = scanBlocks(text);
  return scan.closed && scan.boundaries.at(-1) === text.length;
}

/** Where the stable part ends: just after the last block boundary, 0 when there is none. */
export function lastBlockBoundary(text: string): number {
  return scanBlocks(text).boundaries.at(-1) ?? 0;
}

/**
 * Maths, tags and plan tags, outside fenced code and inline code spans. Inline constructs do not
 * reach across a block boundary, so each block is rewritten on its own: a block, once followed by
 * a boundary, reads the same however the reply goes on.
 */
export function normalizeAgentText(text: string, options: AgentTextOptions): string {
  const planned = rewritePlans(text, options.streaming);
  let out = "";
  let start = 0;
  for (const end of [...scanBlocks(planned).boundaries, planned.length]) {
    out += mapOutsideFences(planned.slice(start, end), (prose) => mapOutsideInlineCode(prose, rewriteProse));
    start = end;
  }
  return out;
}

/** The tail repair's options: an unfinished tag is text like any other, not cut off until it closes. */
export const REMEND_OPTIONS = { htmlTags: false } as const;

/** The stable part kept as it is, the tail after the last block boundary repaired. */
export function repairStreamingTail(text: string): string {
  const boundary = lastBlockBoundary(text);
  return text.slice(0, boundary) + remend(text.slice(boundary), REMEND_OPTIONS);
}

/** The text `MarkdownView` hands to the renderer. */
export function prepareAgentMarkdown(text: string, options: AgentTextOptions): string {
  const normalized = normalizeAgentText(text, options);
  return options.reasoning ? normalized : repairStreamingTail(normalized);
}
