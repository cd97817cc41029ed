import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useState } from "react";

import { ControlPlaneErrorText } from "../facade/control-plane-error-text.ts";
import { isWaitingOnStoppedSandbox, type ProjectRef, type RunRef } from "../facade/dashboard-api-client.ts";
import { QueryKeys } from "../facade/query-keys.ts";
import { resumeSession, type RunActionsApi } from "./run-actions.ts";
import { toast } from "../../frame/toasts/toast.ts";

export interface ResumeControlsState {
  readonly visible: boolean;
  readonly busy: boolean;
  resume(): Promise<void>;
}

export interface ResumeControlsOptions {
  readonly api: Pick<RunActionsApi, "resumeRunSandbox" | "resumeRun">;
  readonly project: ProjectRef;
  readonly run: RunRef;
}

/** A paused run offers "Resume session" unless it only waits for its sandbox to wake. */
export function resumeButtonShown(run: RunRef): boolean {
  return run.status === "paused" && !isWaitingOnStoppedSandbox(run);
}

export function isRunSettling(run: RunRef): boolean {
  return run.status === "pausing" || run.status === "cancelling";
}

export function useResumeControls({ api, project, run }: ResumeControlsOptions): ResumeControlsState {
  const queryClient = useQueryClient();
  const [running, setRunning] = useState(false);
  const resume = useCallback(async () => {
    setRunning(true);
    try {
      await resumeSession(api, run);
      void queryClient.invalidateQueries({ queryKey: QueryKeys.runs(project.id) });
      void queryClient.invalidateQueries({ queryKey: QueryKeys.run(run.id) });
    } catch (failure) {
      toast.error(ControlPlaneErrorText(failure));
    } finally {
      setRunning(false);
    }
  }, [api, project.id, queryClient, run]);
  return { visible: resumeButtonShown(run), busy: running || isRunSettling(run), resume };
}

export function ResumeControls(props: ResumeControlsOptions & { readonly className?: string }) {
  const { visible, busy, resume } = useResumeControls(props);
  if (!visible) return null;
  return (
    <button
      type="button"
      className={props.className}
      data-resume-session=""
      disabled={busy}
      onClick={() => void resume()}
    >
      Resume session
    </button>
  );
}
