// Keys of the console's server-state cache that more than one view reads or invalidates.
export const QueryKeys = Object.freeze({
  projects: (clientMode: string) => ["projects", clientMode] as const,
  runs: (projectId: string) => ["runs", projectId] as const,
  run: (runId: string) => ["run", runId] as const,
  agents: (projectId: string) => ["agents", projectId] as const,
  me: () => ["me"] as const,
  sandbox: (sandboxId: string) => ["sandbox", sandboxId] as const,
});

/** Stored thread histories live under keys that begin with this word. */
export const THREAD_MESSAGES_KEY = "thread-messages";

/** What an action needs of the cache: marking queries stale. */
export interface QueryInvalidator {
  invalidateQueries(filters: { queryKey: readonly unknown[] }): Promise<void>;
}
