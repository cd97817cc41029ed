// The sidebar's queries over the facade, shared by the shell, the list and the search palette.
import { useQueries, useQuery, useQueryClient } from "@tanstack/react-query";
import { useSyncExternalStore } from "react";

import { useApp, useBackend } from "../../auth/AppProvider.tsx";
import { accessTokenOrganization } from "../../api/session/auth-session.ts";
import type { ProjectRef } from "../../api/facade/dashboard-api-client.ts";
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { StoredValue } from "./browser-store.ts";
import { sessionListPeriod } from "./session-queries.ts";
import type { SessionScope } from "./session-view-prefs.ts";
import { streamedQueryRegistry, type FeedStatus } from "./streamed-query.ts";

export const SidebarKeys = Object.freeze({
  projects: (mode: string) => ["projects", mode] as const,
  session: (mode: string) => ["session", mode] as const,
  folders: (projectId: string) => ["folders", projectId] as const,
  archived: (projectId: string) => ["runs", projectId, "archived"] as const,
});

export function projectRef(project: Pick<ProjectModel, "id" | "regionCode">): ProjectRef {
  return { id: project.id, regionCode: project.regionCode };
}

export function useStoredValue<T>(store: StoredValue<T>): T {
  return useSyncExternalStore(store.subscribe, () => store.value);
}

export function useProjects() {
  const backend = useBackend();
  return useQuery({ queryKey: SidebarKeys.projects(backend.mode), queryFn: () => backend.listProjects() });
}

export function useSessionIdentity(enabled = true) {
  const backend = useBackend();
  return useQuery({ queryKey: SidebarKeys.session(backend.mode), queryFn: () => backend.resolveSession(), enabled });
}

/** The status of the live feed, optionally only when it is the given key's. */
export function useFeedStatus(queryKey?: readonly unknown[]): FeedStatus | null {
  const registry = streamedQueryRegistry(useQueryClient());
  return useSyncExternalStore(registry.subscribe, () => registry.feedStatus(queryKey));
}

export function useProjectRuns(project: ProjectModel, scope: SessionScope) {
  const backend = useBackend();
  const feed = useFeedStatus();
  return useQuery({
    queryKey: QueryKeys.runs(project.id),
    queryFn: () => backend.listRuns(projectRef(project)),
    refetchInterval: (query) => sessionListPeriod(query.state.data, scope, feed),
    refetchOnWindowFocus: "always",
  });
}

/** The runs of every project, for the search palette. */
export function useAllRuns(projects: readonly ProjectModel[], enabled: boolean) {
  const backend = useBackend();
  return useQueries({
    queries: projects.map((project) => ({
      queryKey: QueryKeys.runs(project.id),
      queryFn: () => backend.listRuns(projectRef(project)),
      enabled,
    })),
    combine: (results) => ({
      runs: results.map((result, index) => ({ project: projects[index]!, runs: (result.data ?? []) as RunModel[] })),
      pending: results.some((result) => result.isPending && enabled),
    }),
  });
}

/** The organisation of the signed-in session: its pins are the ones shown. */
export function useActiveOrganizationKey(): string {
  const { session } = useApp();
  return (session && accessTokenOrganization(session.accessToken)) ?? "";
}
