import { create, type MessageInitShape } from "@bufbuild/protobuf";
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createTrustingFetch, startControlPlane, type ControlPlane } from "../../../testing/control-plane";
import {
  GitHubIntegrationService,
  GitHubRepositorySchema,
  GitHubUserConnectionStatus,
  RepositoryPullRequestState,
  type GitHubRepository,
} from "../../api/gen/mirtolex/github/v1/github_pb.ts";
import { createPrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import {
  getUserConnection,
  integrationState,
  listEligibleRepositories,
  listOpenPullRequests,
  listRepositoriesWithConnection,
  listRepositoryBranches,
  type GitHubClient,
} from "./github-context.ts";

type RepositoryInit = GitHubRepository;
const repository = (id: string, fullName: string, extra: Omit<MessageInitShape<typeof GitHubRepositorySchema>, "$typeName"> = {}): GitHubRepository =>
  create(GitHubRepositorySchema, { id, fullName, htmlUrl: `https://github.com/${fullName}`, ...extra });

describe("GitHubContext against the control-plane stand-in", () => {
  let plane: ControlPlane;
  let github: GitHubClient;

  const serve = (options: {
    connection?: () => unknown;
    links?: RepositoryInit[];
    eligible?: () => RepositoryInit[];
  }) =>
    plane.handle(GitHubIntegrationService, {
      getUserConnection: () => (options.connection ? options.connection() : { connection: { id: "c1", status: GitHubUserConnectionStatus.ACTIVE } }) as never,
      listProjectRepositoryLinks: (request) => ({
        links: (options.links ?? []).map((linked, index) => ({ id: `link${index}`, projectId: request.projectId, repository: linked })),
        nextPageToken: "",
      }),
      listEligibleRepositories: () => ({ repositories: options.eligible ? options.eligible() : [], nextPageToken: "" }),
    });

  beforeAll(async () => {
    plane = await startControlPlane();
    github = createPrimaryApiClients({ origin: plane.origin, fetch: createTrustingFetch(plane.caCertificate) }).github;
  });
  afterAll(() => plane.close());
  beforeEach(() => plane.reset());

  it.each([
    ["NotFound with the integration's message", Code.NotFound, "github integration: not found", "needs-installation"],
    ["NotFound with another message", Code.NotFound, "repository not found", "unavailable"],
    ["FailedPrecondition with the installation message", Code.FailedPrecondition, "github integration: active organization installation required", "needs-installation"],
    ["FailedPrecondition with another message", Code.FailedPrecondition, "github connection required", "needs-connection"],
    ["PermissionDenied", Code.PermissionDenied, "github integration: not found", "needs-connection"],
    ["Unavailable", Code.Unavailable, "github integration: active organization installation required", "unavailable"],
  ] as const)("a repository call failing with %s reads as %s", async (_name, code, message, expected) => {
    serve({
      eligible: () => {
        throw new ConnectError(message, code);
      },
    });
    const found = await listRepositoriesWithConnection(github, "proj_1");
    expect(found).toMatchObject({ status: expected, repositories: [] });
    expect(found.connection?.status).toBe("active");
  });

  it("a failed connection call is unavailable; a missing connection is none", async () => {
    serve({
      connection: () => {
        throw new ConnectError("github integration: not found", Code.FailedPrecondition);
      },
    });
    expect(await listRepositoriesWithConnection(github, "proj_1")).toEqual({ status: "unavailable", connection: null, repositories: [] });

    serve({
      connection: () => {
        throw new ConnectError("no connection", Code.NotFound);
      },
      eligible: () => [repository("r1", "acme/app")],
    });
    const found = await listRepositoriesWithConnection(github, "proj_1");
    expect(found.status).toBe("ok");
    expect(found.connection).toBeNull();
    expect(await getUserConnection(github)).toBeNull();
    expect(integrationState("https://github.com/acme/app", found).status).toBe("disconnected");
  });

  it("re-throws a cancelled call, whether the caller aborted or the server cancelled", async () => {
    const controller = new AbortController();
    serve({ eligible: () => new Promise<never>(() => controller.abort()) as never });
    await expect(listRepositoriesWithConnection(github, "proj_1", controller.signal)).rejects.toSatisfy((error) => ConnectError.from(error).code === Code.Canceled);

    serve({
      eligible: () => {
        throw new ConnectError("stopped", Code.Canceled);
      },
    });
    await expect(listRepositoriesWithConnection(github, "proj_1")).rejects.toSatisfy((error) => ConnectError.from(error).code === Code.Canceled);
  });

  it("lists the project's linked repositories first, then the eligible ones not already listed", async () => {
    serve({
      links: [repository("b", "acme/b"), repository("a", "acme/a")],
      eligible: () => [repository("c", "acme/c"), repository("a", "acme/a", { linkedToProject: false }), repository("d", "acme/d", { githubRepositoryId: 9_007_199_254_740_993n })],
    });
    const found = await listRepositoriesWithConnection(github, "proj_1");
    expect(found.repositories.map(({ id, linkedToProject, projectRepositoryLinkId, linkedProjectId }) => [id, linkedToProject, projectRepositoryLinkId, linkedProjectId])).toEqual([
      ["b", true, "link0", "proj_1"],
      ["a", true, "link1", "proj_1"],
      ["c", false, "", ""],
      ["d", false, "", ""],
    ]);
    expect(found.repositories[3]?.githubRepositoryId).toBe("9007199254740993");
    const eligibleCall = plane.calls.find((call) => call.method === "ListEligibleRepositories")?.request as { projectId: string; pageSize: number };
    expect(eligibleCall).toMatchObject({ projectId: "proj_1", pageSize: 50 });
  });

  it("matches SSH and https forms of one repository", async () => {
    serve({ eligible: () => [repository("r1", "Acme/App", { htmlUrl: "https://github.com/Acme/App" }), repository("r2", "acme/tool", { htmlUrl: "" })] });
    const found = await listRepositoriesWithConnection(github, "proj_1");
    const states = ["git@github.com:acme/app.git", "https://github.com/acme/app/", " HTTPS://GitHub.com/Acme/App.git ", "git@github.com:acme/tool", "https://github.com/acme/other"].map(
      (url) => integrationState(url, found).status,
    );
    expect(states).toEqual(["ready", "ready", "ready", "ready", "relink-required"]);

    serve({ connection: () => ({ connection: { id: "c1", status: GitHubUserConnectionStatus.REVOKED } }), eligible: () => [repository("r1", "acme/app")] });
    expect(integrationState("git@github.com:acme/app.git", await listRepositoriesWithConnection(github, "proj_1")).status).toBe("disconnected");
  });

  it("sends each list request in its form and reads numbers as text and empty times as none", async () => {
    plane.handle(GitHubIntegrationService, {
      listEligibleRepositories: () => ({
        repositories: [repository("r1", "acme/app")],
        nextPageToken: "next",
        sync: { lastSyncedAt: "2026-01-01T00:00:00Z", syncing: true, lastError: "boom", repositoryCount: 3 },
      }),
      listRepositoryBranches: () => ({ branches: [{ name: "main", isDefault: true }], nextPageToken: "" }),
      listRepositoryPullRequests: () => ({ pullRequests: [{ number: 42n, title: "Fix", headRef: "fix", authorLogin: "ann", draft: true }], nextPageToken: "" }),
    });
    const eligible = await listEligibleRepositories(github, { projectId: "proj_1", pageToken: "  tok ", search: `  ${"x".repeat(250)}  `, repositoryIds: ["r1"], visibility: "private" });
    expect(eligible.sync).toEqual({ lastSyncedAt: "2026-01-01T00:00:00Z", lastAttemptedAt: null, nextSyncAt: null, syncing: true, lastError: "failed", repositoryCount: 3 });
    expect(eligible.nextPageToken).toBe("next");
    expect(await listRepositoryBranches(github, { repositoryId: "r1", pageToken: "p2", query: "  fe " })).toEqual({ branches: [{ name: "main", isDefault: true }], nextPageToken: "" });
    expect((await listOpenPullRequests(github, { repositoryId: "r1" })).pullRequests).toEqual([
      { number: "42", title: "Fix", headRef: "fix", authorLogin: "ann", updatedAt: "", draft: true },
    ]);
    expect(plane.calls.map((call) => call.request)).toMatchObject([
      { projectId: "proj_1", pageSize: 50, pageToken: "tok", search: "x".repeat(200), repositoryIds: ["r1"], visibility: "private" },
      { repositoryId: "r1", pageSize: 50, pageToken: "p2", query: "fe" },
      { repositoryId: "r1", state: RepositoryPullRequestState.OPEN, pageSize: 50, pageToken: "" },
    ]);
  });
});
