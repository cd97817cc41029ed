// The record rows and cards read from a tool block, with every optional field filled in.
import type { JsonObject } from "../chat/json-values.ts";
import type { ToolBlock, ToolDiff, ToolImage, TranscriptMessage } from "./transcript-message.ts";

export interface ToolRow {
  readonly toolCallId: string;
  readonly title: string;
  readonly toolKind: string;
  readonly status: string;
  readonly input: JsonObject | null;
  readonly output: string;
  readonly diffs: readonly ToolDiff[];
  readonly images: readonly ToolImage[];
  readonly error: string;
  readonly locationCount: number | null;
  readonly startedAt: string | null;
  readonly runningAt: string | null;
  readonly updatedAt: string | null;
  readonly parentId: string | null;
  readonly meta: JsonObject | null;
  readonly subagentOf: string;
}

/** What an agent's asynchronous launch of a subagent answers at once; not worth showing. */
export const ASYNC_LAUNCH_TEXT = "Async agent launched successfully.";

function textOr(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function objectOrNull(value: unknown): JsonObject | null {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as JsonObject) : null;
}

export function toolRow(block: ToolBlock): ToolRow {
  const input = objectOrNull(block.input);
  const output = textOr(block.output, "");
  return {
    toolCallId: textOr(block.toolCallId, ""),
    title: textOr(block.title, ""),
    toolKind: textOr(block.toolKind, ""),
    status: textOr(block.status, ""),
    input: input && Object.keys(input).length > 0 ? input : null,
    output: output.startsWith(ASYNC_LAUNCH_TEXT) ? "" : output,
    diffs: Array.isArray(block.diffs) ? block.diffs : [],
    images: Array.isArray(block.images) ? block.images : [],
    error: textOr(block.error, ""),
    locationCount: typeof block.locationCount === "number" ? block.locationCount : null,
    startedAt: textOr(block.startedAt, "") || null,
    runningAt: textOr(block.runningAt, "") || null,
    updatedAt: textOr(block.updatedAt, "") || null,
    parentId: null,
    meta: objectOrNull(block.meta),
    subagentOf: "",
  };
}

const STATUS_PREFIX = /^\s*(?:running|ran|failed|waiting|stopped|paused)\s*:\s*/i;

export function stripStatusPrefix(title: string): string {
  return title.replace(STATUS_PREFIX, "");
}

const ASK_USER_TITLE = /^(?:@mirtolex\/|mcp__mirtolex__|mcp\.mirtolex\.)?ask_user$/;

type RowLike = Pick<ToolRow, "title" | "input">;

/** The question of the platform's ask-user tool, when this row is one. */
export function askUserQuestion(row: RowLike): string | undefined {
  if (!ASK_USER_TITLE.test(stripStatusPrefix(row.title))) return undefined;
  const question = row.input?.question;
  return typeof question === "string" && question.trim() !== "" ? question.trim() : undefined;
}

/** The questions asked through ask-user tool calls anywhere in the transcript. */
export function questionsAnsweredByTools(messages: readonly TranscriptMessage[]): Set<string> {
  const questions = new Set<string>();
  for (const message of messages) {
    for (const block of message.blocks) {
      if (block.kind !== "tool") continue;
      const question = askUserQuestion({ title: block.title, input: objectOrNull(block.input) });
      if (question !== undefined) questions.add(question);
    }
  }
  return questions;
}
