// A project's "New session" page: loads what a start needs, decides who may start, and hosts
// the launch composer beside the context panel.
import { useQueryClient } from "@tanstack/react-query";
import { useRef } from "react";
import { useParams, useSearchParams } from "react-router";

import { RolePermissions } from "../../api/models/role-permissions.ts";
import type { ProjectModel } from "../../api/models/page-records.ts";
import { webConsoleUrl } from "../../api/origins/environment.ts";
import { Button, useKeyboardShortcuts, Empty, EmptyContent, EmptyDescription, EmptyHeader, EmptyTitle } from "../../ui/index.ts";
import type { RepositoriesWithConnection } from "../run/github-context.ts";
import { useRegions } from "../run/run-context-queries.ts";
import { LaunchPaneLayout, usePaneLayout } from "../run/PaneLayout.tsx";
import { LAUNCH_LAYOUT_DEFAULTS, LAUNCH_PANES_KEY } from "../run/pane-layout.ts";
import { PANE_SHORTCUTS } from "../run/pane-shortcuts.ts";
import { ConsoleHeader } from "../projects/ConsoleHeader.tsx";
import { LaunchContextPanel } from "../projects/LaunchContextPanel.tsx";
import { sessionGroupOf } from "../projects/session-row.ts";
import { useSidebarServices } from "../projects/sidebar-services.tsx";
import { useProjects } from "../projects/use-sidebar-queries.ts";
import { LaunchComposer } from "./LaunchComposer.tsx";
import {
  useGitHubSessionContext,
  useLaunchAgents,
  useLaunchIdentity,
  useLaunchRuns,
  useLaunchSandboxes,
  useModelCatalog,
  usePlanSummary,
} from "./use-launch-queries.ts";
import { LaunchTexts, projectMood } from "./launch-rules.ts";
import { DitherMascot } from "./DitherMascot.tsx";
import { useLaunchServices } from "./launch-services.tsx";

const NO_GITHUB: RepositoriesWithConnection = { status: "unavailable", connection: null, repositories: [] };

export const LaunchPageTexts = {
  title: "New session",
  agentsFailed: "Couldn't load this project's agents",
  accountFailed: "Couldn't load your account",
  failedDescription: "This page couldn't load. Try again in a moment.",
  tryAgain: "Try again",
  viewOnly: "Your role can view sessions but can't start them",
  askAccess: "Ask an organization admin for access.",
  noAgent: "No agent is set up for this project",
  addAgent: "Add an agent, then come back to start a session.",
  askAgent: "Ask an organization admin to add an agent to this project.",
  configureAgents: "Configure agents",
} as const;

function PageState({ title, description, children }: { title: string; description: string; children?: React.ReactNode }) {
  return (
    <Empty data-slot="launch-page-state">
      <EmptyHeader>
        <EmptyTitle>{title}</EmptyTitle>
        <EmptyDescription>{description}</EmptyDescription>
      </EmptyHeader>
      {children && <EmptyContent>{children}</EmptyContent>}
    </Empty>
  );
}

function Skeleton() {
  return (
    <div data-slot="launch-skeleton" aria-busy="true" className="mx-auto flex w-full max-w-[56rem] flex-col gap-4 p-6">
      <div className="h-7 w-2/3 animate-pulse rounded bg-muted" />
      <div className="h-32 w-full animate-pulse rounded-xl bg-muted" />
    </div>
  );
}

export function LaunchPage() {
  const { projectId = "" } = useParams();
  const [search] = useSearchParams();
  const requestedSandbox = search.get("sandbox") ?? "";
  const requestedAgent = search.get("agent") ?? "";
  const projects = useProjects();
  const project = projects.data?.find((candidate) => candidate.id === projectId);
  const section = useRef<HTMLDivElement>(null);
  const panes = usePaneLayout(LAUNCH_PANES_KEY, () => LAUNCH_LAYOUT_DEFAULTS, section);
  const contextShortcut = PANE_SHORTCUTS.find((shortcut) => shortcut.pane === "context")!;
  useKeyboardShortcuts([{ spec: contextShortcut.spec, handler: () => panes.controls.toggleContext() }]);
  return (
    <>
      {project && <ConsoleHeader project={project}>{LaunchPageTexts.title}</ConsoleHeader>}
      <div ref={section} data-slot="launch-page" className="flex min-h-0 flex-1">
        <LaunchPaneLayout
          handles={panes}
          main={
            <div className="flex min-h-0 flex-1 flex-col overflow-y-auto">
              <LaunchPageBody
                key={`${projectId}\u0000${requestedSandbox}\u0000${requestedAgent}`}
                projectId={projectId}
                project={project}
                requestedSandbox={requestedSandbox}
                requestedAgent={requestedAgent}
              />
            </div>
          }
          context={project && <LaunchContext project={project} requestedSandbox={requestedSandbox} />}
        />
      </div>
    </>
  );
}

function LaunchContext({ project, requestedSandbox }: { project: ProjectModel; requestedSandbox: string }) {
  const launchServices = useLaunchServices();
  const github = useGitHubSessionContext(project.id);
  const sandboxes = useLaunchSandboxes(project.id, requestedSandbox);
  const regions = useRegions(launchServices.clients);
  const awake = (sandboxes.data ?? []).filter((sandbox) => sandbox.status === "running").length;
  return (
    <aside data-slot="launch-context" data-context-panel="" className="h-full border-l border-border">
      <LaunchContextPanel
        projectName={project.name}
        regionName={regions.data?.find((region) => region.code === project.regionCode)?.displayName || project.regionCode}
        repositories={(github.data?.repositories ?? []).filter((repository) => repository.linkId !== "").map((repository) => repository.fullName)}
        runningSandboxes={awake}
      />
    </aside>
  );
}

interface LaunchPageBodyProps {
  readonly projectId: string;
  readonly project: ProjectModel | undefined;
  readonly requestedSandbox: string;
  readonly requestedAgent: string;
}

function LaunchPageBody({ projectId, project, requestedSandbox, requestedAgent }: LaunchPageBodyProps) {
  const queryClient = useQueryClient();
  const services = useSidebarServices();
  const launchServices = useLaunchServices();
  const agents = useLaunchAgents(projectId);
  const identity = useLaunchIdentity();
  const github = useGitHubSessionContext(projectId);
  const sandboxes = useLaunchSandboxes(projectId, requestedSandbox);
  const catalog = useModelCatalog();
  const plan = usePlanSummary(projectId);
  const runs = useLaunchRuns(project);

  const loading = !project || agents.isPending || identity.isPending || github.isPending || (requestedSandbox !== "" && sandboxes.isPending);
  const body = (() => {
    if (loading) return <Skeleton />;
    if (agents.isError && !agents.data) {
      return (
        <PageState title={LaunchPageTexts.agentsFailed} description={LaunchPageTexts.failedDescription}>
          <Button variant="outline" disabled={agents.isFetching} onClick={() => void agents.refetch()}>
            {LaunchPageTexts.tryAgain}
          </Button>
        </PageState>
      );
    }
    if (identity.isError && !identity.data) {
      return (
        <PageState title={LaunchPageTexts.accountFailed} description={LaunchPageTexts.failedDescription}>
          <Button variant="outline" disabled={identity.isFetching} onClick={() => void identity.refetch()}>
            {LaunchPageTexts.tryAgain}
          </Button>
        </PageState>
      );
    }
    const role = identity.data?.role ?? "";
    if (!RolePermissions.holds(role, "run:create")) return <PageState title={LaunchPageTexts.viewOnly} description={LaunchPageTexts.askAccess} />;
    const active = (agents.data ?? []).filter((agent) => agent.active);
    if (active.length === 0) {
      const mayAdd = RolePermissions.holds(role, "agent:create");
      return (
        <PageState title={LaunchPageTexts.noAgent} description={mayAdd ? LaunchPageTexts.addAgent : LaunchPageTexts.askAgent}>
          {mayAdd && (
            <Button variant="outline" onClick={() => void services.openExternalUrl(webConsoleUrl(`/dashboard/p/${projectId}/agents`))}>
              {LaunchPageTexts.configureAgents}
            </Button>
          )}
        </PageState>
      );
    }
    const mood = projectMood((runs.data ?? []).map((run) => sessionGroupOf(run)));
    return (
      <div data-slot="launch-surface" className="mx-auto flex w-full max-w-[56rem] flex-col gap-4 p-6">
        <div className="relative">
          <DitherMascot scene="pilot" mood={mood} className="pointer-events-none absolute -top-6 right-0 hidden h-16 w-32 md:block" />
          <h1 id="launch-heading" className="relative text-xl font-medium">
            {LaunchTexts.heading(project.name)}
          </h1>
        </div>
        <LaunchComposer
          project={project}
          agents={active}
          requestedAgent={requestedAgent}
          requestedSandbox={requestedSandbox}
          catalog={catalog.data ?? {}}
          sandboxes={sandboxes.data ?? []}
          refetchSandboxes={() => void sandboxes.refetch()}
          plan={plan.data ?? null}
          github={github.data?.found ?? NO_GITHUB}
          repositories={github.data?.repositories ?? []}
          retryGate={() => void queryClient.invalidateQueries()}
          startFrom={launchServices.clients.github}
        />
      </div>
    );
  })();

  return body;
}
