// Sentences for a run's failure reason ("code[: detail]"), and the boot steps a starting run
// reports. Unknown input reads as the general sentence or the floor step, never a throw.

export const UNKNOWN_FAILURE = "Something went wrong in the sandbox.";

const CAPACITY = "No capacity was available to start the sandbox. Try again in a few minutes.";
const UNRESPONSIVE = "The sandbox stopped responding and couldn't be recovered.";
const SNAPSHOT_LOST = "The saved workspace couldn't be restored.";

const WORKFLOW: Readonly<Record<string, string>> = {
  gate_rejected: "The gate rejected the change.",
  plan_gate_rejected: "The plan was rejected, so no work started.",
  plan_gate_expired: "Nobody approved the plan in time, so no work started.",
  plan_gate_missing: "The plan's approval request was lost, so no work started.",
  plan_revisions_exhausted: "The plan was sent back for changes too many times.",
  workflow_invalid: "The workflow isn't set up correctly.",
  workflow_state_invalid: "The workflow's progress couldn't be read.",
};

const LAST_ROUND: Readonly<Record<string, string>> = {
  qa_failed: "QA failed on the last round.",
  reviewer_changes_requested: "The reviewer still asked for changes on the last round.",
  gate_changes_requested: "The gate still asked for changes on the last round.",
};

const STAGE_NAMES: Readonly<Record<string, string>> = { plan: "plan", engineer: "engineer", reviewer: "review", qa: "QA", gate: "gate" };

const EXACT: ReadonlyMap<string, string> = new Map(
  (
    [
      [["sandbox_stopped"], "The sandbox was stopped. Resume it to continue."],
      [["sandbox_terminated"], "The sandbox shut down, so this session ended."],
      [["stopped_from_sandboxes_surface", "stopped_from_console"], "The sandbox was stopped, so this session ended."],
      [["idle_ttl_expired"], "The sandbox stopped after it sat idle, so this session ended."],
      [["chats_archived"], "The sandbox went to sleep after its last session was archived."],
      [["sandbox_lifetime_exceeded"], "The sandbox reached its time limit, so this session ended."],
      [["sandbox_upgrade_failed"], "The update couldn't restart the sandbox."],
      [["agent_switch"], "Restarting to switch the session's agent."],
      [["agent_switch_failed"], "The sandbox couldn't restart after the agent was switched."],
      [["run cancelled"], "The run was stopped before it finished."],
      [["invalid run bundle"], "This sandbox couldn't load the agent, usually because it runs an older version. Update the sandbox, then try again."],
      [["sandbox_placement_churn", "sandbox_scope_invalid"], "The sandbox couldn't be kept running. Create a new sandbox to continue."],
      [["sandbox_placement_missing", "heartbeat_timeout"], UNRESPONSIVE],
      [["placement_unschedulable", "runtime_assignment_unavailable", "insufficient_capacity"], CAPACITY],
      [["placement_not_ready"], "The sandbox started but never became reachable. Try again."],
      [["placement_binding_mismatch"], "The sandbox's start was interrupted. Try again."],
      [["dispatcher_reported_failure", "start_failed", "run_start_failed"], "The sandbox ran into an error while starting. Try again."],
      [["sandbox_start_timeout", "readiness_timeout"], "The sandbox took too long to get ready. Try again."],
      [["snapshot_not_found", "snapshot_scope_mismatch", "snapshot_ref_missing"], SNAPSHOT_LOST],
      [["sandbox_stop_failed"], "The sandbox couldn't be stopped cleanly."],
      [["budget_exceeded", "budget_exhausted", "run budget exceeded"], "This session reached its budget limit."],
      [["provider authentication was not restored before run shutdown"], "The AI account wasn't reconnected in time, so this session ended."],
    ] as const
  ).flatMap(([codes, sentence]) => codes.map((code) => [code, sentence] as const)),
);

const PREFIXES: readonly (readonly [string, string])[] = [
  ["sandbox_rebind_", UNRESPONSIVE],
  ["restore_snapshot_", SNAPSHOT_LOST],
  ["credential lease lost", "The session lost access to its AI account."],
  ["agent runtime exited unexpectedly", "The agent stopped unexpectedly."],
];

/** The code before the first ":" and the detail after it, both trimmed. */
export function splitFailureReason(reason: string): { readonly code: string; readonly detail: string } {
  const colon = reason.indexOf(":");
  if (colon < 0) return { code: reason.trim(), detail: "" };
  return { code: reason.slice(0, colon).trim(), detail: reason.slice(colon + 1).trim() };
}

function workflowSentence(code: string, detail: string): string | undefined {
  if (code === "max_iterations_exhausted") return LAST_ROUND[detail] ?? "The workflow used every round without the change being approved.";
  const fixed = WORKFLOW[code];
  if (fixed) return fixed;
  const stage = /^([a-z]+)_stage_failed$/.exec(code)?.[1];
  const name = stage === undefined ? undefined : STAGE_NAMES[stage];
  if (name === undefined) return undefined;
  if (stage === "gate" && detail === "workflow_gate_expired") return "Nobody approved the change in time.";
  return `The ${name} stage couldn't finish.`;
}

export function RunFailureExplainer(reason: string | null | undefined): string {
  const { code, detail } = splitFailureReason(reason ?? "");
  const workflow = workflowSentence(code, detail);
  if (workflow) return workflow;
  if (code === "sandbox_start_timeout") {
    const lastAnswer = /last answer:\s*([A-Za-z0-9_]+)/.exec(reason ?? "")?.[1];
    if (lastAnswer !== undefined && EXACT.get(lastAnswer) === CAPACITY) return CAPACITY;
  }
  const exact = EXACT.get(code);
  if (exact) return exact;
  return PREFIXES.find(([prefix]) => code.startsWith(prefix))?.[1] ?? UNKNOWN_FAILURE;
}

export interface BootPhrase {
  readonly label: string;
  readonly step: 0 | 1 | 2;
}

const BOOT_PHRASES: readonly (readonly [string, string, 0 | 1 | 2])[] = [
  ["waiting for the last save", "Finishing the last save", 0],
  ["waiting for a free node", "Waiting for capacity", 0],
  ["restoring workspace", "Restoring your workspace", 0],
  ["starting sandbox", "Starting the sandbox", 0],
  ["initializing sandbox supervisor", "Starting the sandbox", 0],
  ["acquiring credentials", "Preparing credentials", 1],
  ["network access:", "Setting up network access", 1],
  ["cloning repository", "Cloning repositories", 1],
  ["preparing repository", "Preparing repositories", 1],
  ["repository environment:", "Preparing repositories", 1],
  ["preparing workspace", "Preparing the workspace", 1],
  ["creating run worktree", "Preparing the workspace", 1],
  ["running init script", "Running the setup script", 1],
  ["starting agent", "Starting the agent", 2],
];

/** The boot step of a server's boot detail, by prefix, first match; undefined when none matches. */
export function BootPhaseTable(detail: string | null | undefined): BootPhrase | undefined {
  const text = (detail ?? "").trim().toLowerCase();
  if (text === "") return undefined;
  const match = BOOT_PHRASES.find(([prefix]) => text.startsWith(prefix));
  return match ? { label: match[1], step: match[2] } : undefined;
}
