// Small records for the sidebar's tests.
import type { ProjectModel, RunModel } from "../../api/models/page-records.ts";
import { toSessionRow, type SessionRow } from "./session-row.ts";

export function makeRun(fields: Partial<RunModel> & { id: string }): RunModel {
  return {
    projectId: "p1",
    agentDefinitionId: "agent_1",
    environmentId: "",
    regionCode: "us",
    status: "succeeded",
    desiredState: "unspecified",
    currentRole: "",
    runtimeId: "",
    primaryThreadId: `thread_${fields.id}`,
    version: "1",
    objective: "",
    sessionTitle: `Session ${fields.id}`,
    initialPrompt: "",
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "",
    startedAt: "",
    completedAt: "",
    failureReason: "",
    folderId: "",
    visibility: "project",
    createdByUserId: "user_me",
    sandboxId: "",
    forkSourceRunId: "",
    sourceType: "",
    attentionKind: "",
    lastHeartbeatStatus: "",
    archivedAt: "",
    ...fields,
  };
}

export function makeRow(fields: Partial<RunModel> & { id: string }, projectId = "p1"): SessionRow {
  return toSessionRow(makeRun(fields), projectId);
}

export function makeProject(fields: Partial<ProjectModel> & { id: string }): ProjectModel {
  return {
    orgId: "org_1",
    name: `Project ${fields.id}`,
    slug: fields.id,
    regionCode: "us",
    environments: [],
    createdAt: "2026-01-01T00:00:00Z",
    ...fields,
  };
}

/** A minute past the given time, as an ISO text. */
export function minutesAfter(base: string, minutes: number): string {
  return new Date(Date.parse(base) + minutes * 60_000).toISOString();
}
