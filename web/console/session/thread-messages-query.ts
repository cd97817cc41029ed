// The stored thread of a run's primary thread in the server-state cache. The run page starts it
// as soon as it knows the run, so a long thread's pages load while the session view's code and
// the run's other queries are still on their way; the session view then reads the same entry.
import { THREAD_MESSAGES_KEY } from "../../api/facade/query-keys.ts";
import type { DashboardApiClient, ProjectRef } from "../../api/facade/dashboard-api-client.ts";

export function threadMessagesQuery(backend: Pick<DashboardApiClient, "listThreadMessages">, project: ProjectRef, threadId: string) {
  return {
    queryKey: [THREAD_MESSAGES_KEY, threadId] as const,
    queryFn: () => backend.listThreadMessages(project, threadId),
    enabled: threadId !== "",
    staleTime: Infinity,
    retry: false,
  };
}
