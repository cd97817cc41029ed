import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";

import { forkAvailability, useForkAvailability } from "./fork-availability.ts";
import type { IdentitySummary, SandboxDetail } from "../models/page-records.ts";

const claudeAgent = { id: "agent_1", harness: "claude-code" as const };
const sandbox = (fields: Partial<SandboxDetail>) =>
  ({ status: "running", desiredState: "running", lastStopSnapshotId: "", ...fields }) as SandboxDetail;
const run = { agentDefinitionId: "agent_1", sandboxId: "sbx_1" };

describe("forkAvailability", () => {
  it.each([
    { name: "a member with a Claude Code agent", agents: [claudeAgent], role: "member", canFork: true },
    { name: "a viewer", agents: [claudeAgent], role: "viewer", canFork: false },
    { name: "another harness", agents: [{ id: "agent_1", harness: "codex" as const }], role: "owner", canFork: false },
    {
      name: "an agent that is not listed",
      agents: [{ id: "agent_2", harness: "claude-code" as const }],
      role: "owner",
      canFork: false,
    },
    { name: "agents not loaded yet", agents: undefined, role: "owner", canFork: false },
  ])("canFork for $name: $canFork", ({ agents, role, canFork }) => {
    const identity = { role } as IdentitySummary;
    expect(forkAvailability({ run, agents, identity, sandbox: sandbox({}) }).canFork).toBe(canFork);
  });

  it.each([
    {
      name: "a run without sandbox",
      run: { ...run, sandboxId: "" },
      sandbox: undefined,
      reason: "The sandbox this session ran in no longer exists",
      starts: false,
    },
    { name: "a sandbox not loaded yet", run, sandbox: undefined, reason: null, starts: false },
    {
      name: "a sandbox that is gone",
      run,
      sandbox: null,
      reason: "The sandbox this session ran in no longer exists",
      starts: false,
    },
    {
      name: "a failed sandbox",
      run,
      sandbox: sandbox({ status: "failed" }),
      reason: "The sandbox this session ran in failed, and its workspace with it",
      starts: false,
    },
    {
      name: "a stopped sandbox without snapshot",
      run,
      sandbox: sandbox({ status: "stopped", desiredState: "stopped" }),
      reason: "The sandbox stopped without keeping this session's workspace",
      starts: true,
    },
    {
      name: "an asleep sandbox with its snapshot",
      run,
      sandbox: sandbox({ status: "stopped", desiredState: "stopped", lastStopSnapshotId: "snap" }),
      reason: null,
      starts: true,
    },
    { name: "an awake sandbox", run, sandbox: sandbox({}), reason: null, starts: false },
  ])("$name", ({ run: forRun, sandbox: found, reason, starts }) => {
    const state = forkAvailability({
      run: forRun,
      agents: [claudeAgent],
      identity: { role: "owner" } as IdentitySummary,
      sandbox: found,
    });
    expect([state.forkUnavailableReason, state.forkStartsSandbox]).toEqual([reason, starts]);
  });
});

describe("useForkAvailability", () => {
  it("reads the agents, the identity and the sandbox through their queries", async () => {
    const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const asked: string[] = [];
    const api = {
      listAgents: async (projectId: string) => (asked.push(`agents ${projectId}`), [claudeAgent as never]),
    };
    const operations = {
      loadIdentity: async () => (asked.push("identity"), { role: "member" } as IdentitySummary),
      loadSandbox: async (id: string) => (
        asked.push(`sandbox ${id}`),
        sandbox({ status: "stopped", desiredState: "stopped", lastStopSnapshotId: "s" })
      ),
    };
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={queryClient}>{children}</QueryClientProvider>
    );
    const { result } = renderHook(
      () => useForkAvailability({ api, operations, project: { id: "proj_1", regionCode: "us" }, run }),
      { wrapper },
    );
    await waitFor(() =>
      expect(result.current).toEqual({ canFork: true, forkUnavailableReason: null, forkStartsSandbox: true }),
    );
    expect(asked.sort()).toEqual(["agents proj_1", "identity", "sandbox sbx_1"]);
    expect(
      queryClient
        .getQueryCache()
        .getAll()
        .map((query) => JSON.stringify(query.queryKey))
        .sort(),
    ).toEqual(['["agents","proj_1"]', '["me"]', '["sandbox","sbx_1"]']);
    expect(queryClient.getQueryCache().find({ queryKey: ["agents", "proj_1"] })?.options).toMatchObject({
      staleTime: 300_000,
    });
    queryClient.clear();
  });
});
