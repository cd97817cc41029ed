// The fork flow shared by the session menu and the composer's fork controls: at once while the
// sandbox runs, else after `HandoffDialog` asks.
import { useCallback, useRef, useState, type ReactNode } from "react";

import type { ActionResult, ForkRunArgs } from "../../api/actions/run-actions.ts";
import type { ForkOutcome, ForkRequest, ForkStarter } from "../composer/fork-starter.ts";
import { ConfirmDialog } from "./ConfirmDialog.tsx";
import { ForkDialogTexts, settled } from "./session-actions.ts";

export interface ForkFlowOptions {
  readonly forkRun: (args: ForkRunArgs) => Promise<ActionResult<{ runId: string }>>;
  readonly open: (runId: string) => void;
}

export interface ForkFlow {
  readonly start: ForkStarter;
  readonly running: boolean;
  readonly dialog: ReactNode;
}

const forkArgs = ({ startsSandbox: _starts, modelId: _model, beforeOpen: _hook, ...args }: ForkRequest): ForkRunArgs => args;

export function HandoffDialog(props: { open: boolean; busy: boolean; error: string | undefined; onCancel: () => void; onConfirm: () => void }) {
  return (
    <ConfirmDialog
      {...props}
      title={ForkDialogTexts.title}
      text={ForkDialogTexts.text}
      cancel={ForkDialogTexts.cancel}
      confirm={ForkDialogTexts.confirm}
      marker="handoff-dialog"
    />
  );
}

export function useForkFlow({ forkRun, open }: ForkFlowOptions): ForkFlow {
  const [running, setRunning] = useState(false);
  const [asking, setAsking] = useState<{ request: ForkRequest; resolve: (outcome: ForkOutcome) => void } | null>(null);
  const [error, setError] = useState<string | undefined>(undefined);
  const latest = useRef({ forkRun, open });
  latest.current = { forkRun, open };

  const run = useCallback(async (request: ForkRequest) => {
    setRunning(true);
    const result = await settled(() => latest.current.forkRun(forkArgs(request)), ForkDialogTexts.failed);
    setRunning(false);
    if (result.status === "ok") {
      request.beforeOpen?.(result.runId);
      latest.current.open(result.runId);
    }
    return result;
  }, []);

  const start = useCallback<ForkStarter>(
    (request) => {
      if (!request.startsSandbox) return run(request);
      return new Promise<ForkOutcome>((resolve) => {
        setError(undefined);
        setAsking({ request, resolve });
      });
    },
    [run],
  );

  const confirm = async () => {
    if (!asking) return;
    setError(undefined);
    const result = await run(asking.request);
    if (result.status === "error") {
      setError(result.error);
      return;
    }
    setAsking(null);
    asking.resolve(result);
  };
  const cancel = () => {
    asking?.resolve({ status: "cancelled" });
    setAsking(null);
    setError(undefined);
  };

  return {
    start,
    running,
    dialog: <HandoffDialog open={asking !== null} busy={running} error={error} onCancel={cancel} onConfirm={() => void confirm()} />,
  };
}
