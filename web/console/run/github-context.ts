// The project's GitHub facts read through the module-level GitHub client on the primary origin.

import type { MessageInitShape } from "@bufbuild/protobuf";
import type { CallOptions } from "@connectrpc/connect";

import type {
  ListProjectRepositoryLinksRequestSchema,
  ListProjectRepositoryLinksResponse,
} from "../../api/gen/mirtolex/github/v1/github_pb.ts";
import { PageCollector } from "../../api/facade/page-collector.ts";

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

/** Every page of the project's repository links. */
export async function listProjectRepositoryLinks(
  client: RepositoryLinksClient,
  projectId: string,
  signal?: AbortSignal,
): Promise<RepositoryLinkRecord[]> {
  const links = await PageCollector(
    async (page) => {
      const response = await client.listProjectRepositoryLinks({ projectId, ...page }, signal ? { signal } : {});
      return { items: response.links, nextPageToken: response.nextPageToken };
    },
    signal ? { signal } : {},
  );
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
