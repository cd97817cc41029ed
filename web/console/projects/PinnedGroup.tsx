// The "Pinned" group: the active organisation's pinned runs, each polled on its own.
import { useQueries } from "@tanstack/react-query";
import { useEffect } from "react";

import { useBackend } from "../../auth/AppProvider.tsx";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import { SidebarIcon } from "./icons.tsx";
import { pinnedSessions } from "./sidebar-stores.ts";
import { isNotFound, pinnedRunPeriod, retryPinnedRun } from "./session-queries.ts";
import { toSessionRow } from "./session-row.ts";
import { SessionRowView } from "./SessionRowView.tsx";
import { projectRef, useActiveOrganizationKey } from "./use-sidebar-queries.ts";
import { useActivePins, useRowBasics } from "./use-session-actions.ts";

export interface PinnedGroupProps {
  readonly projects: readonly ProjectModel[];
  readonly projectsLoaded: boolean;
  readonly now?: () => number;
}

export function PinnedGroup({ projects, projectsLoaded, now = Date.now }: PinnedGroupProps) {
  const backend = useBackend();
  const organization = useActiveOrganizationKey();
  const pins = useActivePins();
  const { openInNewTab, setPinned } = useRowBasics();
  const byId = new Map(projects.map((project) => [project.id, project]));

  const runs = useQueries({
    queries: pins.map((pin) => {
      const project = byId.get(pin.projectId);
      return {
        queryKey: QueryKeys.run(pin.runId),
        queryFn: (): Promise<RunModel | null> => backend.getRun(projectRef(project!), pin.runId),
        enabled: project !== undefined,
        refetchInterval: (query: { state: { data: RunModel | null | undefined } }) => pinnedRunPeriod(query.state.data),
        retry: retryPinnedRun,
      };
    }),
  });

  // Pins of deleted projects and of runs that are gone leave for good.
  const gone = pins.filter((pin, index) => {
    const result = runs[index];
    if (projectsLoaded && !byId.has(pin.projectId)) return true;
    if (result?.isSuccess && result.data === null) return true;
    return result?.isError === true && isNotFound(result.error);
  });
  const goneKey = gone.map((pin) => pin.runId).join(" ");
  useEffect(() => {
    if (goneKey === "") return;
    const ids = new Set(goneKey.split(" "));
    pinnedSessions.prune((pin) => ids.has(pin.runId) && (pin.organizationId === organization || pin.organizationId === null));
  }, [goneKey, organization]);

  const rows = pins.flatMap((pin, index) => {
    const run = runs[index]?.data;
    if (!run || run.archivedAt.trim() !== "" || !byId.has(pin.projectId)) return [];
    return [toSessionRow(run, pin.projectId)];
  });
  if (rows.length === 0) return null;
  const at = now();
  return (
    <section data-pinned-group="" aria-label="Pinned" className="flex flex-col gap-0.5">
      <h2 className="flex items-center gap-1.5 px-2 pt-2 text-xs font-medium text-muted-foreground">
        <SidebarIcon name="pin" className="size-3.5" />
        Pinned
      </h2>
      <ul className="flex flex-col gap-0.5">
        {rows.map((row) => (
          <SessionRowView
            key={row.runId}
            row={row}
            now={at}
            actions={{ pinned: true, openInNewTab: () => openInNewTab(row), setPinned: (pinned) => setPinned(row, pinned) }}
          />
        ))}
      </ul>
    </section>
  );
}
