// What the local control plane answers besides the sessions themselves: the projects' agent and
// its models, AI accounts (the demo agent needs none), the linked GitHub repositories, regions and
// plan limits, the sandboxes of live sessions, presence, and the diagnostics service, which keeps
// the page's error batches and problem reports in the world's folder.
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { Code, ConnectError } from "@connectrpc/connect";

import type { SidebarWorld } from "../e2e/sidebar/sidebar-world.ts";
import type { ControlPlane } from "../testing/control-plane/index.ts";
import type { ObjectStorage } from "../testing/object-storage/object-storage.ts";
import { AgentDefinitionService, AgentDefinitionStatus, Harness, PermissionMode } from "../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import { ProviderConnectionService } from "../web/api/gen/mirtolex/byok/v1/byok_pb.ts";
import { DiagnosticsService } from "../web/api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { GitHubIntegrationService, GitHubUserConnectionStatus } from "../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { IdentityService } from "../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { RunService } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxService } from "../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { DEMO_EFFORTS, DEMO_MODELS } from "./demo-agent.ts";
import { DEMO_PROJECTS, type DemoProject } from "./demo-seed.ts";

const projectOf = (projectId: string): DemoProject => {
  const project = DEMO_PROJECTS.find((candidate) => candidate.id === projectId);
  if (!project) throw new ConnectError("project not found", Code.NotFound);
  return project;
};

/** The project's linked repository, as GitHub lists it. */
export const repositoryOf = (project: DemoProject) => ({
  id: `repo-${project.id}`,
  ownerLogin: project.repository.split("/")[0],
  name: project.repository.split("/")[1],
  fullName: project.repository,
  htmlUrl: `https://github.com/${project.repository}`,
  defaultBranch: "main",
  linkedToProject: true,
  linkedProjectId: project.id,
});

const agentOf = (project: DemoProject) => ({
  id: project.agentId,
  projectId: project.id,
  name: "Local demo agent",
  harness: Harness.ACP,
  repoUrl: `https://github.com/${project.repository}`,
  permissionMode: PermissionMode.DEFAULT,
  status: AgentDefinitionStatus.ACTIVE,
  version: 1n,
});

export function serveCatalogue(plane: ControlPlane, world: SidebarWorld): void {
  plane.handle(AgentDefinitionService, {
    listAgentDefinitions: (request) => ({ agentDefinitions: [agentOf(projectOf(request.projectId))], nextPageToken: "" }),
    getModelCatalog: () => ({
      harnesses: [
        {
          harness: "acp",
          models: DEMO_MODELS.map((model, index) => ({
            id: model.value,
            label: model.name,
            isDefault: index === 0,
            efforts: DEMO_EFFORTS.map((effort) => ({ id: effort.value, label: effort.name })),
            defaultEffort: "medium",
            supportsPlanMode: false,
          })),
        },
      ],
    }),
  });
  plane.handle(ProviderConnectionService, {
    listProviderConnections: () => ({ connections: [], nextPageToken: "" }),
    listProjectProviderConnections: () => ({ connections: [], nextPageToken: "" }),
    getProjectProviderPolicy: (request) => ({ policy: { projectId: request.projectId, allowPersonal: true, defaultConnectionId: "" } }),
    listUserProjectProviderDefaults: () => ({ connections: [] }),
    attachProviderConnectionToProject: () => ({}),
  });
  plane.handle(GitHubIntegrationService, {
    getUserConnection: () => ({ connection: { id: "gh-demo", login: "ada-demo", status: GitHubUserConnectionStatus.ACTIVE } }),
    listEligibleRepositories: () => ({ repositories: DEMO_PROJECTS.map(repositoryOf), nextPageToken: "" }),
    listProjectRepositoryLinks: (request) => {
      const project = projectOf(request.projectId);
      return { links: [{ id: `link-${project.id}`, projectId: project.id, repository: repositoryOf(project) }], nextPageToken: "" };
    },
    listRepositoryBranches: () => ({ branches: [{ name: "main", isDefault: true }], nextPageToken: "" }),
    listRepositoryPullRequests: () => ({ pullRequests: [], nextPageToken: "" }),
    listRunPublications: () => ({ publications: [] }),
  });
  plane.handle(IdentityService, {
    listRegions: () => ({ regions: [{ code: "us", displayName: "United States", isEnabled: true, sortOrder: 1 }] }),
    getPlanLimits: () => ({ activeProjectCount: DEMO_PROJECTS.length }),
  });
  plane.handle(SandboxService, {
    listSandboxes: (request) => ({
      sandboxes: [...world.sandboxes.values()]
        .filter((sandbox) => sandbox.projectId === request.projectId)
        .map((sandbox) => {
          // Busy while any session in it is on a turn.
          const heartbeats = world.runs.filter((run) => run.sandboxId === sandbox.id).flatMap((run) => world.runtimes.get(run.id)?.activity.heartbeat ?? []);
          const heartbeat = heartbeats.includes("running") ? "running" : heartbeats[0];
          return { ...sandbox, regionCode: "us", ...(heartbeat ? { lastHeartbeatStatus: heartbeat } : {}) };
        }),
      nextPageToken: "",
    }),
    updateSandbox: (request) => {
      const sandbox = world.sandboxes.get(request.sandboxId);
      if (!sandbox) throw new ConnectError("sandbox not found", Code.NotFound);
      return { sandbox: { ...sandbox, regionCode: "us" } };
    },
    reportSandboxPresence: () => ({}),
  });
  plane.handle(RunService, {
    listDelegatedTasks: () => ({ tasks: [], nextPageToken: "" }),
    respondToPermission: () => ({}),
  });
}

/** Problem reports: uploads to object storage, and each report and error batch written to `folder`. */
export function serveDiagnostics(plane: ControlPlane, storage: ObjectStorage, folder: string): void {
  mkdirSync(folder, { recursive: true });
  const json = (value: unknown) => JSON.stringify(value, (_key, item: unknown) => (typeof item === "bigint" ? item.toString() : item));
  plane.handle(DiagnosticsService, {
    reportClientErrors: (request) => {
      appendFileSync(join(folder, "client-errors.jsonl"), `${json(request)}\n`);
      return { accepted: request.errors.length };
    },
    createProblemReportUploads: async (request) => ({
      uploads: await Promise.all(
        request.files.map(async (file, index) => {
          const signed = await storage.presignPut(`reports/${request.reportId}/${index}`, file.mimeType);
          return { attachmentId: `att-report-${request.reportId}-${index}`, uploadUrl: signed.url, requiredHeaders: signed.headers };
        }),
      ),
    }),
    submitProblemReport: (request) => {
      writeFileSync(join(folder, `problem-report-${request.reportId}.json`), json(request));
      return { reportId: request.reportId };
    },
  });
}
