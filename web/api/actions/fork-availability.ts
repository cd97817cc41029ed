import { useQuery } from "@tanstack/react-query";

import type { DashboardApiClient, ProjectRef } from "../facade/dashboard-api-client.ts";
import type { AgentModel, IdentitySummary, RunModel, SandboxDetail } from "../models/page-records.ts";
import type { PrimaryOperations } from "../facade/primary-operations.ts";
import { QueryKeys } from "../facade/query-keys.ts";
import { RolePermissions } from "../models/role-permissions.ts";
import { isAsleep, sandboxLossReason } from "./sandbox-loss.ts";

export const AGENTS_FRESH_MS = 300_000;

export interface ForkAvailabilityState {
  readonly canFork: boolean;
  readonly forkUnavailableReason: string | null;
  readonly forkStartsSandbox: boolean;
}

export interface ForkFacts {
  readonly run: Pick<RunModel, "agentDefinitionId" | "sandboxId">;
  readonly agents: readonly Pick<AgentModel, "id" | "harness">[] | undefined;
  readonly identity: Pick<IdentitySummary, "role"> | undefined;
  /** Undefined until the sandbox query has succeeded; null when there is no such sandbox. */
  readonly sandbox: SandboxDetail | null | undefined;
}

/** Whether a session can be forked, and why not when its workspace is gone. */
export function forkAvailability({ run, agents, identity, sandbox }: ForkFacts): ForkAvailabilityState {
  const agent = agents?.find((candidate) => candidate.id === run.agentDefinitionId);
  const hasSandbox = run.sandboxId.trim() !== "";
  const known = !hasSandbox || sandbox !== undefined;
  return {
    canFork:
      agent?.harness === "claude-code" && identity !== undefined && RolePermissions.holds(identity.role, "run:create"),
    forkUnavailableReason: known ? sandboxLossReason(hasSandbox ? (sandbox ?? null) : null) : null,
    forkStartsSandbox: !!sandbox && isAsleep(sandbox),
  };
}

export interface ForkAvailabilityOptions {
  readonly api: Pick<DashboardApiClient, "listAgents">;
  readonly operations: Pick<PrimaryOperations, "loadIdentity" | "loadSandbox">;
  readonly project: ProjectRef;
  readonly run: Pick<RunModel, "agentDefinitionId" | "sandboxId">;
}

export function useForkAvailability({ api, operations, project, run }: ForkAvailabilityOptions): ForkAvailabilityState {
  const sandboxId = run.sandboxId.trim();
  const agents = useQuery({
    queryKey: QueryKeys.agents(project.id),
    queryFn: () => api.listAgents(project.id),
    staleTime: AGENTS_FRESH_MS,
  });
  const identity = useQuery({ queryKey: QueryKeys.me(), queryFn: () => operations.loadIdentity() });
  const sandbox = useQuery({
    queryKey: QueryKeys.sandbox(sandboxId),
    queryFn: () => operations.loadSandbox(sandboxId),
    enabled: sandboxId !== "",
  });
  return forkAvailability({
    run,
    agents: agents.data,
    identity: identity.data,
    sandbox: sandbox.isSuccess ? sandbox.data : undefined,
  });
}
