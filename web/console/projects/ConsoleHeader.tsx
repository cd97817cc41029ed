// The header of project pages: a breadcrumb to the project until the window has tabs.
import type { ReactNode } from "react";
import { Link } from "react-router";

import type { ProjectModel } from "../../api/models/page-records.ts";
import { windowDragRegion } from "../../frame/shell-bridge.ts";

export interface ConsoleHeaderProps {
  readonly project: Pick<ProjectModel, "id" | "name">;
  readonly children?: ReactNode;
  /** Shown beside the active tab once the tab strip exists. */
  readonly tabAccessory?: ReactNode;
  readonly actions?: ReactNode;
}

export function ConsoleHeader({ project, children, actions }: ConsoleHeaderProps) {
  return (
    <header {...windowDragRegion} data-console-header="" className="flex h-12 shrink-0 items-center gap-2 border-b border-border px-4 text-sm">
      <nav aria-label="Breadcrumb" className="flex min-w-0 flex-1 items-center gap-2">
        <Link to={`/projects/${project.id}`} className="truncate text-muted-foreground hover:text-foreground">
          {project.name}
        </Link>
        <span aria-hidden="true" className="text-muted-foreground">
          /
        </span>
        <span className="truncate font-medium">{children}</span>
      </nav>
      {actions && <div className="flex shrink-0 items-center gap-1">{actions}</div>}
    </header>
  );
}
