// GitHub records as the console reads them: 64-bit numbers as text, enums as words, empty times as null.

import {
  GitHubUserConnectionStatus,
  PullRequestAuthorMode,
  type GitHubRepository,
  type GitHubUserConnection,
  type RepositoryBranch,
  type RepositoryPullRequest,
  type RepositorySyncStatus,
} from "../../api/gen/mirtolex/github/v1/github_pb.ts";

export type GitHubConnectionStatus = "active" | "expired" | "revoked" | "disconnected" | "unspecified";

export interface GitHubConnectionRecord {
  readonly id: string;
  readonly githubUserId: string;
  readonly login: string;
  readonly avatarUrl: string;
  readonly scopes: readonly string[];
  readonly status: GitHubConnectionStatus;
  readonly authorMode: "user" | "app";
  readonly accessTokenExpiresAt: string;
  readonly connectedAt: string;
  readonly updatedAt: string;
}

export interface GitHubRepositoryRecord {
  readonly id: string;
  readonly githubRepositoryId: string;
  readonly ownerLogin: string;
  readonly name: string;
  readonly fullName: string;
  readonly htmlUrl: string;
  readonly defaultBranch: string;
  readonly visibility: string;
  readonly isPrivate: boolean;
  readonly isArchived: boolean;
  readonly isDisabled: boolean;
  readonly linkedToProject: boolean;
  readonly linkedProjectId: string;
  readonly projectRepositoryLinkId: string;
  readonly syncedAt: string;
}

export type RepositorySyncError = "rate_limited" | "access_denied" | "failed";

export interface RepositorySyncRecord {
  readonly lastSyncedAt: string | null;
  readonly lastAttemptedAt: string | null;
  readonly nextSyncAt: string | null;
  readonly syncing: boolean;
  readonly lastError: RepositorySyncError | null;
  readonly repositoryCount: number;
}

export interface BranchRecord {
  readonly name: string;
  readonly isDefault: boolean;
}

export interface PullRequestSummaryRecord {
  readonly number: string;
  readonly title: string;
  readonly headRef: string;
  readonly authorLogin: string;
  readonly updatedAt: string;
  readonly draft: boolean;
}

const CONNECTION_STATUS: Record<GitHubUserConnectionStatus, GitHubConnectionStatus> = {
  [GitHubUserConnectionStatus.UNSPECIFIED]: "unspecified",
  [GitHubUserConnectionStatus.ACTIVE]: "active",
  [GitHubUserConnectionStatus.EXPIRED]: "expired",
  [GitHubUserConnectionStatus.REVOKED]: "revoked",
  [GitHubUserConnectionStatus.DISCONNECTED]: "disconnected",
};

export function toConnectionRecord(connection: GitHubUserConnection): GitHubConnectionRecord {
  return {
    id: connection.id,
    githubUserId: connection.githubUserId.toString(),
    login: connection.login,
    avatarUrl: connection.avatarUrl,
    scopes: [...connection.scopes],
    status: CONNECTION_STATUS[connection.status] ?? "unspecified",
    authorMode: connection.pullRequestAuthorMode === PullRequestAuthorMode.USER ? "user" : "app",
    accessTokenExpiresAt: connection.accessTokenExpiresAt,
    connectedAt: connection.connectedAt,
    updatedAt: connection.updatedAt,
  };
}

export function toRepositoryRecord(repository: GitHubRepository): GitHubRepositoryRecord {
  return {
    id: repository.id,
    githubRepositoryId: repository.githubRepositoryId.toString(),
    ownerLogin: repository.ownerLogin,
    name: repository.name,
    fullName: repository.fullName,
    htmlUrl: repository.htmlUrl,
    defaultBranch: repository.defaultBranch,
    visibility: repository.visibility,
    isPrivate: repository.isPrivate,
    isArchived: repository.isArchived,
    isDisabled: repository.isDisabled,
    linkedToProject: repository.linkedToProject,
    linkedProjectId: repository.linkedProjectId,
    projectRepositoryLinkId: repository.projectRepositoryLinkId,
    syncedAt: repository.syncedAt,
  };
}

const orNull = (text: string) => (text === "" ? null : text);

function syncError(text: string): RepositorySyncError | null {
  if (text === "") return null;
  return text === "rate_limited" || text === "access_denied" ? text : "failed";
}

export function toSyncRecord(sync: RepositorySyncStatus | undefined): RepositorySyncRecord {
  return {
    lastSyncedAt: orNull(sync?.lastSyncedAt ?? ""),
    lastAttemptedAt: orNull(sync?.lastAttemptedAt ?? ""),
    nextSyncAt: orNull(sync?.nextSyncAt ?? ""),
    syncing: sync?.syncing ?? false,
    lastError: syncError(sync?.lastError ?? ""),
    repositoryCount: sync?.repositoryCount ?? 0,
  };
}

export const toBranchRecord = (branch: RepositoryBranch): BranchRecord => ({ name: branch.name, isDefault: branch.isDefault });

export function toPullRequestSummary(pullRequest: RepositoryPullRequest): PullRequestSummaryRecord {
  return {
    number: pullRequest.number.toString(),
    title: pullRequest.title,
    headRef: pullRequest.headRef,
    authorLogin: pullRequest.authorLogin,
    updatedAt: pullRequest.updatedAt,
    draft: pullRequest.draft,
  };
}
