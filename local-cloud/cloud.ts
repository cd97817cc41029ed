// The local cloud: the control plane, the identity service, object storage and the sandboxes of
// the live sessions, on 127.0.0.1 with their own test certificate authorities, serving the demo
// organisation from a world folder that outlives a run when asked to.
import { cpSync, existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { join } from "node:path";

import { Code, ConnectError } from "@connectrpc/connect";

import { addRun, minutesAgo, newWorld, serveWorld, toRun, USER_ID, type SidebarWorld, type WorldRun } from "../e2e/sidebar/sidebar-world.ts";
import { startApiTunnel, type ApiTunnel } from "../e2e/support/api-tunnel.ts";
import { SANDBOX_HOST, tlsFront } from "../e2e/session/tls-front.ts";
import {
  pageOf,
  scriptAttachments,
  scriptAttachSessions,
  scriptRunActions,
  startControlPlane,
  storedThreadMessages,
  testCertificates,
  type ControlPlane,
} from "../testing/control-plane/index.ts";
import { startIdentityStandIn, type IdentityStandIn } from "../testing/identity/identity-stand-in.ts";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../testing/object-storage/object-storage.ts";
import type { FinishedTurn } from "../testing/sandbox/chat-sandbox.ts";
import { RunService, RunStatus } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { ThreadService } from "../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { WorkspaceSnapshotService, type WorkspaceSnapshot } from "../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { repositoryOf, serveCatalogue, serveDiagnostics } from "./catalogue-services.ts";
import { changesOf, DEMO_ORGANIZATION, DEMO_PROJECTS, DEMO_RUNS, type DemoProject } from "./demo-seed.ts";
import { serveInbox } from "./inbox.ts";
import { startLiveRun, type LiveRun } from "./live-run.ts";
import { makeWorkspace, openWorkspace } from "./workspace.ts";
import { loadWorld, savedWorldExists, saveWorld, type LocalWorld } from "./world-store.ts";

export interface LocalCloudOptions {
  /** The world folder: the saved world, the workspaces, the diagnostics the page sent. */
  readonly folder: string;
  /** Carries on from the world the last run left there, if there is one. */
  readonly keep: boolean;
  /** The pause after each word the agent streams. */
  readonly wordPauseMs: number;
  /** Set in the sandbox shells' environment. */
  readonly shellEnv: Record<string, string>;
  /** How long a new session takes in each boot step. */
  readonly bootStepMs?: number;
  readonly log: (line: string) => void;
}

export interface LocalCloud {
  readonly world: SidebarWorld;
  /** The control plane's own address, which the console reaches through the API hosts. */
  readonly controlPlane: { readonly origin: string; readonly caCertificate: string };
  readonly identity: IdentityStandIn;
  /** What the console's process needs in its environment to reach this cloud and trust it. */
  readonly consoleEnv: Readonly<Record<string, string>>;
  /** Every loopback port it listens on now. */
  ports(): number[];
  close(): Promise<void>;
}

const IDENTITY_HOSTS = ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com", "auth-dev.mirtolex.com"];
const DEPLOYMENT_CLIENT_ID = "client_01MIRTOLEXCONSOLE";
const FINISHED: ReadonlySet<RunStatus> = new Set([RunStatus.SUCCEEDED, RunStatus.FAILED, RunStatus.CANCELLED]);
const SAVE_EVERY_MS = 2_000;
const MONTH_SECONDS = 30 * 24 * 3600;

const threadOf = (runId: string) => `th_${runId}`;
const sandboxOf = (runId: string) => `sbx-${runId}`;

function projectOf(projectId: string): DemoProject {
  const project = DEMO_PROJECTS.find((candidate) => candidate.id === projectId);
  if (!project) throw new ConnectError("project not found", Code.NotFound);
  return project;
}

/** The demo organisation as a new world: its projects, sessions, sandboxes and stored turns. */
function seededWorld(): LocalWorld {
  const world = newWorld();
  const storedTurns = new Map<string, FinishedTurn[]>();
  world.organizations.push({ ...DEMO_ORGANIZATION });
  world.projects.set(DEMO_ORGANIZATION.workosOrgId, DEMO_PROJECTS.map((project) => ({ id: project.id, name: project.name })));
  for (const demo of DEMO_RUNS) {
    const starting = demo.status === RunStatus.QUEUED || demo.status === RunStatus.PROVISIONING;
    const run = addRun(world, {
      id: demo.id,
      projectId: demo.projectId,
      title: demo.title,
      status: demo.status,
      updatedAt: minutesAgo(demo.minutesAgo),
      createdAt: minutesAgo(demo.minutesAgo + 5),
      primaryThreadId: threadOf(demo.id),
      agentDefinitionId: projectOf(demo.projectId).agentId,
      failureReason: demo.failureReason ?? "",
      archivedAt: demo.archived ? minutesAgo(demo.minutesAgo - 1) : "",
      forkSourceRunId: demo.forkOf ?? "",
      sandboxId: starting ? "" : sandboxOf(demo.id),
      ...(demo.bootDetail !== undefined ? { bootDetail: demo.bootDetail } : {}),
    });
    if (run.sandboxId !== "") {
      const live = demo.status === RunStatus.RUNNING;
      world.sandboxes.set(run.sandboxId, {
        id: run.sandboxId,
        projectId: run.projectId,
        displayName: run.title,
        status: live ? SandboxStatus.RUNNING : SandboxStatus.STOPPED,
        desiredState: live ? SandboxDesiredState.RUNNING : SandboxDesiredState.STOPPED,
        version: 1n,
        lastStopSnapshotId: live ? "" : `snap-${run.id}`,
      });
    }
    if (demo.turns) storedTurns.set(demo.id, [...demo.turns]);
  }
  world.nextId = 1;
  return { world, storedTurns };
}

/** A new session's title: the first line of what it was asked, cut short. */
function titleOf(text: string): string {
  const line = text.trim().split("\n")[0]?.trim() ?? "";
  if (line === "") return "New session";
  return line.length > 60 ? `${line.slice(0, 59)}…` : line;
}

/** The turns up to the message a fork starts from ("msg_<turn>_user" or "msg_<turn>_agent"), or all of them. */
function turnsUpTo(turns: readonly FinishedTurn[], messageId: string): FinishedTurn[] {
  const match = /^msg_(\d+)_(user|agent)$/.exec(messageId);
  if (!match) return [...turns];
  const index = Number(match[1]);
  return turns.slice(0, match[2] === "agent" ? index + 1 : index);
}

export async function startLocalCloud(options: LocalCloudOptions): Promise<LocalCloud> {
  const { folder, log } = options;
  const bootStepMs = options.bootStepMs ?? 1_500;
  const kept = options.keep && savedWorldExists(folder);
  if (!kept) rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const local = kept ? loadWorld(folder) : seededWorld();
  const { world, storedTurns } = local;
  const workspaceFolder = (runId: string) => join(folder, "workspaces", runId);

  const [plane, identity, storage, certificates] = await Promise.all([
    startControlPlane({ recordCalls: false }),
    startIdentityStandIn({
      clients: { [DEPLOYMENT_CLIENT_ID]: {} },
      organizationId: DEMO_ORGANIZATION.workosOrgId,
      userId: USER_ID,
      serverNames: IDENTITY_HOSTS,
      // The session outlives a restart with --keep, whose identity service knows no refresh token of it.
      tokenLifetimeSeconds: MONTH_SECONDS,
    }),
    startObjectStorage(),
    testCertificates(),
  ]);

  // Live runs: their runtimes, the snapshots of finished ones, the boots under way.
  const lives = new Map<string, LiveRun>();
  const starting = new Map<string, Promise<LiveRun | undefined>>();
  const snapshots = new Map<string, Promise<WorkspaceSnapshot>>();
  const boots = new Set<ReturnType<typeof setTimeout>>();
  let closing = false;

  const turnsOf = (runId: string): FinishedTurn[] => [...(storedTurns.get(runId) ?? []), ...(lives.get(runId)?.chat.finishedTurns ?? [])];
  const runById = (runId: string): WorldRun => {
    const run = world.runs.find((candidate) => candidate.id === runId);
    if (!run) throw new ConnectError("run not found", Code.NotFound);
    return run;
  };
  const touch = (run: WorldRun) => (run.updatedAt = new Date().toISOString());

  const workspaceOf = async (run: WorldRun) => {
    const path = workspaceFolder(run.id);
    return existsSync(join(path, ".git")) ? openWorkspace(path) : makeWorkspace(path, projectOf(run.projectId).files, changesOf(run.id));
  };

  /** Starts the run's sandbox runtime (once), in its workspace. */
  const startRuntime = (run: WorldRun, settings: { model?: string; effort?: string } = {}): Promise<LiveRun | undefined> => {
    const known = starting.get(run.id);
    if (known) return known;
    const started = (async () => {
      const live = await startLiveRun({
        runId: run.id,
        threadId: run.primaryThreadId,
        workspace: await workspaceOf(run),
        publicHost: SANDBOX_HOST,
        wordPauseMs: options.wordPauseMs,
        shellEnv: options.shellEnv,
        ...settings,
      });
      if (closing) {
        await live.close();
        return undefined;
      }
      lives.set(run.id, live);
      world.runtimes.set(run.id, live);
      live.chat.onActivity(() => touch(run));
      const sandbox = world.sandboxes.get(run.sandboxId);
      if (sandbox) Object.assign(sandbox, { status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: sandbox.version + 1n });
      log(`session ${run.id} is live: chat on 127.0.0.1:${live.ports.chat}, terminal on 127.0.0.1:${live.ports.terminal}`);
      return live;
    })();
    starting.set(run.id, started);
    started.catch((failure: unknown) => {
      starting.delete(run.id);
      log(`session ${run.id} could not start: ${String(failure)}`);
    });
    return started;
  };

  /** Stops the run's runtime, keeping what it finished as the stored thread. */
  const stopRuntime = async (run: WorldRun) => {
    const live = await starting.get(run.id)?.catch(() => undefined);
    starting.delete(run.id);
    if (!live) return;
    storedTurns.set(run.id, turnsOf(run.id));
    lives.delete(run.id);
    world.runtimes.delete(run.id);
    snapshots.delete(run.id);
    await live.close();
  };

  /** Stops the run's sandbox, unless another live session shares it. */
  const stopSandbox = (run: WorldRun) => {
    const sandbox = world.sandboxes.get(run.sandboxId);
    const shared = world.runs.some((other) => other !== run && other.sandboxId === run.sandboxId && lives.has(other.id));
    if (sandbox && !shared) Object.assign(sandbox, { status: SandboxStatus.STOPPED, desiredState: SandboxDesiredState.STOPPED, version: sandbox.version + 1n, lastStopSnapshotId: `snap-${run.id}` });
  };

  const later = (ms: number, step: () => Promise<void> | void) => {
    const timer = setTimeout(() => {
      boots.delete(timer);
      if (closing) return;
      Promise.resolve(step()).catch((failure: unknown) => log(`a session step failed: ${String(failure)}`));
    }, ms);
    boots.add(timer);
  };

  /** A new session's start: queued, then its sandbox boots, then its agent takes the first prompt. */
  const boot = (run: WorldRun, initialPrompt: string, settings: { model?: string; effort?: string }) => {
    const project = projectOf(run.projectId);
    // A session stopped while it starts stays stopped.
    const stage = (status: RunStatus, bootDetail: string) => {
      if (run.status === RunStatus.QUEUED || run.status === RunStatus.PROVISIONING) Object.assign(run, { status, bootDetail, updatedAt: new Date().toISOString() });
    };
    later(bootStepMs, () => stage(RunStatus.PROVISIONING, `cloning repository ${project.repository}`));
    later(2 * bootStepMs, () => stage(RunStatus.PROVISIONING, "starting the agent"));
    later(3 * bootStepMs, async () => {
      if (run.status !== RunStatus.PROVISIONING) return;
      const live = await startRuntime(run, settings);
      if (!live) return;
      Object.assign(run, { status: RunStatus.RUNNING, bootDetail: "", updatedAt: new Date().toISOString() });
      if (initialPrompt !== "") live.chat.submitAction({ actionId: `act_start_${run.id}`, text: initialPrompt, kind: "prompt", authorUserId: USER_ID });
    });
  };

  serveWorld(plane, world);
  serveInbox(plane, world);
  serveCatalogue(plane, world);
  serveDiagnostics(plane, storage, join(folder, "diagnostics"));
  scriptAttachments(storage).install(plane);
  scriptAttachSessions(plane, { routeFor: (runId) => lives.get(runId)?.route });
  scriptRunActions(plane, { runtime: (runId) => lives.get(runId)?.chat, authorUserId: USER_ID });

  plane.handle(ThreadService, {
    getThreadMessages: (request) => {
      const run = world.runs.find((candidate) => candidate.primaryThreadId === request.threadId);
      const messages = run ? storedThreadMessages({ turns: { finishedTurns: turnsOf(run.id) }, runId: run.id, threadId: request.threadId }) : [];
      const page = pageOf(messages, request);
      return { messages: page.items, nextPageToken: page.nextPageToken };
    },
  });

  plane.handle(WorkspaceSnapshotService, {
    listWorkspaceSnapshots: async (request) => {
      const run = runById(request.runId);
      if (!FINISHED.has(run.status) || !existsSync(join(workspaceFolder(run.id), ".git"))) return { snapshots: [], nextPageToken: "" };
      let snapshot = snapshots.get(run.id);
      if (!snapshot) {
        const project = projectOf(run.projectId);
        snapshot = openWorkspace(workspaceFolder(run.id)).snapshot(run.id, { id: repositoryOf(project).id, fullName: project.repository });
        snapshots.set(run.id, snapshot);
      }
      return { snapshots: [await snapshot], nextPageToken: "" };
    },
  });

  const createdByRequest = new Map<string, string>();
  const finish = async (run: WorldRun, status: RunStatus) => {
    await stopRuntime(run);
    stopSandbox(run);
    Object.assign(run, { status, bootDetail: "" });
    touch(run);
  };
  /** Wakes an asleep session: its sandbox and runtime start again. */
  const wake = async (run: WorldRun) => {
    Object.assign(run, { status: RunStatus.RUNNING, failureReason: "" });
    touch(run);
    await startRuntime(run);
  };
  plane.handle(RunService, {
    createRun: async (request) => {
      const repeat = request.clientRequestId === "" ? undefined : createdByRequest.get(request.clientRequestId);
      if (repeat) return { run: toRun(world, runById(repeat)) };
      const project = projectOf(request.projectId);
      const source = request.forkFrom?.runId ? runById(request.forkFrom.runId) : undefined;
      const id = `r-new-${world.nextId++}`;
      const prompt = request.initialPrompt || request.objective;
      const run = addRun(world, {
        id,
        projectId: project.id,
        title: source ? `${source.title} (fork)` : titleOf(prompt),
        status: RunStatus.QUEUED,
        bootDetail: "waiting for a free node",
        updatedAt: new Date().toISOString(),
        createdAt: new Date().toISOString(),
        primaryThreadId: threadOf(id),
        agentDefinitionId: request.agentDefinitionId || source?.agentDefinitionId || project.agentId,
        forkSourceRunId: source?.id ?? "",
        // The launch may pick a running sandbox of the project to start in; else the session gets its own.
        sandboxId: world.sandboxes.get(request.sandboxId)?.projectId === project.id ? request.sandboxId : sandboxOf(id),
      });
      if (!world.sandboxes.has(run.sandboxId)) {
        world.sandboxes.set(run.sandboxId, { id: run.sandboxId, projectId: project.id, displayName: run.title, status: SandboxStatus.STARTING, desiredState: SandboxDesiredState.RUNNING, version: 1n });
      }
      if (request.clientRequestId !== "") createdByRequest.set(request.clientRequestId, id);
      if (source) {
        // A fork carries on from the source's workspace and its conversation up to the chosen message.
        const sourceFolder = workspaceFolder(source.id);
        if (existsSync(sourceFolder)) cpSync(sourceFolder, workspaceFolder(id), { recursive: true });
        storedTurns.set(id, turnsUpTo(turnsOf(source.id), request.forkFrom?.messageId ?? ""));
      }
      boot(run, source ? "" : prompt, { model: request.model, effort: request.effort });
      log(`session ${id} created in ${project.name}${source ? `, forked from ${source.id}` : ""}`);
      return { run: toRun(world, run) };
    },
    cancelRun: async (request) => {
      const run = runById(request.runId);
      await finish(run, RunStatus.CANCELLED);
      return { run: toRun(world, run) };
    },
    resumeRun: async (request) => {
      const run = runById(request.runId);
      if (run.status === RunStatus.PAUSED) await wake(run);
      return { run: toRun(world, run) };
    },
    archiveRun: async (request) => {
      const run = runById(request.runId);
      if (run.status === RunStatus.RUNNING) {
        await stopRuntime(run);
        Object.assign(run, { status: RunStatus.PAUSED, failureReason: "sandbox_stopped" });
      }
      const sandboxStopped = world.sandboxes.has(run.sandboxId);
      stopSandbox(run);
      run.archivedAt = new Date().toISOString();
      return { run: toRun(world, run), sandboxStopped };
    },
  });
  plane.handle(SandboxService, {
    resumeSandbox: async (request) => {
      const sandbox = world.sandboxes.get(request.sandboxId);
      if (!sandbox) throw new ConnectError("sandbox not found", Code.NotFound);
      world.wakes.set(sandbox.id, (world.wakes.get(sandbox.id) ?? 0) + 1);
      Object.assign(sandbox, { status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: sandbox.version + 1n });
      await Promise.all(world.runs.filter((run) => run.sandboxId === sandbox.id && run.status === RunStatus.PAUSED).map(wake));
      return { sandbox: { ...sandbox, regionCode: "us" } };
    },
  });

  // The sandboxes' public host: the chat and terminal channels of the run the request names.
  const front = await tlsFront((path) => {
    const url = new URL(path, "https://sandbox.invalid");
    const live = lives.get(url.searchParams.get("run_id") ?? "");
    if (!live) return undefined;
    return url.pathname.startsWith("/terminal") ? live.ports.terminal : live.ports.chat;
  });
  const frontPort = (front.address() as AddressInfo).port;
  const planePort = Number(new URL(plane.origin).port);
  const tunnel: ApiTunnel = await startApiTunnel(planePort, (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined));
  const certificateFile = join(folder, "control-plane.pem");
  writeFileSync(certificateFile, certificates.serverCertificate);

  // Live sessions start again; on a new world, the ones already on a turn are given it.
  await Promise.all(
    world.runs
      .filter((run) => run.status === RunStatus.RUNNING && run.archivedAt === "" && run.sandboxId !== "")
      .map(async (run) => {
        const live = await startRuntime(run);
        const firstPrompt = kept ? undefined : DEMO_RUNS.find((demo) => demo.id === run.id)?.live?.firstPrompt;
        if (live && firstPrompt) live.chat.submitAction({ actionId: `act_start_${run.id}`, text: firstPrompt, kind: "prompt", authorUserId: USER_ID });
      }),
  );
  // Workspaces of the finished sessions, whose changes the review shows.
  await Promise.all(world.runs.filter((run) => run.sandboxId !== "").map((run) => workspaceOf(run)));
  // A session left starting by the last run starts from the top.
  for (const run of world.runs) {
    if (kept && run.id.startsWith("r-new-") && (run.status === RunStatus.QUEUED || run.status === RunStatus.PROVISIONING)) {
      Object.assign(run, { status: RunStatus.QUEUED, bootDetail: "waiting for a free node" });
      boot(run, "", {});
    }
  }

  let saved = "";
  const save = () => {
    const now = JSON.stringify([world.runs, [...world.sandboxes.values()].map((sandbox) => sandbox.version.toString()), world.runs.map((run) => turnsOf(run.id).length)]);
    if (now === saved) return;
    saveWorld(folder, local, turnsOf);
    saved = now;
  };
  save();
  const saving = setInterval(() => {
    try {
      save();
    } catch (failure) {
      log(`the world could not be saved: ${String(failure)}`);
    }
  }, SAVE_EVERY_MS);

  log(kept ? `carrying on from ${join(folder, "world.json")}` : `a new demo world in ${folder}`);

  return {
    world,
    controlPlane: { origin: plane.origin, caCertificate: plane.caCertificate },
    identity,
    consoleEnv: {
      MZX_TEST_API_PROXY: `http://127.0.0.1:${tunnel.port}`,
      MZX_TEST_API_CERTIFICATE: certificateFile,
      MZX_TEST_IDENTITY_PORT: String(identity.port),
      MZX_TEST_IDENTITY_CA: identity.ca.caFile,
      MZX_TEST_STORAGE_PORT: String(storage.port),
      MZX_TEST_STORAGE_CA: storage.ca.caFile,
      MZX_TEST_STORAGE_HOSTS: BUCKET_HOST,
    },
    ports: () => [planePort, identity.port, storage.port, tunnel.port, frontPort, ...[...lives.values()].flatMap((live) => [live.ports.chat, live.ports.terminal])],
    async close() {
      closing = true;
      clearInterval(saving);
      for (const timer of boots) clearTimeout(timer);
      await Promise.allSettled([...starting.values()]);
      // What the runtimes finished is kept before they go.
      saveWorld(folder, local, turnsOf);
      await Promise.allSettled([...lives.values()].map((live) => live.close()));
      tunnel.close();
      front.close();
      await Promise.allSettled([plane.close(), identity.close(), storage.close()]);
    },
  };
}
