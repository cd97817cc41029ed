// The header of project pages: the window's tabs, or a breadcrumb to the project while there are none.
import type { ReactNode } from "react";
import { Link } from "react-router";

import type { ProjectModel } from "../../api/models/page-records.ts";
import { windowDragRegion } from "../../frame/shell-bridge.ts";
import { useShownActiveTab, useTabState } from "../../frame/tabs/use-tabs.ts";
import { WindowTabStrip } from "../../frame/tabs/WindowTabStrip.tsx";
import { useProjects } from "./use-sidebar-queries.ts";

export interface ConsoleHeaderProps {
  readonly project: Pick<ProjectModel, "id" | "name">;
  readonly children?: ReactNode;
  /** Shown inside the active tab. */
  readonly tabAccessory?: ReactNode;
  readonly actions?: ReactNode;
}

export function ConsoleHeader({ project, children, tabAccessory, actions }: ConsoleHeaderProps) {
  const { tabs } = useTabState();
  const settled = useShownActiveTab() !== undefined;
  const projects = useProjects();
  return (
    <header {...windowDragRegion} data-console-header="" className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-4 text-sm">
      {tabs.length > 0 ? (
        <div className="flex min-w-0 flex-1 items-center">
          <WindowTabStrip accessory={tabAccessory} projects={projects.data} settled={settled} />
        </div>
      ) : (
        <nav aria-label="Breadcrumb" className="flex min-w-0 flex-1 items-center gap-2">
          <Link to={`/projects/${project.id}`} className="truncate text-muted-foreground hover:text-foreground">
            {project.name}
          </Link>
          <span aria-hidden="true" className="text-muted-foreground">
            /
          </span>
          <span className="truncate font-medium">{children}</span>
        </nav>
      )}
      {actions && <div className="flex shrink-0 items-center gap-1">{actions}</div>}
    </header>
  );
}
