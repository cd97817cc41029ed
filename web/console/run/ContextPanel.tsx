// The run's context: environment, agent, context window, changes and background tasks.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useMemo, useState } from "react";

import type { PrimaryOperations } from "../../api/facade/primary-operations.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { webConsoleUrl } from "../../api/origins/environment.ts";
import { bridgeInvoker } from "../../api/transport/command-invoker.ts";
import { useBackend } from "../../auth/AppProvider.tsx";
import { toast } from "../../frame/toasts/toast.ts";
import { Badge, Button, copyToClipboard, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, Spinner } from "../../ui/index.ts";
import { ChangesSnapshotLoader, type WorkspaceSnapshotsClient } from "../changes/changes-snapshot-loader.ts";
import { flattenSnapshots, summarizeReviewFiles } from "../changes/review-files.ts";
import { useRetainedChanges } from "../changes/use-retained-changes.ts";
import { harnessLabel } from "../composer/harness-labels.ts";
import { ContextCard, ContextRow } from "./ContextCard.tsx";
import {
  changesCardState,
  compactNumber,
  contextPercent,
  contextTone,
  elapsedText,
  fileCount,
  sandboxTone,
  shortRepositoryName,
  type BadgeTone,
} from "./context-figures.ts";
import { isShareableUrl, publishLabel, type RunPullRequestState } from "./github-context.ts";
import { useProviderConnections, useRegions, useRunDetail, useRunSandbox, useSessionPullRequest, type ContextClients } from "./run-context-queries.ts";
import type { RunSignals } from "./run-signals.ts";
import { useRunSignal } from "./use-run-signals.ts";
import { sessionPath } from "./session-menu-host.ts";

const BADGE_VARIANT: Record<BadgeTone, "success" | "warning" | "destructive" | "default"> = {
  success: "success",
  warning: "warning",
  destructive: "destructive",
  neutral: "default",
};

const PR_BADGE: Record<string, string> = { merged: "Merged", closed: "Closed", draft: "Draft", open: "Open" };

export const changesPageUrl = (projectId: string, runId: string) => webConsoleUrl(`${sessionPath(projectId, runId)}/changes`);

export interface ContextPanelProps {
  readonly project: ProjectModel;
  readonly run: RunModel;
  readonly signals: RunSignals;
  readonly operations: PrimaryOperations;
  readonly clients: ContextClients & { readonly workspaceSnapshots: WorkspaceSnapshotsClient };
  readonly onOpenChanges: () => void;
  readonly now?: () => number;
}

export function ContextPanel({ project, run, signals, operations, clients, onOpenChanges, now = Date.now }: ContextPanelProps) {
  const backend = useBackend();
  // Only the figures the panel shows: the turn's other signals would draw it again for nothing.
  const live = { usage: useRunSignal(signals, "usage"), subagents: useRunSignal(signals, "subagents"), tasks: useRunSignal(signals, "tasks") };
  const detail = useRunDetail(operations, run.id);
  const sandbox = useRunSandbox(operations, run.sandboxId);
  const regions = useRegions(clients);
  const accounts = useProviderConnections(clients);
  const agents = useQuery({ queryKey: QueryKeys.agents(project.id), queryFn: () => backend.listAgents(project.id), staleTime: 300_000 });
  const pullRequest = useSessionPullRequest(clients, project.id, run.id, detail.isFetched ? detail.data : undefined);
  const [loader] = useState(() => new ChangesSnapshotLoader(clients.workspaceSnapshots));
  const retained = useRetainedChanges(run, loader);

  const repositories = detail.data?.repositories ?? [];
  const primary = repositories.find((repository) => repository.isPrimary) ?? repositories[0];
  const regionCode = run.regionCode || project.regionCode;
  const region = regions.data?.find((candidate) => candidate.code === regionCode)?.displayName ?? regionCode;
  const agent = agents.data?.find((candidate) => candidate.id === run.agentDefinitionId);
  const modelId = live.usage?.modelId || detail.data?.model || agent?.model || "";
  const accountId = detail.data?.accountConnectionId || agent?.providerConnectionId || "";
  const account = accounts.data?.find((candidate) => candidate.id === accountId);
  const percent = contextPercent(live.usage);

  const summary = useMemo(() => (retained.query.data ? summarizeReviewFiles(flattenSnapshots(retained.query.data)) : null), [retained.query.data]);
  const changes = changesCardState({ finished: retained.finished, failed: retained.query.isError, exhausted: retained.exhausted, summary });

  const subagents = live.subagents.filter((subagent) => subagent.status === "in_progress");
  const tasks = (live.tasks?.background ?? []).filter((task) => task.state === "running" || task.state === "paused");
  const finishedTasks = (live.tasks?.background ?? []).length - tasks.length;
  const running = subagents.length + tasks.length;

  return (
    <aside aria-label="Session context" className="flex h-full flex-col gap-2 overflow-y-auto p-3">
      <ContextCard id="environment" title="Environment" {...(primary ? { value: shortRepositoryName(primary.repositoryFullName) } : {})}>
        {primary && (
          <ContextRow label="Repository">
            {primary.repositoryFullName}
            {repositories.length > 1 && <span className="ml-1 text-muted-foreground">+{repositories.length - 1}</span>}
          </ContextRow>
        )}
        {detail.data?.branch && <ContextRow label="Branch">{detail.data.branch}</ContextRow>}
        {sandbox.data && (
          <ContextRow label="Sandbox">
            <span className="mr-1">{sandbox.data.displayName}</span>
            <Badge appearance="muted" variant={BADGE_VARIANT[sandboxTone(sandbox.data.status)]} data-sandbox-status={sandbox.data.status}>
              {sandbox.data.status}
            </Badge>
          </ContextRow>
        )}
        {regionCode && <ContextRow label="Region">{region}</ContextRow>}
      </ContextCard>

      {(agent || account || modelId) && (
        <ContextCard id="agent" title="Agent" {...(agent ? { value: agent.name } : {})}>
          {agent && <ContextRow label="Harness">{harnessLabel(agent.harness)}</ContextRow>}
          {modelId && <ContextRow label="Model">{modelId}</ContextRow>}
          {account && <ContextRow label="AI account">{account.name}</ContextRow>}
        </ContextCard>
      )}

      {percent !== null && (
        <ContextCard id="context" title="Context" value={`${percent}%`}>
          <div
            role="progressbar"
            aria-label="Context window used"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent}
            data-tone={contextTone(percent)}
            className="h-1.5 overflow-hidden rounded-full bg-muted"
          >
            <div
              className={`h-full ${{ default: "bg-primary", warning: "bg-warning", destructive: "bg-destructive" }[contextTone(percent)]}`}
              style={{ width: `${percent}%` }}
            />
          </div>
          {live.usage?.used !== undefined && live.usage.size !== undefined && (
            <p className="text-xs text-muted-foreground">
              {compactNumber(live.usage.used)} of {compactNumber(live.usage.size)} tokens
            </p>
          )}
        </ContextCard>
      )}

      <ContextCard id="changes" title="Changes" {...(changes.kind === "changes" ? { value: fileCount(changes.summary.files) } : {})}>
        {changes.kind === "changes" ? (
          <>
            <p data-diff-stat="" className="text-xs">
              <span className="text-success">+{changes.summary.additions}</span> <span className="text-destructive">−{changes.summary.deletions}</span>
            </p>
            <PublishButton projectId={project.id} runId={run.id} pullRequest={pullRequest.data ?? null} />
          </>
        ) : (
          <p className="text-xs text-muted-foreground">{changes.text}</p>
        )}
        {pullRequest.data?.number && <PullRequestRow pullRequest={pullRequest.data} />}
        <Button variant="outline" size="xs" onClick={onOpenChanges}>
          Open changes
        </Button>
      </ContextCard>

      {live.tasks !== null || subagents.length > 0 ? (
        (running > 0 || finishedTasks > 0) && (
          <ContextCard id="tasks" title="Background tasks" value={`${running} running`}>
            {subagents.map((subagent) => (
              <RunningRow key={subagent.id} title={subagent.title} detail={subagent.activity} startedAt={subagent.startedAt} now={now} />
            ))}
            {tasks.map((task, index) => (
              <RunningRow
                key={task.toolCallId ?? `${task.name}-${index}`}
                title={task.name}
                detail={task.summary ?? ""}
                startedAt={null}
                now={now}
                {...(task.canStop && task.toolCallId && live.tasks ? { onStop: () => live.tasks?.stop(task.toolCallId!) } : {})}
              />
            ))}
            {finishedTasks > 0 && <p className="text-xs text-muted-foreground">{finishedTasks} finished</p>}
          </ContextCard>
        )
      ) : null}
    </aside>
  );
}

function PublishButton({ projectId, runId, pullRequest }: { projectId: string; runId: string; pullRequest: RunPullRequestState | null }) {
  const label = publishLabel(pullRequest);
  if (!label) return null;
  return (
    <Button size="xs" onClick={() => void bridgeInvoker("open_external_url", { url: changesPageUrl(projectId, runId) }).catch(() => undefined)}>
      {label}
    </Button>
  );
}

function PullRequestRow({ pullRequest }: { pullRequest: RunPullRequestState }) {
  const shareable = isShareableUrl(pullRequest.url);
  return (
    <div data-pull-request={pullRequest.state} className="flex items-center gap-2 text-xs">
      {PR_BADGE[pullRequest.state] && <Badge appearance="muted">{PR_BADGE[pullRequest.state]}</Badge>}
      <div className="min-w-0 flex-1">
        <p className="truncate">{pullRequest.title || `Pull request #${pullRequest.number}`}</p>
        <p className="text-muted-foreground">
          {shortRepositoryName(pullRequest.repositoryFullName)} #{pullRequest.number}
        </p>
      </div>
      <DropdownMenu>
        <DropdownMenuTrigger aria-label="Pull request actions" className="rounded px-1 hover:bg-accent">
          …
        </DropdownMenuTrigger>
        <DropdownMenuContent align="end">
          <DropdownMenuItem disabled={!shareable} onClick={() => void bridgeInvoker("open_external_url", { url: pullRequest.url }).catch(() => undefined)}>
            Open on GitHub
          </DropdownMenuItem>
          <DropdownMenuItem
            disabled={!shareable}
            onClick={() =>
              void copyToClipboard(pullRequest.url)
                .then(() => toast.success("Link copied"))
                .catch(() => undefined)
            }
          >
            Copy link
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
    </div>
  );
}

function RunningRow({ title, detail, startedAt, now, onStop }: { title: string; detail: string; startedAt: string | null; now: () => number; onStop?: () => void }) {
  const started = startedAt ? Date.parse(startedAt) : Number.NaN;
  const [current, setCurrent] = useState(now);
  useEffect(() => {
    if (Number.isNaN(started)) return;
    const timer = setInterval(() => setCurrent(now()), 1_000);
    return () => clearInterval(timer);
  }, [started, now]);
  return (
    <div data-running-task="" className="flex items-center gap-2 text-xs">
      <Spinner className="size-3" />
      <div className="min-w-0 flex-1">
        <p className="truncate">{title}</p>
        {detail && <p className="truncate text-muted-foreground">{detail}</p>}
      </div>
      {!Number.isNaN(started) && <span className="tabular-nums text-muted-foreground">{elapsedText(current - started)}</span>}
      {onStop && (
        <Button variant="ghost" size="xs" aria-label={`Stop ${title}`} onClick={onStop}>
          ■
        </Button>
      )}
    </div>
  );
}

