// Stand-ins for the console's screens until each one's own module lands; they keep the routes
// whole and show where a route leads.

import { Outlet, useParams } from "react-router";

import { useApp } from "../auth/AppProvider.tsx";
import { Button } from "../ui/index.ts";
import { PendingRouteOpener } from "./PendingRouteOpener.tsx";
import { windowDragRegion } from "./shell-bridge.ts";

export function ProjectsShellPlaceholder() {
  const { endSession } = useApp();
  return (
    <div data-slot="projects-shell" className="flex min-h-0 flex-1 flex-col">
      <PendingRouteOpener />
      <header {...windowDragRegion} className="flex h-11 items-center justify-between border-b px-4">
        <span className="text-sm font-medium">Projects</span>
        <Button variant="ghost" size="sm" onClick={() => void endSession()}>
          Sign out
        </Button>
      </header>
      <main className="flex min-h-0 flex-1 flex-col">
        <Outlet />
      </main>
    </div>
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
