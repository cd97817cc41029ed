// A small control-plane world for the sidebar's end-to-end tests: organisations with projects,
// runs, folders and sandboxes, served through the stand-in. Each request answers for the
// organisation named in its access token.
import { Code, ConnectError, type HandlerContext } from "@connectrpc/connect";

import { IdentityService, Role } from "../../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { RunDesiredState, RunService, RunStatus, type Run } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import type { ControlPlane } from "../../testing/control-plane/index.ts";
import type { RuntimeActivity } from "../../testing/sandbox/chat-sandbox.ts";
import { pageOf } from "../../testing/control-plane/paging.ts";

export interface WorldRun {
  id: string;
  projectId: string;
  title: string;
  status: RunStatus;
  updatedAt: string;
  folderId: string;
  archivedAt: string;
  sandboxId: string;
  forkSourceRunId: string;
  createdBy: string;
  primaryThreadId: string;
  failureReason: string;
  createdAt: string;
  /** The agent the run was started with; empty unless a test names one. */
  agentDefinitionId: string;
  /** What a starting run is doing, and where its owner wants it; absent unless a world says. */
  bootDetail?: string;
  desiredState?: RunDesiredState;
}

export interface WorldSandbox {
  id: string;
  status: SandboxStatus;
  desiredState: SandboxDesiredState;
  version: bigint;
  /** Absent unless a world says. */
  projectId?: string;
  displayName?: string;
  /** The snapshot a stopped sandbox wakes from; absent unless a world says. */
  lastStopSnapshotId?: string;
}

export interface WorldFolder {
  id: string;
  projectId: string;
  name: string;
}

export interface SidebarWorld {
  readonly organizations: Array<{ id: string; workosOrgId: string; name: string }>;
  /** Projects by the organisation's identity-service id. */
  readonly projects: Map<string, Array<{ id: string; name: string }>>;
  readonly runs: WorldRun[];
  readonly folders: WorldFolder[];
  readonly sandboxes: Map<string, WorldSandbox>;
  /** How many times each sandbox was woken. */
  readonly wakes: Map<string, number>;
  nextId: number;
  /** The signed-in member's role; admin unless a test says otherwise. */
  role?: Role;
  /** The runtimes of live runs by run id: their heartbeats and what they wait on fill the run records. */
  readonly runtimes: Map<string, { readonly activity: RuntimeActivity }>;
}

export const USER_ID = "user_ada";
export const USER_EMAIL = "ada@example.com";

/** An unsigned token whose claims name the organisation; the stand-in reads, never verifies. */
export function accessTokenFor(organization: string): string {
  const encode = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${encode({ alg: "none" })}.${encode({ org_id: organization, sub: USER_ID })}.sig`;
}

function organizationOf(context: HandlerContext): string {
  const token = context.requestHeader.get("authorization")?.replace(/^Bearer /, "") ?? "";
  try {
    return (JSON.parse(Buffer.from(token.split(".")[1] ?? "", "base64url").toString()) as { org_id?: string }).org_id ?? "";
  } catch {
    return "";
  }
}

export function newWorld(): SidebarWorld {
  return {
    organizations: [],
    projects: new Map(),
    runs: [],
    folders: [],
    sandboxes: new Map(),
    wakes: new Map(),
    nextId: 1,
    runtimes: new Map(),
  };
}

export function minutesAgo(minutes: number): string {
  return new Date(Date.now() - minutes * 60_000).toISOString();
}

export function addRun(world: SidebarWorld, run: Partial<WorldRun> & { id: string; projectId: string }): WorldRun {
  const full: WorldRun = {
    title: `Session ${run.id}`,
    status: RunStatus.SUCCEEDED,
    updatedAt: minutesAgo(5),
    folderId: "",
    archivedAt: "",
    sandboxId: "",
    forkSourceRunId: "",
    createdBy: USER_ID,
    primaryThreadId: "",
    failureReason: "",
    createdAt: "",
    agentDefinitionId: "",
    ...run,
  };
  world.runs.push(full);
  return full;
}

/** A running run's last heartbeat and attention, as its runtime reports them; nothing without one. */
function liveFields(world: SidebarWorld, run: WorldRun) {
  const runtime = run.status === RunStatus.RUNNING ? world.runtimes.get(run.id) : undefined;
  if (!runtime) return {};
  const { heartbeat, waiting } = runtime.activity;
  return { lastHeartbeatStatus: heartbeat, attentionKind: waiting };
}

/** A run record as the control plane answers it. */
export function toRun(world: SidebarWorld, run: WorldRun) {
  return {
    ...liveFields(world, run),
    id: run.id,
    projectId: run.projectId,
    regionCode: "us",
    status: run.status,
    sessionTitle: run.title,
    updatedAt: run.updatedAt,
    createdAt: run.createdAt || run.updatedAt,
    primaryThreadId: run.primaryThreadId,
    failureReason: run.failureReason,
    folderId: run.folderId,
    archivedAt: run.archivedAt,
    sandboxId: run.sandboxId,
    forkSourceRunId: run.forkSourceRunId,
    createdByWorkosUserId: run.createdBy,
    agentDefinitionId: run.agentDefinitionId,
    ...(run.bootDetail !== undefined ? { bootDetail: run.bootDetail } : {}),
    ...(run.desiredState !== undefined ? { desiredState: run.desiredState } : {}),
  } satisfies Partial<Run>;
}

function projectsOf(world: SidebarWorld, context: HandlerContext) {
  return world.projects.get(organizationOf(context)) ?? [];
}

function runOf(world: SidebarWorld, runId: string, context: HandlerContext): WorldRun {
  const visible = new Set(projectsOf(world, context).map((project) => project.id));
  const run = world.runs.find((candidate) => candidate.id === runId && visible.has(candidate.projectId));
  if (!run) throw new ConnectError("run not found", Code.NotFound);
  return run;
}

function folderCount(world: SidebarWorld, folderId: string): number {
  return world.runs.filter((run) => run.folderId === folderId && run.archivedAt === "").length;
}

function toFolder(world: SidebarWorld, folder: WorldFolder) {
  return { id: folder.id, projectId: folder.projectId, name: folder.name, position: 0, runCount: folderCount(world, folder.id) };
}

/** Scripts every method the sidebar calls. */
export function serveWorld(plane: ControlPlane, world: SidebarWorld): void {
  plane.handle(IdentityService, {
    resolveSession: (_request, context) => {
      const current = world.organizations.find((organization) => organization.workosOrgId === organizationOf(context));
      const member = { orgId: current?.id ?? "", workosUserId: USER_ID, email: USER_EMAIL, role: world.role ?? Role.ADMIN, firstName: "Ada", lastName: "Lovelace" };
      return {
        ...(current ? { organization: current, member } : {}),
        availableOrgs: world.organizations.map((organization) => ({ organization, member: { ...member, orgId: organization.id } })),
        user: { workosUserId: USER_ID, email: USER_EMAIL, firstName: "Ada", lastName: "Lovelace" },
      };
    },
    listProjects: (request, context) => {
      const page = pageOf(projectsOf(world, context), request);
      return { projects: page.items.map((project) => ({ ...project, regionCode: "us" })), nextPageToken: page.nextPageToken };
    },
  });
  plane.handle(RunService, {
    listRuns: (request, context) => {
      runOfProject(world, request.projectId, context);
      const runs = world.runs.filter(
        (run) => run.projectId === request.projectId && (request.archivedOnly ? run.archivedAt !== "" : run.archivedAt === ""),
      );
      const page = pageOf(runs, request);
      return { runs: page.items.map((run) => toRun(world, run)), nextPageToken: page.nextPageToken };
    },
    getRun: (request, context) => ({ run: toRun(world, runOf(world, request.runId, context)) }),
    archiveRun: (request, context) => {
      const run = runOf(world, request.runId, context);
      run.archivedAt = new Date().toISOString();
      const sandbox = world.sandboxes.get(run.sandboxId);
      if (sandbox) {
        sandbox.status = SandboxStatus.STOPPED;
        sandbox.desiredState = SandboxDesiredState.STOPPED;
        sandbox.version += 1n;
      }
      return { run: toRun(world, run), sandboxStopped: sandbox !== undefined };
    },
    unarchiveRun: (request, context) => {
      const run = runOf(world, request.runId, context);
      run.archivedAt = "";
      return { run: toRun(world, run) };
    },
    listRunFolders: (request, context) => {
      runOfProject(world, request.projectId, context);
      const page = pageOf(world.folders.filter((folder) => folder.projectId === request.projectId), request);
      return { folders: page.items.map((folder) => toFolder(world, folder)), nextPageToken: page.nextPageToken };
    },
    createRunFolder: (request, context) => {
      runOfProject(world, request.projectId, context);
      const folder = { id: `folder_${world.nextId++}`, projectId: request.projectId, name: request.name };
      world.folders.push(folder);
      return { folder: toFolder(world, folder) };
    },
    updateRunFolder: (request) => {
      const folder = world.folders.find((candidate) => candidate.id === request.folderId);
      if (!folder) throw new ConnectError("folder not found", Code.NotFound);
      if (request.name !== undefined) folder.name = request.name;
      return { folder: toFolder(world, folder) };
    },
    deleteRunFolder: (request) => {
      const index = world.folders.findIndex((candidate) => candidate.id === request.folderId);
      if (index < 0) throw new ConnectError("folder not found", Code.NotFound);
      world.folders.splice(index, 1);
      let unfiled = 0;
      for (const run of world.runs) {
        if (run.folderId !== request.folderId) continue;
        run.folderId = "";
        unfiled += 1;
      }
      return { unfiledRunCount: unfiled };
    },
    moveRunToFolder: (request, context) => {
      const run = runOf(world, request.runId, context);
      run.folderId = request.folderId;
      return { run: toRun(world, run) };
    },
  });
  plane.handle(SandboxService, {
    getSandbox: (request) => {
      const sandbox = world.sandboxes.get(request.sandboxId);
      if (!sandbox) throw new ConnectError("sandbox not found", Code.NotFound);
      return { sandbox: { ...sandbox, regionCode: "us" } };
    },
    resumeSandbox: (request) => {
      const sandbox = world.sandboxes.get(request.sandboxId);
      if (!sandbox) throw new ConnectError("sandbox not found", Code.NotFound);
      world.wakes.set(sandbox.id, (world.wakes.get(sandbox.id) ?? 0) + 1);
      sandbox.status = SandboxStatus.RUNNING;
      sandbox.desiredState = SandboxDesiredState.RUNNING;
      sandbox.version += 1n;
      return { sandbox: { ...sandbox, regionCode: "us" } };
    },
  });
}

function runOfProject(world: SidebarWorld, projectId: string, context: HandlerContext): void {
  if (!projectsOf(world, context).some((project) => project.id === projectId)) {
    throw new ConnectError("project not found", Code.NotFound);
  }
}

/** Two organisations (and one whose switch fails), three projects, a fork, 120 archived runs. */
export function seedSidebarWorld(world: SidebarWorld): void {
  world.organizations.push(
    { id: "o1", workosOrgId: "org_a", name: "Acme" },
    { id: "o2", workosOrgId: "org_b", name: "Bravo" },
    { id: "o3", workosOrgId: "org_unreachable", name: "Closed" },
  );
  world.projects.set("org_a", [
    { id: "p1", name: "Web console" },
    { id: "p2", name: "Billing" },
  ]);
  world.projects.set("org_b", [{ id: "pb", name: "Bravo app" }]);
  addRun(world, { id: "r-fix", projectId: "p1", title: "Fix the build on Linux", updatedAt: minutesAgo(3), sandboxId: "sbx-fix" });
  addRun(world, { id: "r-docs", projectId: "p1", title: "Write the docs", updatedAt: minutesAgo(30) });
  addRun(world, { id: "r-fork", projectId: "p1", title: "Try another fix", forkSourceRunId: "r-fix", updatedAt: minutesAgo(1) });
  addRun(world, { id: "r-ask", projectId: "p1", title: "Needs an answer", status: RunStatus.FAILED, updatedAt: minutesAgo(60) });
  addRun(world, { id: "r-bill", projectId: "p2", title: "Invoice export", updatedAt: minutesAgo(10) });
  addRun(world, { id: "r-bravo", projectId: "pb", title: "Bravo onboarding", updatedAt: minutesAgo(10) });
  for (let index = 0; index < 120; index += 1) {
    addRun(world, { id: `old-${index}`, projectId: "p1", title: `Old task ${index}`, archivedAt: minutesAgo(1000 + index) });
  }
  world.sandboxes.set("sbx-fix", { id: "sbx-fix", status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: 3n });
}
