// Forking the session (from a message, or into another agent) and editing a prompt in a fork.
import { useState } from "react";

import { Spinner } from "../../ui/components/spinner.tsx";
import { ComposerTexts as T } from "./composer-texts.ts";
import { writeDraft, type DraftOptions } from "./composer-drafts.ts";
import { ForkTexts, runFork, type ForkStarter } from "./fork-starter.ts";
import { useForkStarter } from "./use-fork-starter.ts";

export interface ForkAgent {
  readonly id: string;
  readonly name: string;
  readonly harnessLabel?: string;
}

export interface ForkButtonProps {
  readonly projectId: string;
  readonly runId: string;
  readonly disabledReason?: string;
  readonly startsSandbox: boolean;
  readonly messageId?: string;
  readonly handoffAgents?: readonly ForkAgent[];
  readonly startFork?: ForkStarter;
}

function useForkRunner(startFork: ForkStarter | undefined) {
  const start = useForkStarter(startFork);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | undefined>(undefined);
  const run = async (request: Parameters<ForkStarter>[0]) => {
    setRunning(true);
    setError(undefined);
    const failure = await runFork(start, request);
    setRunning(false);
    setError(failure);
  };
  return { running, error, run };
}

export function ForkButton({ projectId, runId, disabledReason, startsSandbox, messageId, handoffAgents = [], startFork }: ForkButtonProps) {
  const { running, error, run } = useForkRunner(startFork);
  const [open, setOpen] = useState(false);
  const label = messageId ? T.forkFromHere : T.forkSession;
  const withMenu = messageId !== undefined && handoffAgents.length > 0;
  const tooltip = disabledReason ?? (withMenu ? T.forkOrContinue : ForkTexts.hint);
  const fork = (agentDefinitionId?: string) =>
    void run({ projectId, runId, startsSandbox, ...(messageId ? { messageId } : {}), ...(agentDefinitionId ? { agentDefinitionId } : {}) });
  return (
    <span className="relative inline-flex">
      <button
        type="button"
        aria-label={label}
        title={tooltip}
        disabled={disabledReason !== undefined || running}
        aria-busy={running || undefined}
        aria-haspopup={withMenu ? "menu" : undefined}
        aria-expanded={withMenu ? open : undefined}
        className="inline-flex size-7 items-center justify-center rounded-md text-xs"
        onClick={() => (withMenu ? setOpen((value) => !value) : fork())}
      >
        {running ? <Spinner size="sm" /> : "⑂"}
      </button>
      {withMenu && open ? (
        <div role="menu" className="absolute top-full left-0 z-20 mt-1 min-w-56 rounded-md border bg-popover p-1 shadow">
          <button type="button" role="menuitem" title={ForkTexts.hint} onClick={() => (setOpen(false), fork())}>
            {T.forkFromHere}
          </button>
          <div role="separator" className="my-1 h-px bg-border" />
          <div role="group" aria-label={T.continueIn}>
            <div className="px-2 text-xs text-muted-foreground">{T.continueIn}</div>
            {handoffAgents.map((agent) => (
              <button key={agent.id} type="button" role="menuitem" className="flex w-full justify-between gap-2" onClick={() => (setOpen(false), fork(agent.id))}>
                <span>{T.continueInAgent(agent.name, agent.harnessLabel)}</span>
                {agent.harnessLabel ? <span className="text-muted-foreground">{agent.harnessLabel}</span> : null}
              </button>
            ))}
          </div>
        </div>
      ) : null}
      {error ? (
        <span role="alert" className="sr-only">
          {error}
        </span>
      ) : null}
    </span>
  );
}

export interface EditResendButtonProps {
  readonly projectId: string;
  readonly runId: string;
  /** The agent message before the user's message. */
  readonly forkMessageId: string;
  readonly text: string;
  readonly disabledReason?: string;
  readonly startsSandbox: boolean;
  readonly startFork?: ForkStarter;
  readonly draftOptions?: DraftOptions;
}

export function EditResendButton({ projectId, runId, forkMessageId, text, disabledReason, startsSandbox, startFork, draftOptions }: EditResendButtonProps) {
  const { running, error, run } = useForkRunner(startFork);
  return (
    <span className="inline-flex">
      <button
        type="button"
        aria-label={T.editAndResend}
        title={disabledReason ?? T.editAndResendHint}
        disabled={disabledReason !== undefined || running}
        aria-busy={running || undefined}
        className="inline-flex size-7 items-center justify-center rounded-md text-xs"
        onClick={() =>
          void run({
            projectId,
            runId,
            messageId: forkMessageId,
            startsSandbox,
            // The new session opens with this text in its box.
            beforeOpen: (newRunId) => writeDraft(newRunId, text, (draftOptions?.now ?? Date.now)(), draftOptions),
          })
        }
      >
        {running ? <Spinner size="sm" /> : "✎"}
      </button>
      {error ? (
        <span role="alert" className="sr-only">
          {error}
        </span>
      ) : null}
    </span>
  );
}
