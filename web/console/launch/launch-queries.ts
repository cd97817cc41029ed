// What the launch page loads, each with the fallback it shows when its query fails.
import { useQuery } from "@tanstack/react-query";

import { useBackend } from "../../auth/AppProvider.tsx";
import { RefetchIntervals } from "../../api/facade/app-query-client.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { ModelCatalog, ProjectModel } from "../../api/models/page-records.ts";
import { listRepositoriesWithConnection, type RepositoriesWithConnection } from "../run/github-context.ts";
import { projectRef } from "../projects/use-sidebar-queries.ts";
import type { LaunchRepository } from "./launch-rules.ts";
import { useLaunchServices } from "./launch-services.tsx";
import { toPlanSummary, type PlanSummary } from "./plan-summary.ts";

export const LaunchKeys = Object.freeze({
  agents: QueryKeys.agents,
  github: (projectId: string) => ["github-session-context", projectId] as const,
  sandboxes: (projectId: string, requested: string) => ["sandboxes", projectId, "pickable", requested] as const,
  catalog: () => ["model-catalog"] as const,
  plan: (projectId: string) => ["plan-summary", projectId] as const,
  me: QueryKeys.me,
});

const CATALOG_FRESH_MS = 300_000;
const EMPTY_CATALOG: ModelCatalog = Object.freeze({});

/** A failed query that has a fallback answers the fallback instead. */
async function orElse<T>(load: () => Promise<T>, fallback: T): Promise<T> {
  try {
    return await load();
  } catch {
    return fallback;
  }
}

export function useLaunchAgents(projectId: string) {
  const backend = useBackend();
  return useQuery({ queryKey: LaunchKeys.agents(projectId), queryFn: () => backend.listAgents(projectId) });
}

export function useLaunchIdentity() {
  const { operations: primaryOperations } = useLaunchServices();
  return useQuery({ queryKey: LaunchKeys.me(), queryFn: () => primaryOperations.loadIdentity() });
}

export interface GitHubSessionContext {
  readonly found: RepositoriesWithConnection;
  readonly repositories: readonly LaunchRepository[];
}

export function useGitHubSessionContext(projectId: string) {
  const { clients: primaryApiClients } = useLaunchServices();
  return useQuery({
    queryKey: LaunchKeys.github(projectId),
    queryFn: async ({ signal }): Promise<GitHubSessionContext> => {
      const found = await listRepositoriesWithConnection(primaryApiClients.github, projectId, signal);
      const repositories = found.repositories.map((repository) => ({
        id: repository.id,
        fullName: repository.fullName,
        htmlUrl: repository.htmlUrl,
        defaultBranch: repository.defaultBranch,
        linkId: repository.projectRepositoryLinkId,
      }));
      return { found, repositories };
    },
  });
}

export function useLaunchSandboxes(projectId: string, requested: string) {
  const { operations: primaryOperations } = useLaunchServices();
  return useQuery({
    queryKey: LaunchKeys.sandboxes(projectId, requested),
    queryFn: () => primaryOperations.loadActiveSandboxes(projectId, requested || undefined),
    retry: false,
  });
}

export function useModelCatalog() {
  const { operations: primaryOperations } = useLaunchServices();
  return useQuery({
    queryKey: LaunchKeys.catalog(),
    queryFn: () => orElse(() => primaryOperations.loadModelCatalog(), EMPTY_CATALOG),
    staleTime: CATALOG_FRESH_MS,
  });
}

export function usePlanSummary(projectId: string) {
  const { clients: primaryApiClients } = useLaunchServices();
  return useQuery({
    queryKey: LaunchKeys.plan(projectId),
    queryFn: () => orElse<PlanSummary | null>(async () => toPlanSummary(projectId, await primaryApiClients.identity.getPlanLimits({})), null),
  });
}

export function useLaunchRuns(project: ProjectModel | undefined) {
  const backend = useBackend();
  return useQuery({
    queryKey: QueryKeys.runs(project?.id ?? ""),
    queryFn: () => backend.listRuns(projectRef(project!)),
    enabled: project !== undefined,
    refetchInterval: RefetchIntervals.runs,
  });
}
