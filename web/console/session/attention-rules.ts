// How answers to the agent are worded and recorded, and what counts as a running tool.
import type { AskUserAnswer, PermissionOutcome } from "../chat/acp-events.ts";
import type { SessionState } from "../transcript/session-state.ts";

/** The answer as one line of text: trimmed text, choices joined, form fields joined. */
export function answerAsText(answer: AskUserAnswer): string {
  if (typeof answer === "string") return answer.trim();
  if (Array.isArray(answer)) return answer.join(", ");
  return Object.values(answer as Record<string, string | readonly string[]>)
    .map((value) => (typeof value === "string" ? value : value.join(", ")))
    .filter((value) => value !== "")
    .join("; ");
}

/** The id a permission decision is recorded under in the control plane. */
export function permissionRecordId(runId: string, requestId: string | number, runtimeSessionId: string | undefined): string {
  const id = String(requestId);
  if (id.startsWith(`perm_${runId}_`)) return id;
  return runtimeSessionId ? `perm_${runId}_${runtimeSessionId}_${id}` : id;
}

export function permissionDecision(outcome: PermissionOutcome, options: readonly { optionId: string; kind: string }[]): string {
  if (outcome.outcome === "cancelled") return "cancel";
  const option = options.find((candidate) => candidate.optionId === outcome.optionId);
  return option?.kind.startsWith("allow") ? "approve" : "deny";
}

/** A tool block still waiting or running anywhere in the live transcript. */
export function hasRunningToolBlock(state: SessionState): boolean {
  return state.transcript.messages.some((message) =>
    message.blocks.some((block) => block.kind === "tool" && (block.status === "pending" || block.status === "in_progress")),
  );
}
