// The approval a tool call part carries: a pending permission, or the decision recorded for it.
import type { PermissionOption } from "../chat/acp-events.ts";
import type { PermissionDecision, PermissionItem } from "./session-state.ts";
import type { ToolApproval, ToolApprovalOption } from "./thread-record.ts";

const STANDARD_KINDS: Readonly<Record<string, ToolApprovalOption["kind"]>> = {
  allow_once: "allow-once",
  allow_always: "allow-always",
  reject_once: "reject-once",
  reject_always: "reject-always",
};

/** The first option of each standard kind, in the agent's order, then every other option. */
export function approvalOptions(options: readonly PermissionOption[]): ToolApprovalOption[] {
  const standard: ToolApprovalOption[] = [];
  const other: ToolApprovalOption[] = [];
  const seen = new Set<string>();
  for (const option of options) {
    const kind = Object.hasOwn(STANDARD_KINDS, option.kind) ? STANDARD_KINDS[option.kind] : undefined;
    if (kind && !seen.has(kind)) {
      seen.add(kind);
      standard.push({ id: option.optionId, kind, label: option.name });
    } else {
      other.push({ id: option.optionId, kind: `_mzx:${option.kind || option.optionId}`, label: option.name });
    }
  }
  return [...standard, ...other];
}

export function toolApproval(
  toolCallId: string,
  permissions: readonly PermissionItem[],
  decisions: Readonly<Record<string, PermissionDecision>>,
): ToolApproval | undefined {
  if (toolCallId === "") return undefined;
  const pending = permissions.find((item) => item.toolCallId === toolCallId);
  if (pending) {
    return {
      id: pending.key,
      options: approvalOptions(pending.options),
      ...(pending.state === "failed" && pending.error ? { reason: pending.error } : {}),
    };
  }
  const decision = Object.hasOwn(decisions, toolCallId) ? decisions[toolCallId] : undefined;
  if (!decision) return undefined;
  if (decision.outcome.outcome === "selected") {
    return { id: decision.key, optionId: decision.outcome.optionId, approved: (decision.kind ?? "").startsWith("allow") };
  }
  return { id: decision.key, resolution: "cancelled" };
}
