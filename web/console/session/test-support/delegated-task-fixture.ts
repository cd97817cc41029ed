// A listed delegated task with every field filled, for the delegated-task tests.
import type { DelegatedTaskRecord } from "../../../api/models/page-records.ts";

export const TASK_A = "dtk_0123456789abcdef";
export const TASK_B = "dtk_fedcba9876543210";
export const RUN_A = "run_aaaaaaaaaaaaaaaa";
export const RUN_B = "run_bbbbbbbbbbbbbbbb";

export function delegatedTask(extra: Partial<DelegatedTaskRecord> = {}): DelegatedTaskRecord {
  return {
    taskId: TASK_A,
    childRunId: RUN_A,
    parentRunId: "run_parent",
    title: "Port the parser",
    role: "implementation",
    harness: "codex",
    model: "gpt-5",
    agentDefinitionId: "",
    status: "running",
    summary: "",
    summaryTruncated: false,
    changes: [],
    changesCapture: "",
    changesCaptureDetail: "",
    failureReason: "",
    pendingRequests: [],
    publications: [],
    cancelSource: "",
    createdAt: "2026-03-01T10:00:00.000Z",
    completedAt: "",
    ...extra,
  };
}
