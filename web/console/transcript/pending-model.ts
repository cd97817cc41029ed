// TEMPORARY: stands in for the transcript model, tool presentation and chat readers until they
// land; replaced by imports on rebase.
import type { ToolBlock, ToolDiff, ToolImage, TranscriptMessage, SystemEvent } from "../../api/models/transcript-message.ts";

export interface PermissionOption {
  readonly optionId: string;
  readonly name: string;
  readonly kind: string;
}
export type AttentionState = "pending" | "sending" | "failed";
export interface PermissionItem {
  readonly key: string;
  readonly requestId: string | number;
  readonly toolCallId: string;
  readonly title: string;
  readonly options: readonly PermissionOption[];
  readonly forcePrompt: boolean;
  readonly state: AttentionState;
  readonly error?: string;
}
export interface PlanReviewItem {
  readonly key: string;
  readonly request: {
    readonly requestId: string | number;
    readonly toolCallId: string;
    readonly title: string;
    readonly proposal: { readonly proposalId: string; readonly markdown?: string; readonly entries: readonly unknown[] };
    readonly options: readonly PermissionOption[];
    readonly forcePrompt: boolean;
    readonly transition: string;
  };
  readonly state: AttentionState;
  readonly error?: string;
}
export interface AskUserItem {
  readonly key: string;
  readonly request: {
    readonly requestId: string | number;
    readonly question: string;
    readonly options: readonly string[];
    readonly fields?: readonly unknown[];
  };
  readonly state: AttentionState;
  readonly answer?: string | readonly string[] | Readonly<Record<string, string | readonly string[]>>;
  readonly error?: string;
}
export interface UrlElicitationItem {
  readonly key: string;
  readonly request: { readonly requestId: string | number; readonly message: string; readonly url: string };
  readonly state: AttentionState;
  readonly error?: string;
}
export interface Decision {
  readonly key: string;
  readonly outcome: { readonly outcome: "selected"; readonly optionId: string } | { readonly outcome: "cancelled" };
  readonly kind?: string;
}
export interface SessionState {
  readonly permissions: readonly PermissionItem[];
  readonly planReviews: readonly PlanReviewItem[];
  readonly askUsers: readonly AskUserItem[];
  readonly urlElicitations: readonly UrlElicitationItem[];
  readonly decisions: Readonly<Record<string, Decision>>;
}

export interface ToolRow {
  readonly toolCallId: string;
  readonly title: string;
  readonly toolKind: string;
  readonly status: string;
  readonly input: Record<string, unknown> | null;
  readonly output: string;
  readonly diffs: readonly ToolDiff[];
  readonly images: readonly ToolImage[];
  readonly error: string;
  readonly locationCount: number | null;
  readonly startedAt: string | null;
  readonly runningAt: string | null;
  readonly updatedAt: string | null;
  readonly parentId: string | null;
  readonly meta: Record<string, unknown> | null;
  readonly subagentOf: string;
}

export const ASYNC_LAUNCH_TEXT = "Async agent launched successfully.";

export function toolRow(block: ToolBlock): ToolRow {
  const output = block.output ?? "";
  return {
    toolCallId: block.toolCallId,
    title: block.title,
    toolKind: block.toolKind ?? "",
    status: block.status,
    input: block.input && Object.keys(block.input).length > 0 ? block.input : null,
    output: output.startsWith(ASYNC_LAUNCH_TEXT) ? "" : output,
    diffs: block.diffs ?? [],
    images: block.images ?? [],
    error: block.error ?? "",
    locationCount: block.locationCount ?? null,
    startedAt: block.startedAt ?? null,
    runningAt: block.runningAt ?? null,
    updatedAt: block.updatedAt ?? null,
    parentId: null,
    meta: block.meta ?? null,
    subagentOf: "",
  };
}

export function shellCommand(row: ToolRow): string {
  const command = row.input?.["command"];
  return /^(?:execute|exec|command|shell|bash|terminal|test)$/i.test(row.toolKind) && typeof command === "string"
    ? command.trim()
    : "";
}
export function isBackgroundTool(row: ToolRow): boolean {
  return row.input?.["run_in_background"] === true;
}
export function toolExitCode(row: ToolRow): number | undefined {
  const exit = row.meta?.["terminal_exit"] as { exit_code?: number } | undefined;
  return typeof exit?.exit_code === "number" ? Math.trunc(exit.exit_code) : undefined;
}
export function isReadOnlyCommand(command: string): boolean {
  return /^(?:cat|ls|rg|grep|head|tail|wc|pwd)\b[^|;&<>$`]*$/.test(command.trim());
}
export function webSearchOf(row: ToolRow): { readonly query: string } | undefined {
  return /^Web search\b/.test(row.title) ? { query: "" } : undefined;
}
export function subagentMessages(row: ToolRow): readonly { readonly role: string; readonly text: string }[] {
  const messages = (row.meta?.["mirtolex"] as { messages?: unknown } | undefined)?.messages;
  return Array.isArray(messages) ? messages.filter((entry) => typeof entry?.text === "string" && entry.text.trim() !== "") : [];
}
export function questionsAnsweredByTools(messages: readonly TranscriptMessage[]): Set<string> {
  const questions = new Set<string>();
  for (const message of messages) {
    for (const block of message.blocks) {
      if (block.kind !== "tool") continue;
      const question = block.input?.["question"];
      if (/^(?:@mirtolex\/|mcp__mirtolex__|mcp\.mirtolex\.)?ask_user$/.test(block.title) && typeof question === "string") {
        questions.add(question.trim());
      }
    }
  }
  return questions;
}
export function hasOpenPlan(text: string): boolean {
  return /<proposed_plan>/i.test(text) && !/<\/proposed_plan>/i.test(text);
}
export function closePlan(text: string): string {
  return `${text}\n</proposed_plan>`;
}
export function unwrapPlan(text: string): string {
  return text.replace(/\s*<proposed_plan>\s*([\s\S]*?)\s*<\/proposed_plan>\s*/i, "\n\n$1\n\n");
}
export function eventText(event: SystemEvent): string {
  return event.kind === "compacted" ? "Conversation compacted" : event.kind;
}
export function eventKey(event: SystemEvent): string {
  return event.kind;
}
export function subagentOf(meta: unknown): { readonly parentToolCallId?: string } | undefined {
  const own = (meta as { mirtolex?: { subagent?: { parentToolCallId?: string } } } | null)?.mirtolex?.subagent;
  return own ?? undefined;
}
export function permissionForTool(state: { readonly permissions: readonly PermissionItem[] }, toolCallId: string) {
  return toolCallId === "" ? undefined : state.permissions.find((item) => item.toolCallId === toolCallId);
}
