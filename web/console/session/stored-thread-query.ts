// The stored thread a session view starts from, in the server-state cache. The run page loads it
// afresh each time it opens a run, before the session view's code arrives: turns that finished
// while an earlier view was open reached only that view's live stream, and the resume point it
// left makes the next attach skip them. The session view reads that same load; while it stays,
// the thread changes only through the live stream, so nothing refetches it.
import { type QueryClient, queryOptions } from "@tanstack/react-query";

import type { DashboardApiClient, ProjectRef } from "../../api/facade/dashboard-api-client.ts";
import { THREAD_MESSAGES_KEY } from "../../api/facade/query-keys.ts";

type ThreadSource = Pick<DashboardApiClient, "listThreadMessages">;

export function storedThreadQuery(backend: ThreadSource, project: ProjectRef, threadId: string) {
  return queryOptions({
    queryKey: [THREAD_MESSAGES_KEY, threadId],
    queryFn: () => backend.listThreadMessages(project, threadId),
    enabled: threadId !== "",
    staleTime: Infinity,
    retry: false,
  });
}

/** Loads the stored thread again, or joins the load already on its way. */
export function refreshStoredThread(queryClient: QueryClient, backend: ThreadSource, project: ProjectRef, threadId: string): Promise<void> {
  if (threadId === "") return Promise.resolve();
  return queryClient.prefetchQuery({ ...storedThreadQuery(backend, project, threadId), staleTime: 0 });
}
