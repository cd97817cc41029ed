// The stored thread a session view starts from. A view of the run fetches it again whenever it
// mounts: turns that finished while an earlier view was open reached only that view's live stream,
// and the resume point it left makes the next attach skip them. While the view stays, the thread
// changes only through the live stream, so nothing refetches it.
import { queryOptions } from "@tanstack/react-query";

import type { DashboardApiClient, ProjectRef } from "../../api/facade/dashboard-api-client.ts";
import { THREAD_MESSAGES_KEY } from "../../api/facade/query-keys.ts";

export function storedThreadQuery(backend: Pick<DashboardApiClient, "listThreadMessages">, project: ProjectRef, threadId: string) {
  return queryOptions({
    queryKey: [THREAD_MESSAGES_KEY, threadId],
    queryFn: () => backend.listThreadMessages(project, threadId),
    enabled: threadId !== "",
    staleTime: Infinity,
    refetchOnMount: "always",
    retry: false,
  });
}
