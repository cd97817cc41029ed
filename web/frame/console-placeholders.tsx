// Stand-ins for the console's screens until each one's own module lands; they keep the routes
// whole and show where a route leads.

import { useQuery } from "@tanstack/react-query";
import { useCallback } from "react";
import { Outlet, useParams } from "react-router";

import { DesktopHostSurfaceProvider } from "../api/actions/host-surface.tsx";
import { QueryKeys } from "../api/facade/query-keys.ts";
import { useApp, useBackend } from "../auth/AppProvider.tsx";
import { Button } from "../ui/index.ts";
import { PendingRouteOpener } from "./PendingRouteOpener.tsx";
import { windowDragRegion } from "./shell-bridge.ts";
import { openPlaceInTab } from "./tabs/tab-actions.ts";
import { TabShortcuts } from "./tabs/TabShortcuts.tsx";
import { useTabState, useTabStore } from "./tabs/use-tabs.ts";
import { WindowTabStrip } from "./tabs/WindowTabStrip.tsx";

export function ProjectsShellPlaceholder() {
  const { endSession } = useApp();
  const backend = useBackend();
  const store = useTabStore();
  const { tabs } = useTabState();
  const { data: projects } = useQuery({ queryKey: QueryKeys.projects(backend.mode), queryFn: () => backend.listProjects() });
  const openInTab = useCallback((path: string) => openPlaceInTab(store, path), [store]);
  const openTab = useCallback((path: string) => void openPlaceInTab(store, path), [store]);
  return (
    <DesktopHostSurfaceProvider openTab={openTab}>
    <div data-slot="projects-shell" className="flex min-h-0 flex-1 flex-col">
      <PendingRouteOpener openInTab={openInTab} />
      <TabShortcuts projects={projects} />
      <header {...windowDragRegion} className="flex h-11 items-center justify-between gap-2 border-b px-2">
        {tabs.length > 0 ? <WindowTabStrip projects={projects} /> : <span className="px-2 text-sm font-medium">Projects</span>}
        <Button variant="ghost" size="sm" onClick={() => void endSession()}>
          Sign out
        </Button>
      </header>
      <main className="flex min-h-0 flex-1 flex-col">
        <Outlet />
      </main>
    </div>
    </DesktopHostSurfaceProvider>
  );
}

export function ProjectsIndexPlaceholder() {
  return <p className="p-6 text-sm text-muted-foreground">No projects yet</p>;
}

export function ProjectShellPlaceholder() {
  const { projectId } = useParams();
  return (
    <section data-slot="project-shell" data-project-id={projectId} className="flex min-h-0 flex-1 flex-col">
      <Outlet />
    </section>
  );
}

export function LaunchPagePlaceholder() {
  return <p data-slot="launch-page" className="p-6 text-sm">New session</p>;
}

export function RunDetailViewPlaceholder() {
  const { runId } = useParams();
  return (
    <section data-slot="run-detail" data-run-id={runId} className="flex min-h-0 flex-1 flex-col">
      <Outlet />
    </section>
  );
}

export function SessionViewPlaceholder() {
  return <p data-slot="session-view" className="p-6 text-sm">Session</p>;
}
