// What the launch page loads, each with the fallback it shows when its query fails.
import { ConnectError } from "@connectrpc/connect";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";

import { useBackend } from "../../auth/AppProvider.tsx";
import { RefetchIntervals } from "../../api/facade/app-query-client.ts";
import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { ModelCatalog, ProjectModel } from "../../api/models/page-records.ts";
import { listRepositoriesWithConnection, type RepositoriesWithConnection } from "../run/github-context.ts";
import { projectRef } from "../projects/use-sidebar-queries.ts";
import type { LaunchRepository } from "./launch-rules.ts";
import { createAiAccountCalls, type AiAccount, type ProjectAiPolicy } from "../session/provider-labels.ts";
import type { AccountSources } from "./launch-accounts.ts";
import { useLaunchServices } from "./launch-services.tsx";
import { toPlanSummary, type PlanSummary } from "./plan-summary.ts";

export const LaunchKeys = Object.freeze({
  agents: QueryKeys.agents,
  github: (projectId: string) => ["github-session-context", projectId] as const,
  sandboxes: (projectId: string, requested: string) => ["sandboxes", projectId, "pickable", requested] as const,
  catalog: () => ["model-catalog"] as const,
  plan: (projectId: string) => ["plan-summary", projectId] as const,
  me: QueryKeys.me,
  visibleAccounts: () => ["provider-connections", "visible"] as const,
  projectAccounts: (projectId: string) => ["provider-connections", projectId] as const,
  policy: (projectId: string) => ["provider-policy", projectId] as const,
  defaults: (projectId: string) => ["provider-defaults", projectId] as const,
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

const NO_ACCOUNTS: readonly AiAccount[] = Object.freeze([]);
const OPEN_POLICY = (projectId: string): ProjectAiPolicy => ({ projectId, allowPersonal: true, defaultConnectionId: "", updatedAt: "" });

/** The four account queries together; `loaded` once every one has answered. */
export function useLaunchAccounts(projectId: string): { sources: AccountSources; loaded: boolean } {
  const { clients } = useLaunchServices();
  const calls = useMemo(() => createAiAccountCalls(clients), [clients]);
  const visible = useQuery({
    queryKey: LaunchKeys.visibleAccounts(),
    queryFn: async ({ signal }) => {
      try {
        return { accounts: await calls.listAccounts({ includeOrganization: true }, { signal }), canListOrgConnections: true };
      } catch {
        return { accounts: await calls.listAccounts({}, { signal }), canListOrgConnections: false };
      }
    },
  });
  const project = useQuery({ queryKey: LaunchKeys.projectAccounts(projectId), queryFn: ({ signal }) => orElse(() => calls.listProjectAccounts(projectId, { signal }), NO_ACCOUNTS) });
  const policy = useQuery({ queryKey: LaunchKeys.policy(projectId), queryFn: ({ signal }) => orElse(() => calls.projectPolicy(projectId, { signal }), OPEN_POLICY(projectId)) });
  const defaults = useQuery({ queryKey: LaunchKeys.defaults(projectId), queryFn: ({ signal }) => orElse(() => calls.userProjectDefaults(projectId, { signal }), NO_ACCOUNTS) });
  // One object while the answers stay the same, so what is derived from it is not redone per keystroke.
  const sources: AccountSources = useMemo(
    () => ({
      visible: visible.data?.accounts ?? NO_ACCOUNTS,
      canListOrgConnections: visible.data?.canListOrgConnections ?? false,
      project: project.data ?? NO_ACCOUNTS,
      policy: policy.data ?? OPEN_POLICY(projectId),
      personalDefaults: defaults.data ?? NO_ACCOUNTS,
    }),
    [visible.data, project.data, policy.data, defaults.data, projectId],
  );
  const loaded = !visible.isPending && !project.isPending && !policy.isPending && !defaults.isPending;
  return { sources, loaded };
}

/** Attaches an organisation account to the project; the project's account list is read again after. */
export function useAttachAccount(projectId: string) {
  const { clients } = useLaunchServices();
  const queryClient = useQueryClient();
  return async (connectionId: string): Promise<{ status: "ok" } | { status: "error"; error: string }> => {
    try {
      await createAiAccountCalls(clients).attachToProject(projectId, connectionId);
      await queryClient.invalidateQueries({ queryKey: LaunchKeys.projectAccounts(projectId) });
      return { status: "ok" };
    } catch (error) {
      return { status: "error", error: ConnectError.from(error).rawMessage };
    }
  };
}
