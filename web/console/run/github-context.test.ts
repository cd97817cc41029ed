import { Code, ConnectError } from "@connectrpc/connect";
import { describe, expect, it } from "vitest";

import {
  availabilityOf,
  branchUrl,
  integrationState,
  isShareableUrl,
  publishLabel,
  runPullRequestState,
  type PublicationRecord,
  type PullRequestFacts,
  type RunPullRequestState,
} from "./github-context.ts";

const publication = (overrides: Partial<PublicationRecord> = {}): PublicationRecord => ({
  id: "pub1",
  projectRepositoryLinkId: "link1",
  repositoryFullName: "acme/app",
  branch: "mirtolex/fix#1",
  baseBranch: "main",
  status: "succeeded",
  pullRequestNumber: "7",
  pullRequestUrl: "https://github.com/acme/app/pull/7",
  title: "",
  errorMessage: "",
  finalCommitSha: "abc",
  updatedAt: "",
  draft: false,
  ...overrides,
});

const lookup = (facts: PullRequestFacts | null | "unreadable") => ({
  repositoryIdOf: async () => "repo1",
  pullRequest: async () => {
    if (facts === "unreadable") throw new ConnectError("down", Code.Unavailable);
    return facts;
  },
});

const facts = (overrides: Partial<PullRequestFacts> = {}): PullRequestFacts => ({ state: "open", merged: false, draft: false, title: "Fix it", url: "https://github.com/acme/app/pull/7", ...overrides });

describe("error to availability", () => {
  it.each([
    [Code.NotFound, "github integration: not found", "needs-installation"],
    [Code.NotFound, "no such thing", "unavailable"],
    [Code.FailedPrecondition, "github integration: active organization installation required", "needs-installation"],
    [Code.FailedPrecondition, "connect first", "needs-connection"],
    [Code.PermissionDenied, "", "needs-connection"],
    [Code.Unavailable, "github integration: not found", "unavailable"],
  ] as const)("%s with %j is %s", (code, message, expected) => {
    expect(availabilityOf(new ConnectError(message, code))).toBe(expected);
  });
});

describe("integration state of a repository URL", () => {
  const repositories = [{ htmlUrl: "https://github.com/Acme/App", fullName: "Acme/App" }];
  it.each<[string, Parameters<typeof integrationState>[1], string]>([
    ["", { status: "unavailable", connection: null, repositories: [] }, "ready"],
    ["git@github.com:acme/app.git", { status: "ok", connection: { status: "active" }, repositories }, "ready"],
    [" HTTPS://github.com/acme/app/ ", { status: "ok", connection: { status: "active" }, repositories }, "ready"],
    ["https://github.com/acme/other", { status: "ok", connection: { status: "active" }, repositories }, "relink-required"],
    ["https://github.com/acme/app", { status: "ok", connection: { status: "expired" }, repositories }, "disconnected"],
    ["https://github.com/acme/app", { status: "needs-installation", connection: null, repositories: [] }, "needs-installation"],
    ["https://github.com/acme/app", { status: "needs-connection", connection: null, repositories: [] }, "disconnected"],
  ])("%j is %s", (url, found, expected) => {
    expect(integrationState(url, found).status).toBe(expected);
  });
});

describe("the run's pull request", () => {
  it.each<[string, Partial<PublicationRecord>, PullRequestFacts | null | "unreadable", Partial<RunPullRequestState>]>([
    ["pending", { status: "pending", pullRequestNumber: "0" }, null, { state: "publishing", error: "" }],
    ["failed with a message", { status: "failed", pullRequestNumber: "0", errorMessage: "push refused" }, null, { state: "failed", error: "push refused" }],
    ["failed without a message", { status: "failed", pullRequestNumber: "" }, null, { state: "failed", error: "The pull request could not be published." }],
    ["succeeded without a number", { pullRequestNumber: "0" }, null, { state: "pushed" }],
    ["merged", {}, facts({ merged: true, state: "closed" }), { state: "merged", number: "7", title: "Fix it" }],
    ["closed", {}, facts({ state: "closed" }), { state: "closed" }],
    ["draft", {}, facts({ draft: true }), { state: "draft" }],
    ["open", {}, facts(), { state: "open" }],
    ["GitHub unreadable, draft publication", { draft: true }, "unreadable", { state: "draft", number: "7" }],
    ["GitHub unreadable", {}, "unreadable", { state: "open" }],
  ])("%s", async (_name, overrides, found, expected) => {
    expect(await runPullRequestState([publication(overrides)], "link1", lookup(found))).toMatchObject(expected);
  });

  it("takes the primary repository's publication and encodes every branch segment", async () => {
    const state = await runPullRequestState([publication({ id: "other", projectRepositoryLinkId: "link2" }), publication({ branch: "feat/a b#1" })], "link1", lookup(facts()));
    expect(state?.publicationId).toBe("pub1");
    expect(state?.branchUrl).toBe("https://github.com/acme/app/tree/feat/a%20b%231");
    expect(await runPullRequestState([], "link1", lookup(null))).toBeNull();
    expect(branchUrl("acme/app", "a/?x")).toBe("https://github.com/acme/app/tree/a/%3Fx");
  });

  it("re-throws a cancelled read", async () => {
    const controller = new AbortController();
    controller.abort();
    const cancelled = { repositoryIdOf: async () => "r", pullRequest: async () => Promise.reject(new ConnectError("stop", Code.Canceled)) };
    await expect(runPullRequestState([publication()], "link1", cancelled, controller.signal)).rejects.toThrow("stop");
  });

  it.each<[string, RunPullRequestState["state"] | null, string, string | null]>([
    ["no publication", null, "", "Create PR"],
    ["publishing", "publishing", "", null],
    ["pushed", "pushed", "", "Create PR"],
    ["failed", "failed", "boom", "Retry PR"],
    ["open", "open", "", null],
    ["open with an error", "open", "boom", "Update PR"],
    ["draft with an error", "draft", "boom", "Update PR"],
    ["merged", "merged", "", null],
  ])("publish button: %s", (_name, state, error, label) => {
    const pullRequest = state === null ? null : ({ state, error } as RunPullRequestState);
    expect(publishLabel(pullRequest)).toBe(label);
  });

  it.each([
    ["https://github.com/acme/app/pull/7", true],
    ["http://github.com/acme/app/pull/7", false],
    ["https://me@github.com/acme/app/pull/7", false],
    ["https://me:secret@github.com/acme/app/pull/7", false],
    ["javascript:alert(1)", false],
    ["", false],
  ])("%j is shareable: %s", (url, shareable) => {
    expect(isShareableUrl(url)).toBe(shareable);
  });
});
