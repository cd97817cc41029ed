import { AgentDefinitionService } from "../gen/mirtolex/agents/v1/agents_pb.ts";
import { AttachmentService } from "../gen/mirtolex/attachment/v1/attachment_pb.ts";
import { ProviderConnectionService } from "../gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService } from "../gen/mirtolex/github/v1/github_pb.ts";
import { IdentityService } from "../gen/mirtolex/identity/v1/identity_pb.ts";
import { RunService } from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxService } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { ThreadService } from "../gen/mirtolex/thread/v1/thread_pb.ts";
import { createClientBundle, type ClientBundle, type ClientBundleOptions } from "./client-bundle.ts";

/** The services the facade reaches on every origin, by the keys it uses. */
export const ORIGIN_SERVICES = Object.freeze({
  identity: IdentityService,
  agents: AgentDefinitionService,
  runs: RunService,
  threads: ThreadService,
  github: GitHubIntegrationService,
  attachments: AttachmentService,
  providerConnections: ProviderConnectionService,
  sandboxes: SandboxService,
});

export type OriginClientBundle = ClientBundle<typeof ORIGIN_SERVICES>;

export function createOriginClientBundle(options: ClientBundleOptions): OriginClientBundle {
  return createClientBundle(ORIGIN_SERVICES, options);
}
