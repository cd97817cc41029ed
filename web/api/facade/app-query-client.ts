import { QueryClient } from "@tanstack/react-query";

import { accessTokenOrganization, type StoredAuthSession } from "../session/auth-session.ts";

/** Polling periods shared by the console's queries. */
export const RefetchIntervals = Object.freeze({
  runs: 10_000,
  permissions: 5_000,
});

export const QUERY_STALE_TIME_MS = 30_000;

/** The page's server-state cache. */
export function createAppQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: { staleTime: QUERY_STALE_TIME_MS, retry: 1 },
    },
  });
}

export interface SessionSource {
  readonly session: StoredAuthSession | null;
  subscribe(listener: (session: StoredAuthSession | null) => void): () => void;
}

function organizationOf(session: StoredAuthSession | null): string | null {
  return session ? accessTokenOrganization(session.accessToken) : null;
}

/**
 * Keeps the cache to one account: queries restart when the organisation in the access token
 * changes, and everything is dropped on sign-out. Answers the function that stops following.
 */
export function followSessionForQueries(queryClient: QueryClient, tokens: SessionSource): () => void {
  let organization = organizationOf(tokens.session);
  return tokens.subscribe((session) => {
    const next = organizationOf(session);
    if (session === null) queryClient.clear();
    else if (next !== organization) void queryClient.resetQueries();
    organization = next;
  });
}
