// The console's module-level calls: always the primary origin, also for runs and sandboxes.
import { toDelegatedTask, toIdentitySummary, toModelCatalog, toRunDetail, toSandboxDetail, versionNumber } from "../models/api-model-mapper.ts";
import { SandboxStatus } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import type { Sandbox } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import type { DelegatedTaskRecord, IdentitySummary, ModelCatalog, RunDetail, SandboxDetail } from "../models/page-records.ts";
import type { PrimaryApiClients } from "../transport/primary-api-clients.ts";

export interface ForkRunFromArgs {
  readonly projectId: string;
  readonly sourceRunId: string;
  readonly messageId?: string;
  readonly agentDefinitionId?: string;
  readonly sourceType?: string;
  readonly model?: string;
  readonly providerConnectionId?: string;
}

export interface CancelDelegatedRunArgs {
  readonly runId: string;
  readonly reason: string;
  readonly expectedVersion?: string;
}

export interface PrimaryOperations {
  loadIdentity(): Promise<IdentitySummary>;
  loadActiveSandboxes(projectId: string, include?: string): Promise<SandboxDetail[]>;
  loadSandbox(sandboxId: string): Promise<SandboxDetail | null>;
  wakeSandbox(sandboxId: string, reason: string, expectedVersion: string): Promise<SandboxDetail | null>;
  loadRunDetail(runId: string): Promise<RunDetail | null>;
  forkRunFrom(args: ForkRunFromArgs): Promise<RunDetail | null>;
  cancelDelegatedRun(args: CancelDelegatedRunArgs): Promise<RunDetail | null>;
  /** Every task the run delegated, all pages. */
  listDelegatedTasks(runId: string): Promise<DelegatedTaskRecord[]>;
  loadModelCatalog(): Promise<ModelCatalog>;
}

const ACTIVE_SANDBOX_STATUSES = [
  SandboxStatus.QUEUED,
  SandboxStatus.SCHEDULED,
  SandboxStatus.STARTING,
  SandboxStatus.RUNNING,
];
const SANDBOX_PAGE_SIZE = 100;
const DELEGATED_TASK_PAGE_SIZE = 200;

/** Reads every page; a token seen before would loop for ever, so it ends with an error. */
async function allPages<T>(what: string, read: (pageToken: string) => Promise<{ items: T[]; nextPageToken: string }>): Promise<T[]> {
  const items: T[] = [];
  const seen = new Set<string>();
  let pageToken = "";
  for (;;) {
    const page = await read(pageToken);
    items.push(...page.items);
    const next = page.nextPageToken.trim();
    if (next === "") return items;
    if (seen.has(next)) throw new Error(`${what} pagination returned a repeated page token`);
    seen.add(next);
    pageToken = next;
  }
}

function trimmedIfSet<K extends string>(key: K, value: string | undefined): { [P in K]?: string } {
  const text = value?.trim() ?? "";
  return (text === "" ? {} : { [key]: text }) as { [P in K]?: string };
}

export function createPrimaryOperations(clients: PrimaryApiClients): PrimaryOperations {
  function listActive(projectId: string): Promise<Sandbox[]> {
    return allPages("Sandbox", async (pageToken) => {
      const response = await clients.sandboxes.listSandboxes({
        projectId,
        statusFilter: ACTIVE_SANDBOX_STATUSES,
        pageSize: SANDBOX_PAGE_SIZE,
        pageToken,
      });
      return { items: response.sandboxes, nextPageToken: response.nextPageToken };
    });
  }

  return {
    async loadIdentity() {
      return toIdentitySummary(await clients.identity.resolveSession({}));
    },

    async loadActiveSandboxes(projectId, include) {
      const project = projectId.trim();
      if (project === "") throw new Error("projectId is required to list sandboxes");
      const sandboxes = await listActive(project);
      const wanted = include?.trim() ?? "";
      if (wanted !== "" && !sandboxes.some((sandbox) => sandbox.id === wanted)) {
        // The sandbox the caller is looking at may have gone to sleep; it still belongs in the list.
        const extra = await clients.sandboxes.getSandbox({ sandboxId: wanted }).catch(() => null);
        if (extra?.sandbox && extra.sandbox.projectId === project) sandboxes.push(extra.sandbox);
      }
      return sandboxes.map(toSandboxDetail);
    },

    async loadSandbox(sandboxId) {
      const { sandbox } = await clients.sandboxes.getSandbox({ sandboxId: sandboxId.trim() });
      return sandbox ? toSandboxDetail(sandbox) : null;
    },

    async wakeSandbox(sandboxId, reason, expectedVersion) {
      const { sandbox } = await clients.sandboxes.resumeSandbox({
        sandboxId: sandboxId.trim(),
        reason: reason.trim(),
        expectedVersion: versionNumber(expectedVersion),
      });
      return sandbox ? toSandboxDetail(sandbox) : null;
    },

    async loadRunDetail(runId) {
      const response = await clients.runs.getRun({ runId });
      return response.run ? toRunDetail(response.run, response) : null;
    },

    async forkRunFrom(args) {
      const agentGiven = (args.agentDefinitionId?.trim() ?? "") !== "";
      const { run } = await clients.runs.createRun({
        projectId: args.projectId,
        ...trimmedIfSet("sourceType", args.sourceType),
        ...trimmedIfSet("agentDefinitionId", args.agentDefinitionId),
        ...(agentGiven ? trimmedIfSet("model", args.model) : {}),
        ...(agentGiven ? trimmedIfSet("providerConnectionId", args.providerConnectionId) : {}),
        forkFrom: { runId: args.sourceRunId, messageId: args.messageId ?? "" },
      });
      return run ? toRunDetail(run) : null;
    },

    async cancelDelegatedRun(args) {
      const { run } = await clients.runs.cancelRun({
        runId: args.runId,
        reason: args.reason,
        expectedVersion: versionNumber(args.expectedVersion),
      });
      return run ? toRunDetail(run) : null;
    },

    async listDelegatedTasks(runId) {
      const tasks = await allPages("Delegated task", async (pageToken) => {
        const response = await clients.runs.listDelegatedTasks({ runId, pageSize: DELEGATED_TASK_PAGE_SIZE, pageToken });
        return { items: response.tasks, nextPageToken: response.nextPageToken };
      });
      return tasks.map(toDelegatedTask);
    },

    async loadModelCatalog() {
      const { harnesses } = await clients.agents.getModelCatalog({});
      return toModelCatalog(harnesses);
    },
  };
}
