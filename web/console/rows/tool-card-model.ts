// The facts of a tool card's header and body: label, state, duration, exit badge, what opens by
// default, the command output's slices and the quiet-command hint.
import type { BackgroundTask, SandboxActivity } from "../chat/acp-state.ts";
import { displayCommand, hasAnsi, isShellKind, lineCount, shellCommand, smallDiff, switchModePlan, toolExitCode, webSearchOf } from "../transcript/tool-captions.ts";
import { moreCommandsText } from "../transcript/read-only-command-classifier.ts";
import { mcpIdentity } from "../transcript/tool-titles.ts";
import type { ToolPartState } from "../transcript/tool-part-readers.ts";
import type { ToolRow } from "../transcript/tool-row.ts";

const SECOND = 1_000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "<1s", "<s.t>s" under 10 s (tenths rounded down), "<s>s", "<m>m <s>s", "<h>h <m>m", "<d>d <h>h". */
export function toolDurationText(ms: number): string {
  const span = Math.max(0, ms);
  if (span < SECOND) return "<1s";
  if (span < 10 * SECOND) return `${(Math.floor(span / 100) / 10).toFixed(1)}s`;
  if (span < MINUTE) return `${Math.floor(span / SECOND)}s`;
  if (span < HOUR) return `${Math.floor(span / MINUTE)}m ${Math.floor((span % MINUTE) / SECOND)}s`;
  if (span < DAY) return `${Math.floor(span / HOUR)}h ${Math.floor((span % HOUR) / MINUTE)}m`;
  return `${Math.floor(span / DAY)}d ${Math.floor((span % DAY) / HOUR)}h`;
}

/** The widest text a live timer can show before its next unit, so its width does not jump. */
export function widestDurationText(ms: number): string {
  if (ms < 10 * SECOND) return "9.9s";
  if (ms < MINUTE) return "59s";
  if (ms < HOUR) return "59m 59s";
  if (ms < DAY) return "23h 59m";
  return "99d 23h";
}

const time = (value: string | null): number | undefined => {
  if (!value) return undefined;
  const at = Date.parse(value);
  return Number.isFinite(at) ? at : undefined;
};

/** A command card: a command tool with a command text that is not an MCP or fetch tool. */
export function isCommandCard(row: ToolRow): boolean {
  if (mcpIdentity(row) || row.toolKind === "fetch") return false;
  return (isShellKind(row) || row.input?.["command"] !== undefined) && (shellCommand(row) ?? "") !== "";
}

export function commandName(command: string): string {
  const { first, more } = displayCommand(command);
  return more > 0 ? `${first} ${moreCommandsText(more)}` : first;
}

export type HeaderState = "requires-action" | "running" | "incomplete" | "cancelled" | "complete" | "pending";

export interface HeaderFacts {
  readonly state: HeaderState;
  readonly error: string;
  readonly label: string;
  /** Incomplete for any reason but cancellation, or complete with a non-zero exit code. */
  readonly failed: boolean;
  readonly exitCode: number | undefined;
  readonly paused: boolean;
}

export interface HeaderInput {
  readonly row: ToolRow;
  readonly partState: ToolPartState;
  readonly approvalPending: boolean;
  readonly task: BackgroundTask | undefined;
  readonly artifacts: boolean;
  /** The call's turn has ended: unless it runs on as a background task, it will not finish now. */
  readonly turnOver?: boolean;
}

function runningTask(task: BackgroundTask | undefined): boolean {
  return task?.state === "running" || task?.state === "paused";
}

export function headerFacts({ row, partState, approvalPending, task, artifacts, turnOver = false }: HeaderInput): HeaderFacts {
  const command = isCommandCard(row);
  let state: HeaderState;
  let error = "";
  if (approvalPending) state = "requires-action";
  else if (runningTask(task)) state = "running";
  else if (task?.state === "failed") {
    state = "incomplete";
    error = task.summary ?? "";
  } else if (task?.state === "stopped") state = "cancelled";
  else if (row.status === "failed" || partState === "output-error") {
    state = "incomplete";
    error = row.error;
  } else if (partState === "output-denied") state = "cancelled";
  else if (row.status === "completed") state = "complete";
  else if (partState === "approval-requested") state = "cancelled";
  else if (row.status === "in_progress" || partState === "input-available" || partState === "approval-responded") state = "running";
  else state = "pending";
  // Left waiting or running when its turn ended: its clock stops and it reads as not finished.
  if (turnOver && (state === "running" || state === "pending") && !runningTask(task)) state = "cancelled";
  const reads = command && !task && !approvalPending && state !== "running";
  const exitCode = reads ? toolExitCode(row) : undefined;
  const failed = state === "incomplete" || (state === "complete" && exitCode !== undefined && exitCode !== 0);
  const plan = switchModePlan(row) !== undefined;
  let label: string;
  if (approvalPending) label = command ? "Waiting for your approval to run" : "Waiting for your approval";
  else if (task?.state === "running") label = "Running in background";
  else if (task?.state === "paused") label = "Paused in background";
  else if (task?.state === "stopped") label = "Stopped";
  else if (plan) label = /\bapproved\b/i.test(row.output) ? "Approved" : /\b(?:rejected|declined|denied|abandoned)\b/i.test(row.output) ? "Discarded" : "Plan";
  else if (state === "cancelled") label = "Cancelled";
  else if (state === "running") label = "Running";
  else if (failed) label = "Failed";
  else if (artifacts) label = "Showed";
  else if (command) label = "Ran";
  else label = "";
  return { state, error, label, failed, exitCode, paused: task?.state === "paused" };
}

/** The finished duration, or undefined (running calls show a live timer instead). */
export function finishedDuration(row: ToolRow, reported?: number): number | undefined {
  if (row.toolKind === "switch_mode") return undefined;
  const start = time(row.runningAt) ?? time(row.startedAt);
  const end = time(row.updatedAt);
  if (start !== undefined && end !== undefined) return end >= start ? end - start : undefined;
  return reported;
}

export type OrbState = "working" | "searching" | "solving" | "composing";

export function orbStateFor(toolKind: string): OrbState {
  if (toolKind === "read" || toolKind === "search" || toolKind === "fetch") return "searching";
  if (toolKind === "edit" || toolKind === "delete" || toolKind === "move") return "composing";
  if (toolKind === "think") return "solving";
  return "working";
}

export interface OpenInput {
  readonly row: ToolRow;
  readonly partState: ToolPartState;
  readonly facts: HeaderFacts;
  readonly answered: boolean;
  readonly questions: boolean;
}

/** Whether the card starts open, before the user toggles it. */
export function openByDefault({ row, partState, facts, questions }: OpenInput): boolean {
  const output = row.output.trim() !== "";
  if (isCommandCard(row)) {
    if (facts.state === "requires-action" || facts.failed) return true;
    if (facts.state === "running" && output) return true;
    return (facts.state === "cancelled" || facts.failed) && output;
  }
  if (partState === "approval-requested" || facts.state === "requires-action") return true;
  if (partState === "output-error") return true;
  if (facts.state === "incomplete" && !output) return false;
  if (facts.state === "running") return true;
  if (partState === "approval-responded") return true;
  if (facts.state === "complete") return (row.diffs.length > 0 && smallDiff(row.diffs)) || row.images.length > 0 || questions;
  return false;
}

// ---- command output ----

export type OutputMode = "failed" | "running" | "finished" | "expanded";

export interface OutputSlice {
  readonly text: string;
  /** Lines of the whole text. */
  readonly total: number;
  readonly shortened: boolean;
}

/** CRLF becomes LF and trailing newlines are dropped. */
export const cleanOutput = (value: string) => value.replace(/\r\n/g, "\n").replace(/\n+$/, "");

/** The lines of a text as `split("\n")` gives them, found with one scan and sliced only on demand. */
export interface LineIndex {
  readonly count: number;
  line(index: number): string;
  /** Lines `from` up to before `to`, joined by their newlines. */
  range(from: number, to: number): string;
}

function splitCount(text: string): number {
  let count = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) count += 1;
  return count;
}

export function lineIndex(text: string): LineIndex {
  // starts[i] is where line i begins; the entry after the last line stands one past the end, as if
  // a newline followed. One scan, into an array that doubles as it fills.
  let starts = new Uint32Array(1024);
  let count = 1;
  for (let at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) {
    if (count + 1 >= starts.length) {
      const grown = new Uint32Array(starts.length * 2);
      grown.set(starts);
      starts = grown;
    }
    starts[count++] = at + 1;
  }
  starts[count] = text.length + 1;
  const lineStarts = starts;
  const range = (from: number, to: number) => (to <= from ? "" : text.slice(lineStarts[from], lineStarts[to]! - 1));
  return { count, line: (index) => range(index, index + 1), range };
}

export function outputSlice(output: string, error: string, mode: OutputMode): OutputSlice {
  const whole = cleanOutput(mode === "failed" && error.trim() !== "" && !output.includes(error.trim()) ? [output, error].filter(Boolean).join("\n") : output);
  if (mode === "expanded") return { text: whole, total: whole === "" ? 0 : splitCount(whole), shortened: false };
  if (whole === "") return { text: "", total: 0, shortened: false };
  const lines = lineIndex(whole);
  const total = lines.count;
  if (mode === "failed") {
    const from = Math.max(0, total - 8);
    return { text: lines.range(from, total), total, shortened: from > 0 };
  }
  if (mode === "running") {
    const kept: string[] = [];
    for (let index = total - 1; index >= 0 && kept.length < 4; index -= 1) {
      const line = lines.line(index);
      if (line.trim() !== "") kept.unshift(line);
    }
    return { text: kept.join("\n"), total, shortened: kept.length < total };
  }
  if (total <= 60) return { text: whole, total, shortened: false };
  return { text: `${lines.range(0, 40)}\n${lines.range(total - 20, total)}`, total, shortened: true };
}

const ANSI_ESCAPE = /\u001b\[[0-9;?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)/g;
const ERROR_LINE = /(?<![\w])(?:Error|Errors|ERROR|ERRORS|Failed|FAILED|FAIL)(?![\w])|✗/;

export function stripAnsi(value: string): string {
  return value.replace(ANSI_ESCAPE, "");
}

/** Whether a line of a failed command's output reads as an error, colours aside. */
export function isErrorLine(line: string): boolean {
  return ERROR_LINE.test(stripAnsi(line));
}

export { hasAnsi, lineCount };

// ---- quiet command hint ----

export const QUIET_AFTER_MS = 20_000;
export const SAMPLE_FRESH_MS = 15_000;
export const BUSY_MILLICORES = 250;

export type QuietKind = "none" | "unknown" | "busy" | "idle";

export function quietKind(quietMs: number, sample: SandboxActivity | null, now: number): QuietKind {
  if (quietMs < QUIET_AFTER_MS) return "none";
  const cpu = sample?.cpuMillicores;
  const received = sample ? Date.parse(sample.receivedAt) : Number.NaN;
  if (typeof cpu !== "number" || !Number.isFinite(cpu) || !Number.isFinite(received) || now - received > SAMPLE_FRESH_MS) return "unknown";
  return cpu >= BUSY_MILLICORES ? "busy" : "idle";
}

export interface QuietTexts {
  readonly visible: string;
  readonly spoken: string;
}

function cpuText(millicores: number): string {
  const cpus = Math.round((millicores / 1000) * 100) / 100;
  return `${cpus} ${cpus === 1 ? "CPU" : "CPUs"}`;
}

export function quietTexts(kind: QuietKind, quietMs: number, hasOutput: boolean, sample: SandboxActivity | null): QuietTexts {
  if (kind === "none") return { visible: hasOutput ? "" : "No output yet.", spoken: "" };
  const prefix = hasOutput ? `No output for ${toolDurationText(quietMs)}.` : "No output yet.";
  if (kind === "busy") {
    return {
      visible: `${prefix} The sandbox is busy, using ${cpuText(sample?.cpuMillicores ?? 0)}, so the command is still working.`,
      spoken: "The command has printed nothing for a while. The sandbox is still working.",
    };
  }
  if (kind === "idle") {
    return {
      visible: `${prefix} The sandbox is nearly idle, so the command may be waiting on input or the network.`,
      spoken: "The command has printed nothing for a while and the sandbox is nearly idle.",
    };
  }
  return { visible: prefix, spoken: "The command has printed nothing for a while." };
}

export function hasBody(row: ToolRow, facts: HeaderFacts, artifactsOnly: boolean, extra: { subagent: boolean; questions: boolean }): boolean {
  if (extra.subagent || facts.state === "requires-action" || extra.questions) return true;
  const search = webSearchOf(row);
  if (search && (facts.state === "running" || search.results.length > 0)) return true;
  if (switchModePlan(row) !== undefined) return true;
  if (row.output.trim() !== "" && !artifactsOnly) return true;
  return row.diffs.length > 0 || row.images.length > 0 || row.error.trim() !== "" || isCommandCard(row);
}
