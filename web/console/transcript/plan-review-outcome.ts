// What answering a plan review sends the agent.
import { planReviewOption, type PermissionOutcome } from "../chat/index.ts";
import type { PlanReviewItemRequest } from "./session-state.ts";

export type PlanReviewDecision = "approve" | "request_changes" | "discard";

/** The permission answer for a decision on a plan review; none when the agent offered nothing to approve with. */
export function planReviewOutcome(
  request: Pick<PlanReviewItemRequest, "options">,
  decision: PlanReviewDecision,
): PermissionOutcome | undefined {
  if (decision === "request_changes") return { outcome: "cancelled" };
  const option = planReviewOption(request.options, decision === "approve" ? "approve" : "reject");
  if (option) return { outcome: "selected", optionId: option.optionId };
  return decision === "discard" ? { outcome: "cancelled" } : undefined;
}
