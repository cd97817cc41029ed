// Small records for the launch page's tests.
import type { AgentModel, CatalogModel, SandboxDetail } from "../../../api/models/page-records.ts";
import type { PlanSummary } from "../plan-summary.ts";

export function makeAgent(fields: Partial<AgentModel> & { id: string }): AgentModel {
  return {
    projectId: "p1",
    name: fields.id,
    harness: "claude-code",
    repoUrl: "",
    harnessProfileRelease: "",
    model: "",
    systemPrompt: "",
    permissionMode: "default",
    providerConnectionId: "",
    settings: {},
    status: "active",
    version: "1",
    createdBy: "",
    createdAt: "",
    updatedAt: "",
    archivedAt: "",
    active: true,
    ...fields,
  };
}

export function makeSandbox(fields: Partial<SandboxDetail> & { id: string }): SandboxDetail {
  return {
    projectId: "p1",
    regionCode: "us",
    displayName: "",
    status: "running",
    desiredState: "running",
    autoCreated: false,
    resourceSize: "medium",
    storageGb: 120,
    snapshotId: "",
    harnessImage: "",
    maxWallclockSeconds: "0",
    snapshotOnStop: true,
    lastStopSnapshotId: "",
    idleTtlSeconds: "0",
    runtimeId: "",
    activeRunCount: 0,
    createdAt: "",
    startedAt: "2026-01-01T10:00:00Z",
    completedAt: "",
    updatedAt: "",
    failureReason: "",
    lastHeartbeatStatus: "ready",
    harnessOutdated: false,
    standbySpare: false,
    version: "1",
    ...fields,
  };
}

export function makeModel(fields: Partial<CatalogModel> & { id: string }): CatalogModel {
  return {
    label: fields.id,
    badge: "",
    isDefault: false,
    efforts: [],
    defaultEffort: "",
    contextWindowLabel: "",
    supportsPlanMode: false,
    ...fields,
  };
}

export function makePlan(fields: Partial<PlanSummary> = {}): PlanSummary {
  const unavailable = { kind: "unavailable", unit: "count" } as const;
  return {
    projectId: "p1",
    slug: "team",
    displayName: "Team",
    allowedPresets: [],
    defaultPreset: "",
    activeSandboxesPerProject: unavailable,
    concurrentRunsPerProject: unavailable,
    runDuration: unavailable,
    sandboxLifetime: unavailable,
    sandboxStorage: unavailable,
    projectUsage: { projectId: "p1", activeSandboxCount: 0, concurrentRunCount: 0 },
    customSandboxSpec: null,
    scheduledChange: null,
    ...fields,
  };
}

export function runningPlan(limit: number, running: number): PlanSummary {
  return makePlan({
    concurrentRunsPerProject: { kind: "finite", value: limit, unit: "count" },
    projectUsage: { projectId: "p1", activeSandboxCount: 0, concurrentRunCount: running },
  });
}
