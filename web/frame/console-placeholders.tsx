// Stand-ins for the console's screens until each one's own module lands; they keep the routes
// whole and show where a route leads, under the project pages' header.

import type { ReactNode } from "react";
import { Outlet, useParams } from "react-router";

import { ConsoleHeader } from "../console/projects/ConsoleHeader.tsx";
import { useProjects } from "../console/projects/use-sidebar-queries.ts";

function ProjectPageHeader({ children }: { children: ReactNode }) {
  const { projectId } = useParams();
  const project = useProjects().data?.find((candidate) => candidate.id === projectId);
  return project ? <ConsoleHeader project={project}>{children}</ConsoleHeader> : null;
}

export function LaunchPagePlaceholder() {
  return (
    <>
      <ProjectPageHeader>New session</ProjectPageHeader>
      <p data-slot="launch-page" className="p-6 text-sm">New session</p>
    </>
  );
}

export function RunDetailViewPlaceholder() {
  const { runId } = useParams();
  return (
    <section data-slot="run-detail" data-run-id={runId} className="flex min-h-0 flex-1 flex-col">
      <Outlet />
    </section>
  );
}
