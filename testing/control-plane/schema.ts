// The eleven compiled files of the cloud API, as the page carries them.
import type { DescFile, DescService } from "@bufbuild/protobuf";

import { file_mirtolex_agents_v1_agents } from "../../web/api/gen/mirtolex/agents/v1/agents_pb";
import { file_mirtolex_attachment_v1_attachment } from "../../web/api/gen/mirtolex/attachment/v1/attachment_pb";
import { file_mirtolex_byok_v1_byok } from "../../web/api/gen/mirtolex/byok/v1/byok_pb";
import { file_mirtolex_diagnostics_v1_diagnostics } from "../../web/api/gen/mirtolex/diagnostics/v1/diagnostics_pb";
import { file_mirtolex_github_v1_github } from "../../web/api/gen/mirtolex/github/v1/github_pb";
import { file_mirtolex_identity_v1_identity } from "../../web/api/gen/mirtolex/identity/v1/identity_pb";
import { file_mirtolex_run_v1_delegation } from "../../web/api/gen/mirtolex/run/v1/delegation_pb";
import { file_mirtolex_run_v1_run } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import { file_mirtolex_sandbox_v1_sandbox } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb";
import { file_mirtolex_thread_v1_thread } from "../../web/api/gen/mirtolex/thread/v1/thread_pb";
import { file_mirtolex_workspace_v1_workspace } from "../../web/api/gen/mirtolex/workspace/v1/workspace_pb";

export const dashboardApiFiles: readonly DescFile[] = [
  file_mirtolex_identity_v1_identity,
  file_mirtolex_agents_v1_agents,
  file_mirtolex_attachment_v1_attachment,
  file_mirtolex_byok_v1_byok,
  file_mirtolex_run_v1_delegation,
  file_mirtolex_run_v1_run,
  file_mirtolex_github_v1_github,
  file_mirtolex_sandbox_v1_sandbox,
  file_mirtolex_thread_v1_thread,
  file_mirtolex_workspace_v1_workspace,
  file_mirtolex_diagnostics_v1_diagnostics,
];

export const dashboardApiServices: readonly DescService[] = dashboardApiFiles.flatMap((file) => file.services);
