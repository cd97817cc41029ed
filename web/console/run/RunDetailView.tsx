// The run's page: the session view framed by the console header, the pane toolbar and the two
// side panes (inspector and context), over the session backdrop.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Code, ConnectError } from "@connectrpc/connect";
import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Navigate, Outlet, useParams } from "react-router";

import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { useBackend } from "../../auth/AppProvider.tsx";
import { Button, cn, Tabs, TabsList, TabsTrigger, useKeyboardShortcuts } from "../../ui/index.ts";
import { LazyRunChanges } from "../changes/lazy-run-changes.tsx";
import type { TerminalServices } from "../terminal/TerminalPanel.tsx";
import { ConsoleHeader } from "../projects/ConsoleHeader.tsx";
import { useProjects } from "../projects/use-sidebar-queries.ts";
import { SessionMenuHostProvider } from "../session/session-menu-host.tsx";
import { useSessionViewServices } from "../session/session-view-services.tsx";
import { isLiveRunStatus, isTerminalRunStatus } from "../transcript/run-status.ts";
import { ContextPanel } from "./ContextPanel.tsx";
import { DitherBackdrop } from "./DitherBackdrop.tsx";
import { SESSION_BACKDROP, SESSION_BACKDROP_FADE } from "./dither.ts";
import { RUN_PANES_KEY, runLayoutDefaults, type InspectorView } from "./pane-layout.ts";
import { PaneLayout, usePaneLayout, type PaneControls } from "./PaneLayout.tsx";
import { ariaShortcut, PANE_SHORTCUTS, shownShortcut, type SessionPane } from "./pane-shortcuts.ts";
import { useRunLayoutClients, useRunLayoutTerminalServices } from "./run-layout-services.tsx";
import { useRunSessionMenuHost } from "./use-session-menu-host.tsx";
import type { RunOutletContext } from "./run-outlet.ts";
import { useReleaseFocusOnUnmount } from "./use-release-focus-on-unmount.ts";
import { refreshStoredThread } from "../session/stored-thread-query.ts";
import { createRunSignals } from "./run-signals.ts";
import { useRunSignal } from "./use-run-signals.ts";

export const RUN_REFETCH_MS = 10_000;

const LazyTerminal = lazy(async () => {
  const [{ TerminalPanel }, { pageTerminalServices }] = await Promise.all([import("../terminal/TerminalPanel.tsx"), import("../terminal/page-terminal-services.ts")]);
  return {
    default: function PageTerminal(props: { run: RunModel; project: ProjectModel; services: TerminalServices | undefined }) {
      const backend = useBackend();
      const { id, regionCode } = props.project;
      // The recovery watch reads the run's status through the control plane, as the chat's does.
      const services = useMemo(
        () => props.services ?? pageTerminalServices((runId) => backend.getRunStatus({ id, regionCode }, runId)),
        [props.services, backend, id, regionCode],
      );
      return <TerminalPanel run={props.run} projectRegion={regionCode} services={services} />;
    },
  };
});

function PlaceholderBars() {
  return (
    <div aria-busy="true" data-run-placeholder="" className="flex flex-col gap-3 p-6">
      {["w-1/3", "w-2/3", "w-1/2"].map((width) => (
        <div key={width} className={`h-4 rounded bg-muted ${width}`} />
      ))}
    </div>
  );
}

const isNotFound = (error: unknown) => error instanceof ConnectError && error.code === Code.NotFound;

export function RunDetailView() {
  const { projectId = "", runId = "" } = useParams();
  const backend = useBackend();
  const projects = useProjects();
  const project = projects.data?.find((candidate) => candidate.id === projectId);
  const run = useQuery({
    queryKey: QueryKeys.run(runId),
    queryFn: () => backend.getRun({ id: project!.id, regionCode: project!.regionCode }, runId),
    enabled: project !== undefined && runId !== "",
    refetchInterval: (query) => (query.state.data && isTerminalRunStatus(query.state.data.status) ? false : RUN_REFETCH_MS),
    retry: (count, error) => !isNotFound(error) && count < 2,
  });

  if (projects.isPending) return null;
  if (!project) return <Navigate to="/projects" replace />;
  if (runId === "") return <Navigate to={`/projects/${projectId}`} replace />;
  const frame = (body: ReactNode) => (
    <section data-slot="run-detail" data-run-id={runId} aria-label="Run detail" className="flex min-h-0 flex-1 flex-col">
      <ConsoleHeader project={project}>Session</ConsoleHeader>
      {body}
    </section>
  );
  if (run.isPending) return frame(<PlaceholderBars />);
  if (run.isError && !isNotFound(run.error))
    return frame(
      <div role="alert" className="p-6 text-sm">
        <p className="font-medium">Couldn't load this run</p>
        <p className="text-muted-foreground">{run.error instanceof Error ? run.error.message : String(run.error)}</p>
      </div>,
    );
  if (!run.data)
    return frame(
      <p role="alert" className="p-6 text-sm">
        This run no longer exists
      </p>,
    );
  return <RunLayout key={run.data.id} project={project} run={run.data} />;
}

function RunLayout({ project, run }: { project: ProjectModel; run: RunModel }) {
  const backend = useBackend();
  const queryClient = useQueryClient();
  // The stored thread starts loading with the layout, before the session view's code arrives.
  useEffect(() => {
    void refreshStoredThread(queryClient, backend, { id: project.id, regionCode: project.regionCode }, run.primaryThreadId);
  }, [backend, queryClient, project.id, project.regionCode, run.primaryThreadId]);
  const [signals] = useState(() => createRunSignals(run.id));
  // The layout reads only the title: the session's other figures change with every turn, and
  // drawing the whole run page again for them cost the turn's first flush a second pass.
  const liveTitle = useRunSignal(signals, "title");
  const section = useRef<HTMLElement>(null);
  useReleaseFocusOnUnmount(section);
  const panes = usePaneLayout(RUN_PANES_KEY, () => runLayoutDefaults(window.innerWidth), section);
  const services = useSessionViewServices();
  const readOnly = isTerminalRunStatus(run.status);
  const outlet = useMemo<RunOutletContext>(() => ({ project, run, readOnly, sinks: signals.sinks }), [project, run, readOnly, signals]);
  const clients = useRunLayoutClients();
  const [menuSlot, setMenuSlot] = useState<HTMLElement | null>(null);
  const menuHost = useRunSessionMenuHost(project, run, menuSlot);

  const toggles: Record<SessionPane, () => void> = {
    context: () => panes.controls.toggleContext(),
    terminal: () => panes.controls.toggleView("terminal"),
    changes: () => panes.controls.toggleView("changes"),
  };
  useKeyboardShortcuts(PANE_SHORTCUTS.map((shortcut) => ({ spec: shortcut.spec, handler: toggles[shortcut.pane] })));

  const title = liveTitle || run.sessionTitle.trim() || run.objective.trim() || "Session";
  return (
    <section ref={section} data-slot="run-detail" data-run-id={run.id} aria-label="Run detail" className="relative isolate flex min-h-0 flex-1 flex-col">
      <div data-session-backdrop="" className="pointer-events-none absolute inset-0 -z-10">
        <DitherBackdrop layers={SESSION_BACKDROP} fadeFrom={SESSION_BACKDROP_FADE} />
      </div>
      <ConsoleHeader
        project={project}
        tabAccessory={<SessionMenuButton />}
        actions={
          <>
            <PaneToolbar controls={panes.controls} toggles={toggles} />
            {/* The run's session menu mounts here. */}
            <span ref={setMenuSlot} data-session-menu-host="" className="contents" />
          </>
        }
      >
        {title}
      </ConsoleHeader>
      <PaneLayout
        handles={panes}
        transcript={
          <SessionMenuHostProvider value={menuHost}>
            <Outlet context={outlet} />
          </SessionMenuHostProvider>
        }
        inspector={<Inspector controls={panes.controls} project={project} run={run} />}
        context={
          <ContextPanel
            project={project}
            run={run}
            signals={signals}
            operations={services.operations}
            clients={clients}
            onOpenChanges={() => {
              if (!(panes.controls.layout.inspector.open && panes.controls.view === "changes")) panes.controls.toggleView("changes");
            }}
          />
        }
      />
    </section>
  );
}

/** Opens the header's session menu from the tab; the tab keeps the focus order. */
function SessionMenuButton() {
  return (
    <button
      type="button"
      tabIndex={-1}
      aria-label="Session menu"
      className="ml-1 rounded px-1 text-muted-foreground hover:bg-accent"
      onClick={(event) => {
        const header = event.currentTarget.closest("[data-console-header]");
        header?.querySelector<HTMLElement>("[data-session-menu]")?.click();
      }}
    >
      ⌄
    </button>
  );
}

function PaneToolbar({ controls, toggles }: { controls: PaneControls; toggles: Record<SessionPane, () => void> }) {
  const pressed: Record<SessionPane, boolean> = {
    context: controls.layout.context.open,
    terminal: controls.layout.inspector.open && controls.view === "terminal",
    changes: controls.layout.inspector.open && controls.view === "changes",
  };
  return (
    <div role="toolbar" aria-label="Panes" className="flex items-center gap-0.5">
      {PANE_SHORTCUTS.map((shortcut) => (
        <Button
          key={shortcut.pane}
          variant="ghost"
          size="xs"
          aria-pressed={pressed[shortcut.pane]}
          aria-keyshortcuts={ariaShortcut(shortcut.spec)}
          title={`${shortcut.label} (${shownShortcut(shortcut.spec)})`}
          data-pane-toggle={shortcut.pane}
          onClick={toggles[shortcut.pane]}
          className={cn(pressed[shortcut.pane] && "bg-accent")}
        >
          {shortcut.label}
        </Button>
      ))}
    </div>
  );
}

function Inspector({ controls, project, run }: { controls: PaneControls; project: ProjectModel; run: RunModel }) {
  const terminalServices = useRunLayoutTerminalServices();
  const open = controls.layout.inspector.open;
  const [shown, setShown] = useState<ReadonlySet<InspectorView>>(new Set());
  const view = controls.view;
  if (open && !shown.has(view)) setShown(new Set([...shown, view]));
  return (
    <div data-inspector={view} className="flex min-h-0 flex-1 flex-col border-l border-border bg-background/80">
      <div className="flex items-center gap-2 border-b border-border px-2 py-1">
        <Tabs value={view} onValueChange={(next) => next !== view && controls.toggleView(next as InspectorView)}>
          <TabsList aria-label="Inspector views">
            <TabsTrigger value="terminal">Terminal</TabsTrigger>
            <TabsTrigger value="changes">Changes</TabsTrigger>
          </TabsList>
        </Tabs>
        <span className="flex-1" />
        <Button variant="ghost" size="xs" aria-label="Close inspector" onClick={controls.closeInspector}>
          ✕
        </Button>
      </div>
      {shown.has("terminal") && (
        <div data-inspector-view="terminal" hidden={view !== "terminal"} className="min-h-0 flex-1">
          {isLiveRunStatus(run.status) ? (
            <Suspense fallback={<PlaceholderBars />}>
              <LazyTerminal run={run} project={project} services={terminalServices} />
            </Suspense>
          ) : (
            <div className="flex flex-col items-center gap-1 p-6 text-center text-sm">
              <p className="font-medium">No shell to attach to</p>
              <p className="text-muted-foreground">This run has no live runtime.</p>
            </div>
          )}
        </div>
      )}
      {shown.has("changes") && (
        <div data-inspector-view="changes" hidden={view !== "changes"} className="min-h-0 flex-1 overflow-auto">
          <Suspense fallback={<PlaceholderBars />}>
            <LazyRunChanges run={run} />
          </Suspense>
        </div>
      )}
    </div>
  );
}
