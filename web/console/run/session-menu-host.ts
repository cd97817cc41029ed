// What the run layout hands the header's session menu: the run's links, the keep-awake rule and
// the report event. The menu itself renders them.
import type { RunModel, SandboxDetail } from "../../api/models/page-records.ts";
import { RolePermissions } from "../../api/models/role-permissions.ts";
import { composerUrl } from "../../frame/tabs/tab-place.ts";
import { isTerminalRunStatus } from "../transcript/run-status.ts";

export const REPORT_PROBLEM_EVENT = "mzx:report-problem";

const AWAKE_STATUSES: ReadonlySet<string> = new Set(["queued", "scheduled", "starting", "running"]);
const FALLING_ASLEEP: ReadonlySet<string> = new Set(["stopping", "stopped"]);

type MenuRun = Pick<RunModel, "id" | "status" | "sandboxId" | "agentDefinitionId" | "sessionTitle" | "objective">;
type MenuSandbox = Pick<SandboxDetail, "status" | "desiredState">;

/** The keep-awake control: a role that may both cancel and create runs, a live run, a sandbox meant to run and waking or awake. */
export function offersKeepAwake(role: string, run: MenuRun, sandbox: MenuSandbox | null | undefined): boolean {
  if (!RolePermissions.holds(role, "run:cancel") || !RolePermissions.holds(role, "run:create")) return false;
  if (isTerminalRunStatus(run.status) || !sandbox) return false;
  return sandbox.desiredState === "running" && AWAKE_STATUSES.has(sandbox.status);
}

/** The launch page beside this run's sandbox, once the sandbox is known not to be falling asleep. */
export function newChatInSandboxTarget(projectId: string, run: MenuRun, sandbox: MenuSandbox | null | undefined): string | null {
  if (run.sandboxId === "") return null;
  if (sandbox !== undefined && (sandbox === null || sandbox.status === "unspecified" || sandbox.desiredState === "stopped" || FALLING_ASLEEP.has(sandbox.status))) return null;
  return composerUrl(projectId, { sandboxId: run.sandboxId, ...(run.agentDefinitionId ? { agentId: run.agentDefinitionId } : {}) });
}

export const sessionPath = (projectId: string, runId: string) => `/dashboard/p/${encodeURIComponent(projectId)}/sessions/${encodeURIComponent(runId)}`;

/** "Report session…": the problem reporter listens on the window. */
export function reportSession(projectId: string, run: MenuRun, target: EventTarget = window): void {
  const title = run.sessionTitle.trim() || run.objective.trim();
  target.dispatchEvent(new CustomEvent(REPORT_PROBLEM_EVENT, { detail: { projectId, runId: run.id, title } }));
}
