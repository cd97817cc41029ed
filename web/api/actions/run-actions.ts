// What the session view does to one run. Every action answers ok or a sentence to show.
import { ControlPlaneErrorText } from "../facade/control-plane-error-text.ts";
import type { DashboardApiClient, ProjectRef, RunRef, RunStatusRecord } from "../facade/dashboard-api-client.ts";
import type { RunActionModel } from "../models/page-records.ts";
import type { PrimaryOperations } from "../facade/primary-operations.ts";
import { QueryKeys, type QueryInvalidator } from "../facade/query-keys.ts";
import { isAsleep, sandboxLossReason } from "./sandbox-loss.ts";
import { WakeArchivedSandbox } from "./wake-archived-sandbox.ts";

export type ActionResult<T extends object = object> =
  ({ readonly status: "ok" } & T) | { readonly status: "error"; readonly error: string };

export type RunActionsApi = Pick<
  DashboardApiClient,
  | "submitRunAction"
  | "recordPermissionDecision"
  | "getRunStatus"
  | "archiveRun"
  | "unarchiveRun"
  | "resumeRunSandbox"
  | "resumeRun"
  | "reportRunSandboxPresence"
>;

export interface RunActionsOptions {
  readonly api: RunActionsApi;
  readonly operations: PrimaryOperations;
  readonly queries: QueryInvalidator;
  readonly project: ProjectRef;
  readonly run: RunRef;
}

export interface SubmitPromptArgs {
  readonly clientActionId: string;
  readonly prompt: string;
  readonly runId?: string;
  readonly threadId?: string;
  readonly kind?: "prompt" | "steer" | "interrupt";
  readonly interruptActiveTurn?: boolean;
}

export interface ForkRunArgs {
  readonly projectId: string;
  readonly runId: string;
  readonly messageId?: string;
  readonly agentDefinitionId?: string;
  readonly restartSandbox?: boolean;
}

export const RESUME_REASON = "Requested from the Mirtolex desktop console";
const FORK_WAKE_REASON = "resumed_to_fork_run";

/** Wakes the sandbox the run waits on, or else resumes the run itself. */
export async function resumeSession(api: Pick<RunActionsApi, "resumeRunSandbox" | "resumeRun">, run: RunRef) {
  const sandbox = await api.resumeRunSandbox(run, RESUME_REASON);
  if (sandbox === null) await api.resumeRun(run, RESUME_REASON);
}

async function settle<T extends object>(work: () => Promise<ActionResult<T>>): Promise<ActionResult<T>> {
  try {
    return await work();
  } catch (failure) {
    return { status: "error", error: ControlPlaneErrorText(failure) };
  }
}

export async function forkRun(
  operations: PrimaryOperations,
  queries: QueryInvalidator,
  args: ForkRunArgs,
): Promise<ActionResult<{ runId: string }>> {
  return settle<{ runId: string }>(async () => {
    const source = await operations.loadRunDetail(args.runId);
    if (!source || source.projectId !== args.projectId) return { status: "error", error: "Run not found." };
    const sandbox = source.sandboxId.trim() === "" ? null : await operations.loadSandbox(source.sandboxId);
    const restart = args.restartSandbox === true && sandbox?.status === "failed";
    if (!restart) {
      const loss = sandboxLossReason(sandbox);
      if (loss) return { status: "error", error: `${loss}.` };
    }
    if (sandbox && (restart || isAsleep(sandbox))) {
      await operations.wakeSandbox(sandbox.id, FORK_WAKE_REASON, sandbox.version);
    }
    const fork = await operations.forkRunFrom({
      projectId: args.projectId,
      sourceRunId: source.id,
      ...(args.messageId === undefined ? {} : { messageId: args.messageId }),
      ...(args.agentDefinitionId === undefined ? {} : { agentDefinitionId: args.agentDefinitionId }),
    });
    if (!fork) return { status: "error", error: "The session could not be forked." };
    void queries.invalidateQueries({ queryKey: QueryKeys.runs(args.projectId) });
    return { status: "ok", runId: fork.id };
  });
}

export type SubmittedAction = Pick<RunActionModel, "id" | "status" | "failureReason">;

export interface RunActions {
  submitPrompt(args: SubmitPromptArgs): Promise<ActionResult<{ action: SubmittedAction }>>;
  recordPermissionDecision(args: {
    runId?: string;
    permissionRequestId: string;
    decision: string;
    selectedOptionId?: string;
  }): Promise<ActionResult>;
  fetchRunStatus(runId: string): Promise<RunStatusRecord | null>;
  forkRun(args: ForkRunArgs): Promise<ActionResult<{ runId: string }>>;
  archiveRun(args: { runId: string }): Promise<ActionResult<{ sandboxStopped: boolean }>>;
  unarchiveRun(args: { runId: string }): Promise<ActionResult>;
  wakeArchivedSandbox(args: { runId: string }): ReturnType<typeof WakeArchivedSandbox>;
  resumeSandbox(): Promise<ActionResult>;
  reportSandboxPresence(): Promise<void>;
}

export function createRunActions({ api, operations, queries, project, run }: RunActionsOptions): RunActions {
  const invalidateRun = (runId: string) => void queries.invalidateQueries({ queryKey: QueryKeys.run(runId) });
  const invalidateRuns = () => void queries.invalidateQueries({ queryKey: QueryKeys.runs(project.id) });
  // An operation on another run of this page still goes to a region: the run's, else the project's.
  const runRef = (runId: string): RunRef => ({ ...run, id: runId, regionCode: run.regionCode || project.regionCode });

  return {
    submitPrompt: (args) =>
      settle<{ action: SubmittedAction }>(async () => {
        const action = await api.submitRunAction({ ...args, project, runId: args.runId ?? run.id });
        if (!action) return { status: "error", error: "The message was accepted without an action reference." };
        return { status: "ok", action: { id: action.id, status: action.status, failureReason: action.failureReason } };
      }),

    recordPermissionDecision: (args) =>
      settle(async () => {
        await api.recordPermissionDecision({ ...args, project, runId: args.runId ?? run.id });
        return { status: "ok" };
      }),

    fetchRunStatus: (runId) => api.getRunStatus(project, runId),

    forkRun: (args) => forkRun(operations, queries, args),

    archiveRun: ({ runId }) =>
      settle(async () => {
        const { sandboxStopped } = await api.archiveRun(runRef(runId));
        invalidateRun(runId);
        invalidateRuns();
        return { status: "ok", sandboxStopped };
      }),

    unarchiveRun: ({ runId }) =>
      settle(async () => {
        await api.unarchiveRun(runRef(runId));
        invalidateRun(runId);
        invalidateRuns();
        return { status: "ok" };
      }),

    async wakeArchivedSandbox({ runId }) {
      const outcome = await WakeArchivedSandbox(operations, { runId });
      if (outcome.status === "ok") invalidateRun(runId);
      return outcome;
    },

    resumeSandbox: () =>
      settle(async () => {
        await resumeSession(api, run);
        invalidateRun(run.id);
        invalidateRuns();
        return { status: "ok" };
      }),

    reportSandboxPresence: () => api.reportRunSandboxPresence(run),
  };
}
