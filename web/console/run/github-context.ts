// The project's GitHub facts read through the module-level GitHub client on the primary origin.

import type { MessageInitShape } from "@bufbuild/protobuf";
import { Code, ConnectError, type CallOptions } from "@connectrpc/connect";

import {
  RepositoryPullRequestState,
  RunPublicationStatus,
  type ListProjectRepositoryLinksRequestSchema,
  type ListProjectRepositoryLinksResponse,
  type RunPublication,
} from "../../api/gen/mirtolex/github/v1/github_pb.ts";
import { PageCollector } from "../../api/facade/page-collector.ts";
import type { PrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import {
  toBranchRecord,
  toConnectionRecord,
  toPullRequestSummary,
  toRepositoryRecord,
  toSyncRecord,
  type BranchRecord,
  type GitHubConnectionRecord,
  type GitHubRepositoryRecord,
  type PullRequestSummaryRecord,
  type RepositorySyncRecord,
} from "./github-records.ts";

export interface RepositoryLinkRecord {
  readonly id: string;
  readonly projectId: string;
  readonly repository: {
    readonly id: string;
    readonly fullName: string;
    readonly defaultBranch: string;
    readonly htmlUrl: string;
  } | null;
  readonly linkedAt: string;
}

export interface RepositoryLinksClient {
  listProjectRepositoryLinks(
    request: MessageInitShape<typeof ListProjectRepositoryLinksRequestSchema>,
    options?: CallOptions,
  ): Promise<Pick<ListProjectRepositoryLinksResponse, "links" | "nextPageToken">>;
}

function collectRepositoryLinks(client: RepositoryLinksClient, projectId: string, signal?: AbortSignal) {
  return PageCollector(
    async (page) => {
      const response = await client.listProjectRepositoryLinks({ projectId, ...page }, signal ? { signal } : {});
      return { items: response.links, nextPageToken: response.nextPageToken };
    },
    signal ? { signal } : {},
  );
}

/** Every page of the project's repository links. */
export async function listProjectRepositoryLinks(
  client: RepositoryLinksClient,
  projectId: string,
  signal?: AbortSignal,
): Promise<RepositoryLinkRecord[]> {
  const links = await collectRepositoryLinks(client, projectId, signal);
  return links.map((link) => ({
    id: link.id,
    projectId: link.projectId,
    repository: link.repository
      ? {
          id: link.repository.id,
          fullName: link.repository.fullName,
          defaultBranch: link.repository.defaultBranch,
          htmlUrl: link.repository.htmlUrl,
        }
      : null,
    linkedAt: link.linkedAt,
  }));
}

// --- The user's connection and the repositories, branches and pull requests it can reach.

export type GitHubClient = PrimaryApiClients["github"];

const callOptions = (signal?: AbortSignal): CallOptions => (signal ? { signal } : {});
const LIST_PAGE_SIZE = 50;
const MAX_SEARCH_LENGTH = 200;

/** The user's connection, or null when there is none. */
export async function getUserConnection(client: GitHubClient, signal?: AbortSignal): Promise<GitHubConnectionRecord | null> {
  try {
    const { connection } = await client.getUserConnection({}, callOptions(signal));
    return connection ? toConnectionRecord(connection) : null;
  } catch (error) {
    if (!isCancelled(error, signal) && ConnectError.from(error).code === Code.NotFound) return null;
    throw error;
  }
}

export interface EligibleRepositoriesQuery {
  readonly projectId: string;
  readonly pageSize?: number;
  readonly pageToken?: string;
  readonly search?: string;
  readonly repositoryIds?: readonly string[];
  readonly visibility?: string;
}

export interface EligibleRepositories {
  readonly repositories: GitHubRepositoryRecord[];
  readonly nextPageToken: string;
  readonly sync: RepositorySyncRecord;
}

export async function listEligibleRepositories(client: GitHubClient, query: EligibleRepositoriesQuery, signal?: AbortSignal): Promise<EligibleRepositories> {
  const response = await client.listEligibleRepositories(
    {
      projectId: query.projectId,
      pageSize: query.pageSize ?? LIST_PAGE_SIZE,
      pageToken: (query.pageToken ?? "").trim(),
      search: (query.search ?? "").trim().slice(0, MAX_SEARCH_LENGTH),
      repositoryIds: [...(query.repositoryIds ?? [])],
      visibility: query.visibility ?? "",
    },
    callOptions(signal),
  );
  return { repositories: response.repositories.map(toRepositoryRecord), nextPageToken: response.nextPageToken, sync: toSyncRecord(response.sync) };
}

export async function listRepositoryBranches(
  client: GitHubClient,
  query: { readonly repositoryId: string; readonly pageToken?: string; readonly query?: string },
  signal?: AbortSignal,
): Promise<{ branches: BranchRecord[]; nextPageToken: string }> {
  const response = await client.listRepositoryBranches(
    { repositoryId: query.repositoryId, pageSize: LIST_PAGE_SIZE, pageToken: query.pageToken ?? "", query: (query.query ?? "").trim() },
    callOptions(signal),
  );
  return { branches: response.branches.map(toBranchRecord), nextPageToken: response.nextPageToken };
}

export async function listOpenPullRequests(
  client: GitHubClient,
  query: { readonly repositoryId: string; readonly pageToken?: string },
  signal?: AbortSignal,
): Promise<{ pullRequests: PullRequestSummaryRecord[]; nextPageToken: string }> {
  const response = await client.listRepositoryPullRequests(
    { repositoryId: query.repositoryId, state: RepositoryPullRequestState.OPEN, pageSize: LIST_PAGE_SIZE, pageToken: query.pageToken ?? "" },
    callOptions(signal),
  );
  return { pullRequests: response.pullRequests.map(toPullRequestSummary), nextPageToken: response.nextPageToken };
}

export interface ConnectedRepositories extends RepositoriesWithConnection {
  readonly connection: GitHubConnectionRecord | null;
  readonly repositories: readonly GitHubRepositoryRecord[];
}

async function settle<T>(work: Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> {
  try {
    return { ok: true, value: await work };
  } catch (error) {
    return { ok: false, error };
  }
}

/** The project's linked repositories first, then the eligible ones not already listed, with the user's connection. */
export async function listRepositoriesWithConnection(client: GitHubClient, projectId: string, signal?: AbortSignal): Promise<ConnectedRepositories> {
  const [connection, repositories] = await Promise.all([
    settle(getUserConnection(client, signal)),
    settle(
      Promise.all([collectRepositoryLinks(client, projectId, signal), listEligibleRepositories(client, { projectId }, signal)]).then(([links, eligible]) => {
        const linked = links.flatMap((link) =>
          link.repository
            ? [{ ...toRepositoryRecord(link.repository), linkedToProject: true, linkedProjectId: projectId, projectRepositoryLinkId: link.id }]
            : [],
        );
        const listed = new Set(linked.map((repository) => repository.id));
        return [...linked, ...eligible.repositories.filter((repository) => !listed.has(repository.id))];
      }),
    ),
  ]);
  for (const outcome of [connection, repositories]) {
    if (!outcome.ok && isCancelled(outcome.error, signal)) throw outcome.error;
  }
  if (!connection.ok) return { status: "unavailable", connection: null, repositories: [] };
  if (!repositories.ok) return { status: availabilityOf(repositories.error), connection: connection.value, repositories: [] };
  return { status: "ok", connection: connection.value, repositories: repositories.value };
}

// --- Errors, repository URLs and a run's pull request.

export type GitHubAvailability = "unavailable" | "needs-installation" | "needs-connection";

export function availabilityOf(error: unknown): GitHubAvailability {
  const failure = ConnectError.from(error);
  // `message` carries a code prefix; the server's own words are the raw message.
  const raw = failure.rawMessage.trim().toLowerCase();
  if (failure.code === Code.NotFound && raw === "github integration: not found") return "needs-installation";
  if (failure.code === Code.FailedPrecondition && raw === "github integration: active organization installation required") return "needs-installation";
  if (failure.code === Code.FailedPrecondition || failure.code === Code.PermissionDenied) return "needs-connection";
  return "unavailable";
}

/** A cancelled call stops silently: callers re-throw it rather than show it. */
export function isCancelled(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted) return true;
  if (error instanceof DOMException && error.name === "AbortError") return true;
  return error instanceof ConnectError && error.code === Code.Canceled;
}

const GITHUB_HTTPS = "https://github.com";

/** Both forms of one repository compare equal: SSH or HTTPS, with or without ".git" and a trailing slash. */
export function normalizeRepositoryUrl(url: string): string {
  let text = url.trim().toLowerCase();
  if (text.startsWith("git@github.com:")) text = `${GITHUB_HTTPS}/${text.slice("git@github.com:".length)}`;
  return text.replace(/\/+$/, "").replace(/\.git$/, "").replace(/\/+$/, "");
}

export interface RepositoryUrls {
  readonly htmlUrl: string;
  readonly fullName: string;
}

export function repositoryMatches(repository: RepositoryUrls, url: string): boolean {
  const wanted = normalizeRepositoryUrl(url);
  return normalizeRepositoryUrl(repository.htmlUrl) === wanted || normalizeRepositoryUrl(`${GITHUB_HTTPS}/${repository.fullName}`) === wanted;
}

export type IntegrationStatus = "ready" | "needs-installation" | "disconnected" | "unavailable" | "relink-required";

export interface IntegrationState {
  readonly status: IntegrationStatus;
  readonly message?: string;
}

export interface RepositoriesWithConnection {
  readonly status: "ok" | GitHubAvailability;
  readonly connection: { readonly status: string } | null;
  readonly repositories: readonly RepositoryUrls[];
}

export function integrationState(url: string, found: RepositoriesWithConnection): IntegrationState {
  if (url.trim() === "") return { status: "ready" };
  switch (found.status) {
    case "needs-installation":
      return { status: "needs-installation", message: "The Mirtolex GitHub App isn't installed for this organization." };
    case "needs-connection":
      return { status: "disconnected", message: "Connect your GitHub account to start a session on this repository." };
    case "unavailable":
      return { status: "unavailable", message: "We couldn't reach GitHub. Try again." };
    case "ok":
      break;
  }
  if (found.connection?.status !== "active") return { status: "disconnected", message: "Connect your GitHub account to start a session on this repository." };
  if (found.repositories.some((repository) => repositoryMatches(repository, url))) return { status: "ready" };
  return {
    status: "relink-required",
    message: "You no longer have access to this agent's repository. Link it to the project again or check your GitHub access.",
  };
}

/** Links open and copy only when they are plain https without credentials. */
export function isShareableUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "https:" && parsed.username === "" && parsed.password === "";
  } catch {
    return false;
  }
}

export function branchUrl(fullName: string, branch: string): string {
  return `${GITHUB_HTTPS}/${fullName}/tree/${branch.split("/").map(encodeURIComponent).join("/")}`;
}

export type RunPullRequestStateWord = "publishing" | "pushed" | "failed" | "open" | "draft" | "merged" | "closed";

export interface RunPullRequestState {
  readonly publicationId: string;
  readonly projectRepositoryLinkId: string;
  readonly repositoryFullName: string;
  readonly branch: string;
  readonly baseBranch: string;
  readonly number?: string;
  readonly url: string;
  readonly branchUrl: string;
  readonly title: string;
  readonly finalCommitSha: string;
  readonly updatedAt: string;
  readonly state: RunPullRequestStateWord;
  readonly error: string;
}

export interface PublicationRecord {
  readonly id: string;
  readonly projectRepositoryLinkId: string;
  readonly repositoryFullName: string;
  readonly branch: string;
  readonly baseBranch: string;
  readonly status: "succeeded" | "failed" | "pending";
  readonly pullRequestNumber: string;
  readonly pullRequestUrl: string;
  readonly title: string;
  readonly errorMessage: string;
  readonly finalCommitSha: string;
  readonly updatedAt: string;
  readonly draft: boolean;
}

export interface PullRequestFacts {
  readonly state: "open" | "closed";
  readonly merged: boolean;
  readonly draft: boolean;
  readonly title: string;
  readonly url: string;
}

export function toPublicationRecord(publication: RunPublication): PublicationRecord {
  return {
    id: publication.id,
    projectRepositoryLinkId: publication.projectRepositoryLinkId,
    repositoryFullName: publication.repositoryFullName,
    branch: publication.branch,
    baseBranch: publication.baseBranch,
    status:
      publication.status === RunPublicationStatus.SUCCEEDED ? "succeeded" : publication.status === RunPublicationStatus.FAILED ? "failed" : "pending",
    pullRequestNumber: publication.pullRequestNumber.toString(),
    pullRequestUrl: publication.pullRequestUrl,
    title: publication.pullRequest?.title ?? "",
    errorMessage: publication.errorMessage,
    finalCommitSha: publication.finalCommitSha,
    updatedAt: publication.updatedAt,
    draft: publication.draft,
  };
}

const hasNumber = (text: string) => text.trim() !== "" && text.trim() !== "0";

export interface PullRequestLookup {
  /** The repository id behind a project link, or null when the link is unknown. */
  repositoryIdOf(linkId: string): Promise<string | null>;
  /** The pull request, null when GitHub has none; throws when GitHub cannot be read. */
  pullRequest(repositoryId: string, number: string): Promise<PullRequestFacts | null>;
}

/** The publication of the primary repository (else the first), read against GitHub when it has a number. */
export async function runPullRequestState(
  publications: readonly PublicationRecord[],
  primaryLinkId: string,
  lookup: PullRequestLookup,
  signal?: AbortSignal,
): Promise<RunPullRequestState | null> {
  const publication = publications.find((candidate) => primaryLinkId !== "" && candidate.projectRepositoryLinkId === primaryLinkId) ?? publications[0];
  if (!publication) return null;
  const base = {
    publicationId: publication.id,
    projectRepositoryLinkId: publication.projectRepositoryLinkId,
    repositoryFullName: publication.repositoryFullName,
    branch: publication.branch,
    baseBranch: publication.baseBranch,
    url: publication.pullRequestUrl,
    branchUrl: branchUrl(publication.repositoryFullName, publication.branch),
    title: publication.title,
    finalCommitSha: publication.finalCommitSha,
    updatedAt: publication.updatedAt,
  };
  const failedError = publication.status === "failed" ? publication.errorMessage || "The pull request could not be published." : "";
  if (publication.status === "pending" || !hasNumber(publication.pullRequestNumber)) {
    const state: RunPullRequestStateWord = publication.status === "failed" ? "failed" : publication.status === "succeeded" ? "pushed" : "publishing";
    return { ...base, state, error: failedError };
  }
  const number = publication.pullRequestNumber.trim();
  let facts: PullRequestFacts | null = null;
  try {
    const repositoryId = await lookup.repositoryIdOf(publication.projectRepositoryLinkId);
    facts = repositoryId === null ? null : await lookup.pullRequest(repositoryId, number);
  } catch (error) {
    if (isCancelled(error, signal)) throw error;
    facts = null;
  }
  const error = publication.status === "failed" ? publication.errorMessage : "";
  if (!facts) return { ...base, number, state: publication.draft ? "draft" : "open", error };
  const state: RunPullRequestStateWord = facts.merged ? "merged" : facts.state === "closed" ? "closed" : facts.draft ? "draft" : "open";
  return { ...base, number, url: base.url || facts.url, title: base.title || facts.title, state, error };
}

/** The label of the publish button, or null when publishing makes no sense now. */
export function publishLabel(pullRequest: RunPullRequestState | null): string | null {
  if (!pullRequest) return "Create PR";
  if (pullRequest.state === "publishing") return null;
  if (pullRequest.state === "failed") return "Retry PR";
  if (pullRequest.state === "pushed") return "Create PR";
  if (pullRequest.error === "") return null;
  return pullRequest.state === "open" || pullRequest.state === "draft" ? "Update PR" : "Create PR";
}
