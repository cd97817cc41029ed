// Recognises the prompts the platform itself writes into a thread: user messages without an author.
import type { TranscriptMessage } from "./transcript-message.ts";

const RECLAIM_START = "The machine this session ran on was replaced";
const ACCOUNT_MOVED_START = "Your previous turn stopped because the AI account";
const DELEGATION_RESULT_START = "A task you delegated has finished.";
const DELEGATION_QUESTION_START = "A task you delegated is waiting for an answer.";
const RESTART_START = "The agent process was restarted while you were working on this stage";

const STAGE_LINE = /^You are the (.+?) in an Mirtolex workflow run \(stage "([a-z_]+)", iteration (\d+)\)\.$/;
const ITERATION_HEADING = /^### Iteration (\d+), (plan|engineer|reviewer|qa|gate)(?: \(commit [0-9a-f]+\))?$/;
const FAILING_VERIFIERS = /^Failing verifiers: (.*)$/;
const FAILED_VERIFIER = /^Verifier `([^`]+)` failed \(exit \d+(?:, timed out)?\): /;

/** Where a workflow run's prompt puts the agent. */
export interface WorkflowStage {
  readonly role: string;
  readonly stage: string;
  readonly iteration: number;
  readonly focus?: string;
  readonly resumed: boolean;
}

export function startsReclaim(text: string): boolean {
  return text.startsWith(RECLAIM_START);
}

export function startsAccountMoved(text: string): boolean {
  return text.startsWith(ACCOUNT_MOVED_START);
}

function isPlatformPrompt(message: TranscriptMessage): boolean {
  return message.author === "user" && (message.authorUserId ?? "") === "";
}

function platformTexts(message: TranscriptMessage): string[] {
  if (!isPlatformPrompt(message)) return [];
  return message.blocks.flatMap((block) => (block.kind === "text" && typeof block.text === "string" ? [block.text] : []));
}

function someTextStarts(message: TranscriptMessage, test: (text: string) => boolean): boolean {
  return platformTexts(message).some(test);
}

export function isReclaimNotice(message: TranscriptMessage): boolean {
  return someTextStarts(message, startsReclaim);
}

export function isAccountMovedNotice(message: TranscriptMessage): boolean {
  return someTextStarts(message, startsAccountMoved);
}

export function isDelegationResult(message: TranscriptMessage): boolean {
  return someTextStarts(message, (text) => text.startsWith(DELEGATION_RESULT_START));
}

export function isDelegationQuestion(message: TranscriptMessage): boolean {
  return someTextStarts(message, (text) => text.startsWith(DELEGATION_QUESTION_START));
}

/** "a", "a and b", "a, b and c". */
function spokenList(items: readonly string[]): string {
  if (items.length <= 1) return items.join("");
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

function failedCheckNames(lines: readonly string[]): string[] {
  for (const line of lines) {
    const listed = FAILING_VERIFIERS.exec(line);
    if (listed) {
      return (listed[1] ?? "")
        .split(",")
        .map((name) => name.trim())
        .filter((name) => name !== "");
    }
  }
  for (const line of lines) {
    const single = FAILED_VERIFIER.exec(line);
    if (single) return [single[1] ?? ""];
  }
  return [];
}

function failedChecksFocus(lines: readonly string[]): string {
  const names = failedCheckNames(lines);
  if (names.length === 0) return "fixing failed checks";
  if (names.length <= 3 && names.every((name) => name.startsWith("plan:"))) {
    return `fixing ${spokenList(names.map((name) => name.slice("plan:".length)))}`;
  }
  if (names.length === 1) return `fixing the ${names[0]} check`;
  return `fixing ${names.length} failed checks`;
}

const VERDICT_FOCUS: Readonly<Record<string, { verdict: string; focus: (lines: readonly string[]) => string }>> = {
  reviewer: { verdict: "Verdict: changes_requested", focus: () => "addressing review feedback" },
  gate: { verdict: "Verdict: changes_requested", focus: () => "addressing the gate's feedback" },
  qa: { verdict: "Verdict: fail", focus: failedChecksFocus },
};

// What an engineer in a later round works on: the verdict of the previous round's last stage.
function engineerFocus(lines: readonly string[], iteration: number): string | undefined {
  let headingAt = -1;
  let heading: RegExpExecArray | null = null;
  lines.forEach((line, index) => {
    const match = ITERATION_HEADING.exec(line);
    if (match) {
      headingAt = index;
      heading = match;
    }
  });
  if (!heading) return undefined;
  const [, round, stage] = heading as RegExpExecArray;
  if (Number(round) !== iteration - 1) return undefined;
  const rule = VERDICT_FOCUS[stage ?? ""];
  const after = lines.slice(headingAt + 1);
  if (!rule || !after.some((line) => line.trim() === rule.verdict)) return undefined;
  return rule.focus(after);
}

export function workflowStageOf(message: TranscriptMessage): WorkflowStage | undefined {
  let text = platformTexts(message).join("\n").replace(/\r\n/g, "\n");
  if (text === "") return undefined;
  let resumed = false;
  if (text.startsWith(RESTART_START)) {
    const gap = text.indexOf("\n\n");
    if (gap < 0) return undefined;
    text = text.slice(gap + 2);
    resumed = true;
  }
  const lines = text.split("\n");
  const first = STAGE_LINE.exec(lines[0] ?? "");
  if (!first) return undefined;
  const role = (first[1] ?? "").trim();
  const stage = first[2] ?? "";
  const iteration = Number(first[3]);
  if (role === "" || !Number.isSafeInteger(iteration) || iteration < 1) return undefined;
  const focus = stage === "engineer" && iteration > 1 ? engineerFocus(lines.slice(1), iteration) : undefined;
  return { role, stage, iteration, ...(focus ? { focus } : {}), resumed };
}

const UPPER_WORDS: ReadonlySet<string> = new Set(["qa", "pm"]);

function readableRole(role: string): string {
  const words = role
    .split(/[\s_-]+/)
    .filter((word) => word !== "")
    .map((word) => {
      const lower = word.toLowerCase();
      return UPPER_WORDS.has(lower) ? lower.toUpperCase() : lower;
    });
  const joined = words.join(" ");
  return joined.charAt(0).toUpperCase() + joined.slice(1);
}

export function workflowStageLabel(stage: WorkflowStage): string {
  return [
    `Round ${stage.iteration}`,
    readableRole(stage.role),
    ...(stage.focus ? [stage.focus] : []),
    ...(stage.resumed ? ["resumed after a restart"] : []),
  ].join(" · ");
}

export const SystemNoticeClassifier = Object.freeze({
  isReclaimNotice,
  isAccountMovedNotice,
  isDelegationResult,
  isDelegationQuestion,
  workflowStageOf,
  workflowStageLabel,
  startsReclaim,
  startsAccountMoved,
});
