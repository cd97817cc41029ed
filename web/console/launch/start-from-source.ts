// The start-from picker's loads: a repository's branches (by search text, debounced) and open
// pull requests, cached for a while, with aborted loads ignored.
import { Code, ConnectError } from "@connectrpc/connect";

import { RepositoryPullRequestState } from "../../api/gen/mirtolex/github/v1/github_pb.ts";

export const START_FROM_PAGE_SIZE = 50;
export const START_FROM_DEBOUNCE_MS = 250;
export const START_FROM_CACHE_MS = 300_000;

export const StartFromTexts = {
  loadingPulls: "Loading pull requests…",
  loadingBranches: "Loading branches…",
  pullsFailed: "Pull requests could not be loaded.",
  branchesFailed: "Branches could not be loaded.",
  githubRequired: "GitHub connection required",
  tryAgain: "Try again",
} as const;

export interface BranchItem {
  readonly name: string;
  readonly isDefault: boolean;
}

export interface PullRequestItem {
  readonly number: number;
  readonly title: string;
  readonly headRef: string;
  readonly author: string;
  readonly updatedAt: string;
  readonly draft: boolean;
}

export interface StartFromClient {
  listRepositoryBranches(
    request: { repositoryId: string; pageSize: number; pageToken: string; query: string },
    options: { signal: AbortSignal },
  ): Promise<{ branches: readonly { name: string; isDefault: boolean }[]; nextPageToken: string }>;
  listRepositoryPullRequests(
    request: { repositoryId: string; state: RepositoryPullRequestState; pageSize: number; pageToken: string },
    options: { signal: AbortSignal },
  ): Promise<{
    pullRequests: readonly { number: bigint; title: string; headRef: string; authorLogin: string; updatedAt: string; draft: boolean }[];
    nextPageToken: string;
  }>;
}

export type ListState<T> =
  | { readonly status: "idle" }
  | { readonly status: "loading" }
  | { readonly status: "ready"; readonly items: readonly T[]; readonly nextPageToken: string }
  | { readonly status: "error"; readonly githubRequired: boolean };

export interface StartFromState {
  readonly branches: ListState<BranchItem>;
  readonly pulls: ListState<PullRequestItem>;
}

export interface StartFromTimers {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const realTimers: StartFromTimers = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

interface Cached<T> {
  readonly at: number;
  readonly items: readonly T[];
  readonly nextPageToken: string;
}

function failureState(error: unknown): ListState<never> {
  return { status: "error", githubRequired: error instanceof ConnectError && error.code === Code.FailedPrecondition };
}

function uniqueBy<T>(items: readonly T[], key: (item: T) => string | number): T[] {
  const seen = new Set<string | number>();
  return items.filter((item) => (seen.has(key(item)) ? false : (seen.add(key(item)), true)));
}

/** One open picker's loads; `close` drops what is in flight, the caches outlive it. */
export class StartFromSource {
  #branchCache = new Map<string, Cached<BranchItem>>();
  #pullCache = new Map<string, Cached<PullRequestItem>>();
  #state: StartFromState = { branches: { status: "idle" }, pulls: { status: "idle" } };
  #listeners = new Set<() => void>();
  #repository = "";
  #search = "";
  #debounce: unknown = null;
  #branchLoad: AbortController | null = null;
  #pullLoad: AbortController | null = null;

  constructor(
    private readonly client: StartFromClient,
    private readonly timers: StartFromTimers = realTimers,
  ) {}

  get state(): StartFromState {
    return this.#state;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => void this.#listeners.delete(listener);
  }

  open(repositoryId: string): void {
    this.#repository = repositoryId;
    this.#search = "";
    this.#loadPulls("");
    this.#loadBranches("");
  }

  /** A new search text loads branches once the typing pauses. */
  setSearch(text: string): void {
    this.#search = text.trim();
    if (this.#debounce !== null) this.timers.clearTimeout(this.#debounce);
    this.#debounce = this.timers.setTimeout(() => {
      this.#debounce = null;
      this.#loadBranches("");
    }, START_FROM_DEBOUNCE_MS);
  }

  loadMore(kind: "branches" | "pulls"): void {
    const list = kind === "branches" ? this.#state.branches : this.#state.pulls;
    if (list.status === "ready" && list.nextPageToken !== "") {
      if (kind === "branches") this.#loadBranches(list.nextPageToken);
      else this.#loadPulls(list.nextPageToken);
    }
  }

  /** Clears only that list's cache and loads it again. */
  retry(kind: "branches" | "pulls"): void {
    if (kind === "branches") {
      this.#branchCache.delete(this.#branchKey());
      this.#loadBranches("");
    } else {
      this.#pullCache.delete(this.#repository);
      this.#loadPulls("");
    }
  }

  close(): void {
    if (this.#debounce !== null) this.timers.clearTimeout(this.#debounce);
    this.#debounce = null;
    this.#branchLoad?.abort();
    this.#pullLoad?.abort();
    this.#branchLoad = this.#pullLoad = null;
  }

  #set(next: Partial<StartFromState>): void {
    this.#state = { ...this.#state, ...next };
    for (const listener of [...this.#listeners]) listener();
  }

  #branchKey(): string {
    return `${this.#repository}\u0000${this.#search}`;
  }

  #fresh<T>(cache: Map<string, Cached<T>>, key: string): Cached<T> | undefined {
    const entry = cache.get(key);
    if (entry && this.timers.now() - entry.at < START_FROM_CACHE_MS) return entry;
    cache.delete(key);
    return undefined;
  }

  #loadBranches(pageToken: string): void {
    const key = this.#branchKey();
    const cached = pageToken === "" ? this.#fresh(this.#branchCache, key) : undefined;
    if (cached) return this.#set({ branches: { status: "ready", items: cached.items, nextPageToken: cached.nextPageToken } });
    this.#branchLoad?.abort();
    const load = new AbortController();
    this.#branchLoad = load;
    const earlier = pageToken === "" ? [] : (this.#fresh(this.#branchCache, key)?.items ?? []);
    if (pageToken === "") this.#set({ branches: { status: "loading" } });
    const request = { repositoryId: this.#repository, pageSize: START_FROM_PAGE_SIZE, pageToken, query: this.#search };
    this.client.listRepositoryBranches(request, { signal: load.signal }).then(
      (answer) => {
        if (load.signal.aborted) return;
        const items = uniqueBy([...earlier, ...answer.branches.map((branch) => ({ name: branch.name, isDefault: branch.isDefault }))], (item) => item.name);
        this.#branchCache.set(key, { at: this.timers.now(), items, nextPageToken: answer.nextPageToken });
        this.#set({ branches: { status: "ready", items, nextPageToken: answer.nextPageToken } });
      },
      (error: unknown) => {
        if (!load.signal.aborted) this.#set({ branches: failureState(error) });
      },
    );
  }

  #loadPulls(pageToken: string): void {
    const key = this.#repository;
    const cached = pageToken === "" ? this.#fresh(this.#pullCache, key) : undefined;
    if (cached) return this.#set({ pulls: { status: "ready", items: cached.items, nextPageToken: cached.nextPageToken } });
    this.#pullLoad?.abort();
    const load = new AbortController();
    this.#pullLoad = load;
    const earlier = pageToken === "" ? [] : (this.#fresh(this.#pullCache, key)?.items ?? []);
    if (pageToken === "") this.#set({ pulls: { status: "loading" } });
    const request = { repositoryId: key, state: RepositoryPullRequestState.OPEN, pageSize: START_FROM_PAGE_SIZE, pageToken };
    this.client.listRepositoryPullRequests(request, { signal: load.signal }).then(
      (answer) => {
        if (load.signal.aborted) return;
        const fresh = answer.pullRequests.map((pull) => ({
          number: Number(pull.number),
          title: pull.title,
          headRef: pull.headRef,
          author: pull.authorLogin,
          updatedAt: pull.updatedAt,
          draft: pull.draft,
        }));
        const items = uniqueBy([...earlier, ...fresh], (item) => item.number);
        this.#pullCache.set(key, { at: this.timers.now(), items, nextPageToken: answer.nextPageToken });
        this.#set({ pulls: { status: "ready", items, nextPageToken: answer.nextPageToken } });
      },
      (error: unknown) => {
        if (!load.signal.aborted) this.#set({ pulls: failureState(error) });
      },
    );
  }
}
