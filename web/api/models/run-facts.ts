// Plain tests on a run record that several views share.
import type { InboxGroup, RunModel } from "./page-records.ts";

const ORIGIN_LABELS: readonly (readonly [readonly string[], string])[] = [
  [["mobile", "ios", "android"], "Started on mobile"],
  [["desktop", "console"], "Started on desktop"],
  [["web", "dashboard"], "Started in the browser"],
  [["linear", "linear_issue"], "From Linear"],
  [["jira", "jira_issue"], "From Jira"],
  [["github", "github_issue", "github_pull_request"], "From GitHub"],
  [["slack", "slack_message", "slack_session"], "From Slack"],
  [["interaction_proposal"], "From a proposal"],
  [["product_manager_spec"], "From a spec"],
];

const LABEL_BY_SOURCE: ReadonlyMap<string, string> = new Map(
  ORIGIN_LABELS.flatMap(([sources, label]) => sources.map((source) => [source, label] as const)),
);

/** Where a run was started, for its header; none for an empty or unknown source. */
export function RunOriginLabels(sourceType: string): string | undefined {
  return LABEL_BY_SOURCE.get(sourceType.trim().toLowerCase());
}

export function isArchivedRun(run: Pick<RunModel, "archivedAt">): boolean {
  return run.archivedAt !== "";
}

export function isRunStarting(run: Pick<RunModel, "status" | "lastHeartbeatStatus">): boolean {
  if (run.status === "queued" || run.status === "provisioning" || run.status === "pausing") return true;
  return run.status === "running" && run.lastHeartbeatStatus !== "ready";
}

const WORKING = new Set(["queued", "provisioning", "running", "pausing", "cancelling"]);

/** The sidebar's group of a run when the inbox does not say. */
export function clientRunGroup(
  run: Pick<RunModel, "status" | "attentionKind">,
): Extract<InboxGroup, "needs_you" | "working" | "recent"> {
  if (run.status === "running" && run.attentionKind !== "") return "needs_you";
  return WORKING.has(run.status) ? "working" : "recent";
}
