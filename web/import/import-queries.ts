// The three reads the import dialog makes; they load side by side when it opens.

import type { DashboardApiClient } from "../api/facade/dashboard-api-client.ts";
import { QueryKeys } from "../api/facade/query-keys.ts";
import type { AgentModel } from "../api/models/page-records.ts";
import type { CommandInvoker } from "../api/transport/command-invoker.ts";
import { listProjectRepositoryLinks, type RepositoryLinksClient } from "../console/run/github-context.ts";
import { toLocalSessions, type ContextRepository, type LocalSession } from "./import-rows.ts";

export const ImportQueryKeys = Object.freeze({
  localSessions: () => ["local-sessions"] as const,
  agents: QueryKeys.agents,
  githubContext: (projectId: string) => ["github-session-context", projectId] as const,
});

export interface GitHubSessionContext {
  readonly repositories: readonly ContextRepository[];
}

export function localSessionsQuery(invoke: CommandInvoker) {
  return {
    queryKey: ImportQueryKeys.localSessions(),
    queryFn: async (): Promise<LocalSession[]> => toLocalSessions(await invoke("local_sessions_list")),
    // Read anew whenever the dialog opens: sessions change on disk behind the page's back.
    staleTime: 0,
  };
}

export function agentsQuery(backend: Pick<DashboardApiClient, "listAgents">, projectId: string) {
  return {
    queryKey: ImportQueryKeys.agents(projectId),
    queryFn: (): Promise<AgentModel[]> => backend.listAgents(projectId),
  };
}

export function githubContextQuery(github: RepositoryLinksClient, projectId: string) {
  return {
    queryKey: ImportQueryKeys.githubContext(projectId),
    queryFn: async ({ signal }: { signal: AbortSignal }): Promise<GitHubSessionContext> => {
      const links = await listProjectRepositoryLinks(github, projectId, signal);
      return {
        repositories: links.flatMap((link) =>
          link.repository
            ? [{ fullName: link.repository.fullName, defaultBranch: link.repository.defaultBranch, linkedToProject: true, projectRepositoryLinkId: link.id }]
            : [],
        ),
      };
    },
  };
}

/** The project's Claude Code agent: the first active one whose harness is Claude Code. */
export function claudeCodeAgent(agents: readonly AgentModel[] | undefined): AgentModel | null {
  return agents?.find((agent) => agent.active && agent.harness === "claude-code") ?? null;
}
