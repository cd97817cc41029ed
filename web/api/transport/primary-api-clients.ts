import { AgentDefinitionService } from "../gen/mirtolex/agents/v1/agents_pb.ts";
import { AttachmentService } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import { ProviderConnectionService } from "../gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService } from "../gen/mirtolex/github/v1/github_pb.ts";
import { IdentityService } from "../gen/mirtolex/identity/v1/identity_pb.ts";
import { RunService } from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxService } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { WorkspaceSnapshotService } from "../gen/mirtolex/workspace/v1/workspace_pb.ts";
import { createClientBundle, type ClientBundle, type ClientBundleOptions } from "./client-bundle.ts";

/** The services of the console's module-level calls, all on the primary origin. */
export const PRIMARY_SERVICES = Object.freeze({
  agents: AgentDefinitionService,
  attachments: AttachmentService,
  github: GitHubIntegrationService,
  identity: IdentityService,
  providerConnections: ProviderConnectionService,
  runs: RunService,
  sandboxes: SandboxService,
  workspaceSnapshots: WorkspaceSnapshotService,
});

export type PrimaryApiClients = ClientBundle<typeof PRIMARY_SERVICES>;

export function createPrimaryApiClients(options: ClientBundleOptions): PrimaryApiClients {
  return createClientBundle(PRIMARY_SERVICES, options);
}
