// The dialog that lists this computer's Claude Code sessions and imports the chosen one.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo, useState, type ComponentProps, type ReactNode } from "react";

import { ControlPlaneErrorText } from "../api/facade/control-plane-error-text.ts";
import type { DashboardApiClient } from "../api/facade/dashboard-api-client.ts";
import { QueryKeys } from "../api/facade/query-keys.ts";
import type { ProjectModel } from "../api/models/page-records.ts";
import type { CommandInvoker } from "../api/transport/command-invoker.ts";
import type { RepositoryLinksClient } from "../console/run/github-context.ts";
import { toast } from "../frame/toasts/toast.ts";
import {
  Alert,
  AlertDescription,
  AlertTitle,
  cn,
  Command,
  CommandGroup,
  CommandInput,
  CommandItem,
  CommandList,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Spinner,
  useCommand,
} from "../ui/index.ts";
import { reportImportError } from "./import-error-report.ts";
import { ImportErrorText } from "./import-error-text.ts";
import { agentsQuery, claudeCodeAgent, githubContextQuery, localSessionsQuery } from "./import-queries.ts";
import {
  compactAge,
  groupRows,
  matchRows,
  PHASE_LABELS,
  rowMatches,
  searchWords,
  type ImportPhase,
  type ImportRow,
} from "./import-rows.ts";
import { LocalSessionImporter, type ImporterEnvironment } from "./local-session-importer.ts";

export interface ImportServices {
  readonly backend: Pick<DashboardApiClient, "listAgents" | "createAttachmentUpload" | "completeAttachmentUpload" | "createRun">;
  readonly invoke: CommandInvoker;
  readonly github: RepositoryLinksClient;
  /** Replacements for the upload, digest and ids, for tests. */
  readonly importer?: Omit<ImporterEnvironment, "invoke">;
}

export interface ImportSessionDialogProps {
  readonly project: ProjectModel;
  readonly open: boolean;
  readonly onOpenChange: (open: boolean) => void;
  readonly services: ImportServices;
  /** Called with the new run's path once an import has started it. */
  readonly onImported: (path: string) => void;
}

interface Progress {
  readonly sessionId: string;
  readonly phase: ImportPhase;
}

function Line({ children, ...props }: ComponentProps<"svg"> & { children: ReactNode }) {
  return (
    <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" {...props}>
      {children}
    </svg>
  );
}

function SessionIcon() {
  return (
    <Line className="size-4 shrink-0 text-muted-foreground">
      <path d="M4 5h16v11H8l-4 4zM8 9h8M8 12h5" />
    </Line>
  );
}

/** The text with every occurrence of the search words marked. */
export function Highlighted({ text, words }: { text: string; words: readonly string[] }) {
  if (words.length === 0 || text === "") return <>{text}</>;
  const lower = text.toLowerCase();
  const marked = new Array<boolean>(text.length).fill(false);
  for (const word of words) {
    for (let at = lower.indexOf(word); at >= 0; at = lower.indexOf(word, at + 1)) {
      marked.fill(true, at, at + word.length);
    }
  }
  const parts: ReactNode[] = [];
  let start = 0;
  for (let i = 1; i <= text.length; i++) {
    if (i === text.length || marked[i] !== marked[start]) {
      const piece = text.slice(start, i);
      parts.push(marked[start] ? <mark key={start} className="rounded-sm bg-warning/30 text-inherit">{piece}</mark> : piece);
      start = i;
    }
  }
  return <>{parts}</>;
}

interface RowProps {
  readonly row: ImportRow;
  readonly words: readonly string[];
  readonly progress: Progress | null;
  readonly disabled: boolean;
  readonly onChoose: (row: ImportRow) => void;
}

function SessionRow({ row, words, progress, disabled, onChoose }: RowProps) {
  const importing = progress?.sessionId === row.session.id ? progress.phase : null;
  const { session } = row;
  return (
    <CommandItem
      value={session.id}
      disabled={disabled}
      noConfirm
      onSelect={() => onChoose(row)}
      data-diagnostics-name="Import session row"
      data-session-id={session.id}
      className="items-start gap-3 py-2"
    >
      {importing ? <Spinner size="default" label="Importing" className="mt-0.5" /> : <span className="mt-0.5"><SessionIcon /></span>}
      <span className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className="truncate font-medium">
          <Highlighted text={session.title} words={words} />
        </span>
        <span className="flex min-w-0 gap-2 text-xs text-muted-foreground">
          {row.blocked !== null ? (
            <span className="truncate">{row.blocked}</span>
          ) : (
            <>
              <span className="truncate">
                <Highlighted text={row.repository ? row.place : `${row.place} · no repository`} words={words} />
              </span>
              {row.repository && session.gitBranch && (
                <span className="truncate font-mono">
                  <Highlighted text={session.gitBranch} words={words} />
                </span>
              )}
            </>
          )}
        </span>
      </span>
      <span aria-live="polite" className="shrink-0 text-xs text-muted-foreground tabular-nums">
        {importing ? PHASE_LABELS[importing] : compactAge(session.updatedAtMs, Date.now())}
      </span>
    </CommandItem>
  );
}

interface BodyProps extends Omit<ImportSessionDialogProps, "open"> {
  readonly progress: Progress | null;
  readonly setProgress: (progress: Progress | null) => void;
}

function ImportBody({ project, services, onOpenChange, onImported, progress, setProgress }: BodyProps) {
  const { search } = useCommand();
  const queryClient = useQueryClient();
  const sessions = useQuery(localSessionsQuery(services.invoke));
  const agents = useQuery(agentsQuery(services.backend, project.id));
  const context = useQuery(githubContextQuery(services.github, project.id));
  const [error, setError] = useState<string | null>(null);

  const agent = claudeCodeAgent(agents.data);
  const rows = useMemo(() => matchRows(sessions.data ?? [], context.data?.repositories ?? []), [sessions.data, context.data]);
  const words = searchWords(search);
  const shown = rows.filter((row) => rowMatches(row, words));
  const pending = sessions.isPending || agents.isPending || context.isPending;

  const choose = (row: ImportRow) => {
    if (!agent || row.blocked !== null || progress) return;
    setError(null);
    let phase: ImportPhase = "reading";
    setProgress({ sessionId: row.session.id, phase });
    LocalSessionImporter(
      {
        backend: services.backend,
        session: row.session,
        project,
        agentId: agent.id,
        repository: row.repository,
        onPhase: (next) => {
          phase = next;
          setProgress({ sessionId: row.session.id, phase: next });
        },
      },
      { invoke: services.invoke, ...services.importer },
    ).then(
      ({ run, missingBranch }) => {
        void queryClient.invalidateQueries({ queryKey: QueryKeys.runs(project.id) });
        if (missingBranch !== null && row.repository) {
          toast(`${missingBranch} isn't on GitHub, so the session starts from ${row.repository.defaultBranch}. Push the branch to continue from it.`);
        }
        setProgress(null);
        onOpenChange(false);
        onImported(`/projects/${project.id}/runs/${run.id}`);
      },
      (failure: unknown) => {
        const mapped = ImportErrorText(failure);
        setError(mapped ?? ControlPlaneErrorText(failure));
        setProgress(null);
        reportImportError(failure, mapped ? "warning" : "error", phase);
      },
    );
  };

  let empty: ReactNode = null;
  if (shown.length === 0) {
    if (pending) empty = "Looking for Claude Code sessions…";
    else if (sessions.isError) empty = `Claude Code's sessions could not be read: ${ControlPlaneErrorText(sessions.error)}`;
    else if (rows.length > 0) empty = `Nothing matches “${search}”.`;
    else empty = "There are no Claude Code sessions on this computer.";
  }

  return (
    <>
      <CommandInput placeholder="Search Claude Code sessions on this computer" disabled={progress !== null} />
      {(error !== null || (agents.isSuccess && !agent)) && (
        <div className="flex flex-col gap-2 px-3 pt-3">
          {error !== null && (
            <Alert variant="destructive">
              <AlertTitle>The session could not be imported</AlertTitle>
              <AlertDescription>{error}</AlertDescription>
            </Alert>
          )}
          {agents.isSuccess && !agent && (
            <Alert variant="warning">
              <AlertTitle>This project has no Claude Code agent</AlertTitle>
              <AlertDescription>Only a Claude Code agent can continue a Claude Code session. Add one to the project, then import again.</AlertDescription>
            </Alert>
          )}
        </div>
      )}
      <CommandList className="max-h-[min(28rem,55vh)]">
        {empty !== null && (
          <div data-import-empty="" role="status" className="flex items-center justify-center gap-2 px-3 py-6 text-center text-sm text-muted-foreground">
            {pending && <Spinner size="default" label="Loading" />}
            <span>{empty}</span>
          </div>
        )}
        {groupRows(shown).map((group) => (
          <CommandGroup key={group.heading} heading={group.heading}>
            {group.rows.map((row) => (
              <SessionRow
                key={row.session.id}
                row={row}
                words={words}
                progress={progress}
                disabled={row.blocked !== null || !agent || progress !== null}
                onChoose={choose}
              />
            ))}
          </CommandGroup>
        ))}
      </CommandList>
    </>
  );
}

export function ImportSessionDialog(props: ImportSessionDialogProps) {
  const { open, onOpenChange } = props;
  const [progress, setProgress] = useState<Progress | null>(null);
  const importing = progress !== null;
  return (
    <Dialog
      open={open}
      onOpenChange={(next, details) => {
        if (!next && importing) {
          details.cancel();
          return;
        }
        // Escape in a search with text clears the search first; the command menu does that.
        const active = document.activeElement;
        if (!next && details.reason === "escape-key" && active instanceof HTMLInputElement && active.dataset.slot === "command-input" && active.value !== "") {
          details.cancel();
          return;
        }
        onOpenChange(next);
      }}
    >
      <DialogContent size="lg" showCloseButton={!importing} data-import-dialog="" data-importing={importing || undefined} className="gap-0 overflow-hidden p-0">
        <DialogHeader className="p-4 pb-3">
          <DialogTitle>Import a Claude Code session</DialogTitle>
          <DialogDescription>Continue a Claude Code session from this computer in the cloud.</DialogDescription>
        </DialogHeader>
        <Command
          shouldFilter={false}
          className={cn("border-t border-border")}
          onKeyDown={(event) => {
            // While importing, Escape neither clears the search nor closes the dialog.
            if (importing && event.key === "Escape") event.preventDefault();
          }}
        >
          <ImportBody {...props} progress={progress} setProgress={setProgress} />
        </Command>
        <p className="border-t border-border px-4 py-3 text-xs text-muted-foreground">
          Imported as a private session. Changes you haven't pushed stay on this computer.
        </p>
      </DialogContent>
    </Dialog>
  );
}
