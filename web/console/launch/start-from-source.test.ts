import { Code, ConnectError } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { StartFromSource, type StartFromClient } from "./start-from-source.ts";

function client() {
  const calls: string[] = [];
  let failBranches: ConnectError | null = null;
  const fake: StartFromClient = {
    listRepositoryBranches: async (request, { signal }) => {
      calls.push(`branches ${request.repositoryId} "${request.query}" ${request.pageToken}`);
      await new Promise((done) => setTimeout(done, 10));
      if (signal.aborted) throw new Error("aborted");
      if (failBranches) throw failBranches;
      return request.pageToken === ""
        ? { branches: [{ name: "main", isDefault: true }, { name: "fix/login", isDefault: false }], nextPageToken: "p2" }
        : { branches: [{ name: "fix/login", isDefault: false }, { name: "docs", isDefault: false }], nextPageToken: "" };
    },
    listRepositoryPullRequests: async (request) => {
      calls.push(`pulls ${request.repositoryId} ${request.pageToken}`);
      return { pullRequests: [{ number: 12n, title: "Fix login", headRef: "fix/login", authorLogin: "ada", updatedAt: "", draft: false }], nextPageToken: "" };
    },
  };
  return { fake, calls, failBranchesWith: (error: ConnectError | null) => (failBranches = error) };
}

describe("the start-from picker's loads", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const timers = { now: () => Date.now(), setTimeout: (run: () => void, ms: number) => setTimeout(run, ms), clearTimeout: (handle: unknown) => clearTimeout(handle as number) };

  it("debounces the search and answers a reopening within five minutes from the cache", async () => {
    const { fake, calls } = client();
    const source = new StartFromSource(fake, timers);
    source.open("repo1");
    await vi.advanceTimersByTimeAsync(20);
    expect(calls).toEqual(['pulls repo1 ', 'branches repo1 "" ']);

    source.setSearch("f");
    await vi.advanceTimersByTimeAsync(100);
    source.setSearch("fix");
    await vi.advanceTimersByTimeAsync(249);
    expect(calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(20);
    expect(calls.slice(2)).toEqual(['branches repo1 "fix" ']);
    source.close();

    source.open("repo1");
    expect(source.state.branches).toMatchObject({ status: "ready" });
    await vi.advanceTimersByTimeAsync(20);
    expect(calls).toHaveLength(3);

    await vi.advanceTimersByTimeAsync(300_000);
    source.open("repo1");
    await vi.advanceTimersByTimeAsync(20);
    expect(calls).toHaveLength(5);
  });

  it("loads more without repeats and ignores an aborted load", async () => {
    const { fake } = client();
    const source = new StartFromSource(fake, timers);
    source.open("repo1");
    await vi.advanceTimersByTimeAsync(20);
    source.loadMore("branches");
    await vi.advanceTimersByTimeAsync(20);
    expect(source.state.branches).toMatchObject({ status: "ready", items: [{ name: "main" }, { name: "fix/login" }, { name: "docs" }] });

    source.setSearch("doc");
    await vi.advanceTimersByTimeAsync(255);
    source.close();
    await vi.advanceTimersByTimeAsync(20);
    expect(source.state.branches).toMatchObject({ status: "loading" });
  });

  it("reads FailedPrecondition as a missing GitHub connection, and Try again clears only its own cache", async () => {
    const { fake, calls, failBranchesWith } = client();
    const source = new StartFromSource(fake, timers);
    failBranchesWith(new ConnectError("connect github", Code.FailedPrecondition));
    source.open("repo1");
    await vi.advanceTimersByTimeAsync(20);
    expect(source.state.branches).toEqual({ status: "error", githubRequired: true });
    expect(source.state.pulls).toMatchObject({ status: "ready" });

    failBranchesWith(new ConnectError("boom", Code.Internal));
    source.retry("branches");
    await vi.advanceTimersByTimeAsync(20);
    expect(source.state.branches).toEqual({ status: "error", githubRequired: false });

    failBranchesWith(null);
    source.retry("branches");
    await vi.advanceTimersByTimeAsync(20);
    expect(source.state.branches).toMatchObject({ status: "ready" });
    expect(calls.filter((call) => call.startsWith("pulls"))).toHaveLength(1);
  });
});
