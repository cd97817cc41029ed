// What tool rows and cards say about a call: shell commands, exit codes, error tails, diff
// statistics, truncated output, durations, links of web results and small captions.
import { isObject, type JsonObject } from "../chat/json-values.ts";
import { firstCommand } from "./read-only-command-classifier.ts";
import { claudeToolName } from "./tool-titles.ts";
import { askUserQuestion, stripStatusPrefix, type ToolRow } from "./tool-row.ts";
import type { ToolDiff } from "./transcript-message.ts";

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function metaObject(row: Pick<ToolRow, "meta">, ...path: readonly string[]): JsonObject | undefined {
  let value: unknown = row.meta;
  for (const key of path) {
    if (!isObject(value)) return undefined;
    value = value[key];
  }
  return isObject(value) ? value : undefined;
}

// --- compaction, mode switches, questions ---

export interface CompactionInfo {
  readonly preTokens: number;
  readonly postTokens: number;
  readonly durationMs?: number;
}

export function compactionInfo(row: Pick<ToolRow, "meta">): CompactionInfo | undefined {
  const compaction = metaObject(row, "contextCompaction");
  if (!compaction) return undefined;
  const { preTokens, postTokens, durationMs } = compaction;
  if (typeof preTokens !== "number" || typeof postTokens !== "number") return undefined;
  if (!Number.isFinite(preTokens) || !Number.isFinite(postTokens)) return undefined;
  return {
    preTokens,
    postTokens,
    ...(typeof durationMs === "number" && Number.isFinite(durationMs) ? { durationMs } : {}),
  };
}

export function compactionSkipped(row: Pick<ToolRow, "meta">): boolean {
  return metaObject(row, "contextCompaction")?.compacted === false;
}

const COMPACT_NUMBER = new Intl.NumberFormat("en", { notation: "compact", maximumFractionDigits: 1 });

export function compactionCaption(row: Pick<ToolRow, "meta" | "status">): string | undefined {
  const info = compactionInfo(row);
  if (!info || row.status !== "completed") return undefined;
  return `Compacted ${COMPACT_NUMBER.format(info.preTokens)} → ${COMPACT_NUMBER.format(info.postTokens)} tokens`;
}

export function switchModePlan(row: Pick<ToolRow, "toolKind" | "input">): string | undefined {
  if (row.toolKind !== "switch_mode") return undefined;
  for (const key of ["plan", "proposedPlan", "proposed_plan"]) {
    const plan = text(row.input?.[key]);
    if (plan !== "") return plan;
  }
  return undefined;
}

export interface QuestionRow {
  readonly header: string;
  readonly question: string;
  readonly answer: string;
  readonly detail: string;
}

export function questionRows(row: Pick<ToolRow, "title" | "input" | "output" | "status">): QuestionRow[] {
  const asked = askUserQuestion(row);
  if (asked !== undefined) {
    return [{ header: "", question: asked, answer: row.status === "completed" ? row.output.trim() : "", detail: "" }];
  }
  const questions = row.input?.questions;
  if (!Array.isArray(questions)) return [];
  return questions.flatMap((entry): QuestionRow[] => {
    if (!isObject(entry) || text(entry.question) === "") return [];
    const question = entry.question as string;
    const marker = `"${question}"="`;
    const at = row.output.indexOf(marker);
    const rest = at < 0 ? undefined : row.output.slice(at + marker.length);
    let chosen: { label: string; description: string } | undefined;
    if (rest !== undefined && Array.isArray(entry.options)) {
      for (const option of entry.options) {
        const label = isObject(option) && typeof option.label === "string" ? option.label : "";
        if (label === "" || !rest.startsWith(label) || (chosen && chosen.label.length >= label.length)) continue;
        chosen = { label, description: isObject(option) && typeof option.description === "string" ? option.description : "" };
      }
    }
    return [{ header: text(entry.header), question, answer: chosen?.label ?? "", detail: chosen?.description ?? "" }];
  });
}

// --- shell commands ---

const SHELL_KIND = /^(?:execute|exec|command|shell|bash|terminal|test)$/i;
const COMMAND_MARKS = ["&&", "||", "|", ";", "<", ">", "`", "$("];
const COMMAND_WORDS = new Set([
  "sh", "bash", "zsh", "env", "printf", "echo", "ls", "cat", "sed", "awk", "rg", "grep", "find", "git", "pnpm", "npm",
  "npx", "yarn", "bun", "go", "python", "python3", "node", "pwd", "cd", "make", "cargo", "curl", "wget", "docker",
  "kubectl", "helm", "mkdir", "rm", "cp", "mv", "touch", "chmod", "head", "tail", "wc", "sort", "uniq", "xargs", "test", "[",
]);

export function isShellKind(row: Pick<ToolRow, "toolKind">): boolean {
  return SHELL_KIND.test(row.toolKind);
}

/** Whitespace collapsed, and one pair of quotes around the whole text removed when that is safe. */
export function unquote(command: string): string {
  const collapsed = command.replace(/\s+/g, " ").trim();
  const quote = collapsed[0];
  if (collapsed.length < 2 || (quote !== "'" && quote !== '"') || collapsed[collapsed.length - 1] !== quote) return collapsed;
  const inner = collapsed.slice(1, -1);
  if (quote === "'") return inner.includes("'") ? collapsed : inner;
  if (/(?:^|[^\\])(?:\\\\)*"/.test(inner)) return collapsed;
  return inner.replace(/\\(["\\])/g, "$1");
}

function looksLikeCommand(title: string): boolean {
  if (COMMAND_MARKS.some((mark) => title.includes(mark))) return true;
  const first = title.split(/\s+/)[0] ?? "";
  return COMMAND_WORDS.has(first);
}

export function shellCommand(row: Pick<ToolRow, "toolKind" | "input" | "title">): string | undefined {
  const command = text(row.input?.command);
  if (isShellKind(row)) return command === "" ? undefined : command;
  const title = row.title.trim();
  if (title === "") return undefined;
  if (command !== "" && (title === command || title === unquote(command))) return title;
  return looksLikeCommand(title) ? title : undefined;
}

export function displayCommand(command: string): { readonly first: string; readonly more: number } {
  const { first, more } = firstCommand(command);
  return { first: unquote(first), more };
}

export function commandTranscript(command: string): string {
  const lines = command.split("\n").filter((line) => line.trim() !== "");
  if (lines.length === 0) return "";
  if (lines.length === 1) return `$ ${unquote(lines[0] as string)}`;
  return lines.map((line, index) => (index === 0 ? `$ ${line}` : `│ ${line}`)).join("\n");
}

export function isBackgroundTool(row: Pick<ToolRow, "input" | "meta">): boolean {
  if (row.input?.run_in_background === true) return true;
  const response = metaObject(row, "claudeCode", "toolResponse");
  if (response && response.backgroundTaskId !== undefined && response.backgroundTaskId !== null) return true;
  return metaObject(row, "jetbrains", "air", "asyncTasks")?.backgrounded === true;
}

export function isUnfinished(row: Pick<ToolRow, "status">): boolean {
  return row.status !== "completed" && row.status !== "failed";
}

// --- errors and exit codes ---

function lines(value: string): string[] {
  const all = value.split("\n");
  if (all.length > 0 && all[all.length - 1] === "") all.pop();
  return all;
}

export function lastLines(value: string, count = 8): string {
  return lines(value).slice(-count).join("\n");
}

export function lineCount(value: string): number {
  return value === "" ? 0 : lines(value).length;
}

function withoutErrorWrappers(value: string): string {
  return value
    .replace(/<\/?tool_use_error>/g, "")
    .trim()
    .replace(/^Error:\s*/, "");
}

/** The last lines of output and the error, with the error first unless the lines already hold it. */
export function errorTail(row: Pick<ToolRow, "output" | "error">, count = 12): string {
  const tail = withoutErrorWrappers(lastLines(row.output, count));
  const error = withoutErrorWrappers(row.error);
  if (error === "" || tail.includes(error)) return tail;
  return tail === "" ? error : `${error}\n${tail}`;
}

const ANSI_ESCAPE = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;
const ERROR_WORDS = /\b(?:error|errors|ERROR|ERRORS|failed|Failed|FAILED|FAIL)\b|✗/;

export function hasErrorWords(value: string): boolean {
  return ERROR_WORDS.test(value.replace(ANSI_ESCAPE, ""));
}

export function hasAnsi(value: string): boolean {
  return value.includes("\u001b[");
}

const EXIT_LINE = /(?:exit code|exit status|exited with code)\s+(-?\d+)/i;

export function toolExitCode(row: Pick<ToolRow, "meta" | "status" | "error" | "output">): number | undefined {
  for (const key of ["terminal_exit", "terminalExit"]) {
    const exit = metaObject(row, key);
    const code = exit?.exit_code ?? exit?.exitCode;
    if (typeof code === "number" && Number.isFinite(code)) return Math.trunc(code);
  }
  if (row.status !== "failed") return undefined;
  const firstOutputLine = row.output.split("\n")[0] ?? "";
  for (const source of [row.error, firstOutputLine]) {
    const match = EXIT_LINE.exec(source);
    if (match) return Number(match[1]);
  }
  return undefined;
}

export function looksLikeStackTrace(value: string): boolean {
  const all = value.split("\n");
  const first = all.find((line) => line.trim() !== "")?.trim() ?? "";
  if (/^(?:\w*Error|\w*Exception):/.test(first)) return true;
  return all.some((line) => line.trimStart().startsWith("at "));
}

// --- diffs ---

export interface LineDiff {
  readonly additions: number;
  readonly deletions: number;
}

export function lineDiff(oldText: string, newText: string): LineDiff {
  const before = oldText === "" ? [] : oldText.split("\n");
  const after = newText === "" ? [] : newText.split("\n");
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start += 1;
  let endBefore = before.length;
  let endAfter = after.length;
  while (endBefore > start && endAfter > start && before[endBefore - 1] === after[endAfter - 1]) {
    endBefore -= 1;
    endAfter -= 1;
  }
  return { additions: endAfter - start, deletions: endBefore - start };
}

export interface PathDiffStats extends LineDiff {
  readonly path: string;
}

export function diffStatsByPath(diffs: readonly ToolDiff[]): PathDiffStats[] {
  const byPath = new Map<string, { additions: number; deletions: number }>();
  for (const diff of diffs) {
    const path = diff.path.trim();
    const { additions, deletions } = lineDiff(diff.oldText, diff.newText);
    const known = byPath.get(path);
    if (known) {
      known.additions += additions;
      known.deletions += deletions;
    } else byPath.set(path, { additions, deletions });
  }
  return [...byPath].map(([path, stats]) => ({ path, ...stats }));
}

export function diffTotals(stats: readonly PathDiffStats[]): LineDiff & { readonly files: number } {
  return stats.reduce(
    (totals, entry) => ({
      additions: totals.additions + entry.additions,
      deletions: totals.deletions + entry.deletions,
      files: totals.files + 1,
    }),
    { additions: 0, deletions: 0, files: 0 },
  );
}

export function diffSummary(stats: readonly PathDiffStats[]): string {
  const { additions, deletions } = diffTotals(stats);
  return `${additions} ${additions === 1 ? "line" : "lines"} added, ${deletions} removed`;
}

export function smallDiff(diffs: readonly ToolDiff[]): boolean {
  const [only, ...rest] = diffs;
  return only !== undefined && rest.length === 0 && lineCount(only.oldText) + lineCount(only.newText) <= 80;
}

// --- paths, captions, output ---

export function toolPath(row: Pick<ToolRow, "input">): string {
  for (const key of ["path", "file_path", "abs_path"]) {
    const path = text(row.input?.[key]);
    if (path !== "") return path;
  }
  return "";
}

export function stripRunPath(value: string): string {
  return value.replace(/\/workspace\/runs\/[^/\s]+\//g, "");
}

const RESULT_CAPTIONS: Readonly<Record<string, string>> = {
  read: "File contents",
  file: "File contents",
  list: "Directory listing",
  tree: "Directory listing",
  search: "Search results",
  grep: "Search results",
  glob: "Search results",
  find: "Search results",
  web: "Search results",
  fetch: "Search results",
};

export function resultCaption(row: Pick<ToolRow, "toolKind">): string {
  return Object.hasOwn(RESULT_CAPTIONS, row.toolKind) ? (RESULT_CAPTIONS[row.toolKind] as string) : "Result";
}

export interface TruncatedOutput {
  readonly text: string;
  readonly omitted: number;
}

/** Long output keeps its head and tail around a line that counts what was left out. */
export function truncateOutput(value: string, limits: { readonly head?: number; readonly tail?: number } = {}): TruncatedOutput {
  const head = limits.head ?? 40;
  const tail = limits.tail ?? 20;
  const normalised = value.replace(/\r\n/g, "\n").replace(/\n+$/, "");
  if (normalised.trim() === "") return { text: "", omitted: 0 };
  const all = normalised.split("\n");
  if (all.length <= head + tail + 1) return { text: normalised, omitted: 0 };
  const omitted = all.length - head - tail;
  return { text: [...all.slice(0, head), `… +${omitted} lines`, ...all.slice(-tail)].join("\n"), omitted };
}

export function toolDuration(
  row: Pick<ToolRow, "status" | "toolKind" | "startedAt" | "runningAt" | "updatedAt" | "meta">,
  running: boolean,
): number | undefined {
  if (running || row.toolKind === "switch_mode" || isUnfinished(row)) return undefined;
  const start = new Date(row.runningAt ?? row.startedAt ?? Number.NaN).getTime();
  const end = new Date(row.updatedAt ?? Number.NaN).getTime();
  if (Number.isFinite(start) && Number.isFinite(end) && end >= start) return end - start;
  return compactionInfo(row)?.durationMs;
}

// --- links of web results ---

export interface WebLink {
  readonly title: string;
  readonly url: string;
  readonly domain: string;
}

function linkOf(url: string, title: string): WebLink | undefined {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  const domain = parsed.hostname.replace(/^www\./, "");
  return { title: title.trim() === "" ? domain : title.trim(), url, domain };
}

function walkLinks(value: unknown, depth: number, found: WebLink[]): void {
  if (depth > 4) return;
  if (Array.isArray(value)) {
    for (const item of value) walkLinks(item, depth + 1, found);
    return;
  }
  if (!isObject(value)) return;
  const url = [value.url, value.link, value.href].find((candidate) => typeof candidate === "string" && /^https?:\/\//i.test(candidate));
  if (typeof url === "string") {
    const link = linkOf(url, text(value.title) || text(value.name));
    if (link) {
      found.push(link);
      return;
    }
  }
  for (const item of Object.values(value)) walkLinks(item, depth + 1, found);
}

function parsedJson(value: string): unknown {
  const trimmed = value.trim();
  if (!trimmed.startsWith("{") && !trimmed.startsWith("[")) return undefined;
  try {
    return JSON.parse(trimmed);
  } catch {
    return undefined;
  }
}

const TITLED_LINK = /^(.*\S)\s+\((https?:\/\/[^\s)]+)\)$/;
const BARE_LINK = /^(?:[-*]\s+)?(https?:\/\/\S+)$/;

export function extractLinks(output: string): WebLink[] {
  const found: WebLink[] = [];
  const whole = parsedJson(output);
  if (whole !== undefined) walkLinks(whole, 0, found);
  else {
    for (const line of output.split("\n")) {
      const json = parsedJson(line.trim().replace(/^Links:\s*/, ""));
      if (json !== undefined) walkLinks(json, 0, found);
    }
  }
  if (found.length === 0) {
    for (const line of output.split("\n")) {
      const trimmed = line.trim();
      const titled = TITLED_LINK.exec(trimmed);
      const bare = titled ? undefined : BARE_LINK.exec(trimmed);
      const link = titled ? linkOf(titled[2] as string, titled[1] as string) : bare ? linkOf(bare[1] as string, "") : undefined;
      if (link) found.push(link);
    }
  }
  const seen = new Set<string>();
  return found.filter((link) => !seen.has(link.url) && seen.add(link.url));
}

export interface WebSearch {
  readonly query: string;
  readonly results: readonly WebLink[];
}

function searchQuery(row: Pick<ToolRow, "input" | "title">): string {
  const input = row.input ?? {};
  const action = isObject(input.action) ? input.action : undefined;
  if (action) {
    if (text(action.query) !== "") return text(action.query);
    if (Array.isArray(action.queries)) {
      const queries = action.queries.filter((query): query is string => typeof query === "string" && query.trim() !== "");
      if (queries.length > 0) return queries.join(", ");
    }
  }
  for (const key of ["query", "search_query", "q"]) if (text(input[key]) !== "") return text(input[key]);
  const title = stripStatusPrefix(row.title).trim();
  const fromTitle = /^Web search:\s*(.+)$/.exec(title)?.[1] ?? /^Search "(.+)"$/.exec(title)?.[1];
  return fromTitle?.trim() ?? "";
}

export function webSearchOf(row: Pick<ToolRow, "meta" | "title" | "toolKind" | "input" | "output">): WebSearch | undefined {
  const title = stripStatusPrefix(row.title).trim();
  const kiroTool = text(metaObject(row, "kiro")?.toolName);
  const isSearch =
    claudeToolName(row) === "WebSearch" ||
    kiroTool === "web_search" ||
    (row.toolKind === "search" && (title === "Web search" || title.startsWith("Web search:"))) ||
    (row.toolKind === "fetch" && title.startsWith('Search "'));
  if (!isSearch) return undefined;
  return { query: searchQuery(row), results: extractLinks(row.output) };
}
