// The queries behind the run's context panel. Each failure leaves its own part empty.
import { useQuery } from "@tanstack/react-query";

import { QueryKeys } from "../../api/facade/query-keys.ts";
import type { PrimaryOperations } from "../../api/facade/primary-operations.ts";
import type { RunDetail } from "../../api/models/page-records.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import { listProjectRepositoryLinks, runPullRequestState, toPublicationRecord, type PullRequestFacts } from "./github-context.ts";
import { RepositoryPullRequestState } from "../../api/gen/mirtolex/github/v1/github_pb.ts";

export type ContextClients = Pick<PrimaryApiClients, "github" | "identity" | "providerConnections">;

const orNull = async <T>(load: () => Promise<T>): Promise<T | null> => {
  try {
    return await load();
  } catch {
    return null;
  }
};

export function useRunDetail(operations: PrimaryOperations, runId: string) {
  return useQuery({ queryKey: ["run-detail", runId], queryFn: () => orNull(() => operations.loadRunDetail(runId)) });
}

export function useRunSandbox(operations: PrimaryOperations, sandboxId: string) {
  return useQuery({
    queryKey: QueryKeys.sandbox(sandboxId),
    queryFn: () => orNull(() => operations.loadSandbox(sandboxId)),
    enabled: sandboxId !== "",
  });
}

export function useRegions(clients: Pick<ContextClients, "identity">) {
  return useQuery({
    queryKey: ["regions"],
    queryFn: async ({ signal }) => (await clients.identity.listRegions({}, { signal })).regions.map((region) => ({ code: region.code, displayName: region.displayName })),
    staleTime: 3_600_000,
  });
}

export function useProviderConnections(clients: ContextClients) {
  return useQuery({
    queryKey: ["provider-connections", "run-card"],
    queryFn: async ({ signal }) => {
      try {
        const { connections } = await clients.providerConnections.listProviderConnections({ includeOrganizationConnections: true }, { signal });
        return connections.map((connection) => ({ id: connection.id, name: connection.name }));
      } catch {
        return [];
      }
    },
    staleTime: 300_000,
  });
}

/** The run's pull request, once its detail is known. */
export function useSessionPullRequest(clients: ContextClients, projectId: string, runId: string, detail: RunDetail | null | undefined) {
  return useQuery({
    queryKey: ["session-pull-request", runId],
    enabled: detail !== undefined,
    staleTime: 15_000,
    queryFn: async ({ signal }) => {
      try {
        const { publications } = await clients.github.listRunPublications({ runId }, { signal });
        const primary = detail?.repositories.find((repository) => repository.isPrimary)?.projectRepositoryLinkId ?? "";
        let links: Awaited<ReturnType<typeof listProjectRepositoryLinks>> | null = null;
        return await runPullRequestState(
          publications.map(toPublicationRecord),
          primary,
          {
            async repositoryIdOf(linkId) {
              links ??= await listProjectRepositoryLinks(clients.github, projectId, signal);
              return links.find((link) => link.id === linkId)?.repository?.id ?? null;
            },
            async pullRequest(repositoryId, number): Promise<PullRequestFacts | null> {
              const { pullRequest } = await clients.github.getPullRequest({ projectId, repositoryId, pullRequestNumber: BigInt(number) }, { signal });
              if (!pullRequest) return null;
              return {
                state: pullRequest.state === RepositoryPullRequestState.CLOSED ? "closed" : "open",
                merged: pullRequest.merged,
                draft: pullRequest.draft,
                title: pullRequest.title,
                url: pullRequest.url,
              };
            },
          },
          signal,
        );
      } catch {
        if (signal.aborted) throw signal.reason;
        return null;
      }
    },
  });
}
