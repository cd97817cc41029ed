// @vitest-environment node
import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import type { RunRef } from "../facade/dashboard-api-client.ts";
import { RunActionStatus, RunService, RunStatus } from "../gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { createRunActions, type RunActions } from "./run-actions.ts";
import { REGIONAL_PROJECT, startFacadeStandIns, type FacadeStandIns } from "../test-support/facade-stand-ins.ts";

let standIns: FacadeStandIns;
let invalidated: string[];
const queries = {
  invalidateQueries: async ({ queryKey }: { queryKey: readonly unknown[] }) => {
    invalidated.push(queryKey.join(":"));
  },
};

const project = REGIONAL_PROJECT;
const pausedRun: RunRef = {
  id: "run_1",
  regionCode: "in",
  version: "5",
  status: "paused",
  failureReason: "sandbox_stopped",
  desiredState: "running",
  sandboxId: "sbx_1",
};

function actionsFor(run: RunRef = pausedRun): RunActions {
  return createRunActions({ api: standIns.facade(), operations: standIns.operations, queries, project, run });
}

beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());
beforeEach(() => {
  standIns.reset();
  invalidated = [];
});

describe("prompts and permission answers", () => {
  it("submits a prompt with its client action id to the project's origin", async () => {
    standIns.respond(RunService, {
      submitRunAction: (request) => ({
        action: {
          id: "act_9",
          clientActionId: request.clientActionId,
          status: RunActionStatus.DELIVERING,
          failureReason: "",
        },
      }),
    });
    const result = await actionsFor().submitPrompt({
      clientActionId: "outbox-17",
      prompt: "Go on",
      threadId: "thread_1",
      kind: "steer",
    });
    expect(result).toEqual({ status: "ok", action: { id: "act_9", status: "delivering", failureReason: "" } });
    expect(standIns.lastCall("region", "SubmitRunAction")?.request).toMatchObject({
      runId: "run_1",
      threadId: "thread_1",
      clientActionId: "outbox-17",
      prompt: "Go on",
    });
    expect(standIns.callsByPlane().primary).toEqual([]);
  });

  it.each([
    { name: "no action reference", answer: () => ({}), error: "The message was accepted without an action reference." },
    {
      name: "a usage limit",
      answer: () => {
        throw new ConnectError("Spend limit of this project reached.", Code.ResourceExhausted);
      },
      error: "Spend limit of this project reached.",
    },
    {
      name: "a stopped sandbox",
      answer: () => {
        throw new ConnectError("runtime not accepting runs", Code.FailedPrecondition);
      },
      error: "The sandbox is stopped. Resume it from the session menu to continue.",
    },
  ])("answers $name as an error sentence", async ({ answer, error }) => {
    standIns.respond(RunService, { submitRunAction: answer });
    expect(await actionsFor().submitPrompt({ clientActionId: "c", prompt: "p" })).toEqual({ status: "error", error });
  });

  it("records a permission decision, and a refusal as a sentence", async () => {
    standIns.respond(RunService, { respondToPermission: () => ({}) });
    expect(await actionsFor().recordPermissionDecision({ permissionRequestId: "perm_1", decision: "deny" })).toEqual({
      status: "ok",
    });
    standIns.respond(RunService, {
      respondToPermission: () => {
        throw new ConnectError("not yours", Code.PermissionDenied);
      },
    });
    expect(await actionsFor().recordPermissionDecision({ permissionRequestId: "perm_1", decision: "deny" })).toEqual({
      status: "error",
      error: "You don't have access to this session.",
    });
  });

  it("fetches a run's status with its boot detail, and lets failures through", async () => {
    standIns.respond(RunService, {
      getRun: () => ({
        run: { id: "run_1", status: RunStatus.PROVISIONING, failureReason: "", bootDetail: "pulling image" },
      }),
    });
    expect(await actionsFor().fetchRunStatus("run_1")).toEqual({
      status: "provisioning",
      failureReason: "",
      bootDetail: "pulling image",
    });
    standIns.respond(RunService, { getRun: () => ({}) });
    expect(await actionsFor().fetchRunStatus("run_1")).toBeNull();
    standIns.respond(RunService, {
      getRun: () => {
        throw new ConnectError("down", Code.Unavailable);
      },
    });
    await expect(actionsFor().fetchRunStatus("run_1")).rejects.toBeInstanceOf(ConnectError);
  });
});

describe("archive", () => {
  it.each([
    { name: "the run's region", run: pausedRun, plane: "region" as const },
    {
      name: "the project's region for a run without one",
      run: { ...pausedRun, regionCode: "" },
      plane: "region" as const,
    },
    { name: "a run in the primary region", run: { ...pausedRun, regionCode: "us" }, plane: "primary" as const },
  ])("archives and unarchives through $name", async ({ run, plane }) => {
    standIns.respond(RunService, {
      archiveRun: (request) => ({ run: { id: request.runId }, sandboxStopped: true }),
      unarchiveRun: (request) => ({ run: { id: request.runId } }),
    });
    const actions = actionsFor(run);
    expect(await actions.archiveRun({ runId: "run_2" })).toEqual({ status: "ok", sandboxStopped: true });
    expect(await actions.unarchiveRun({ runId: "run_2" })).toEqual({ status: "ok" });
    expect(standIns.callsByPlane()[plane]).toEqual(["ArchiveRun", "UnarchiveRun"]);
    expect(invalidated).toEqual(["run:run_2", "runs:proj_in", "run:run_2", "runs:proj_in"]);
  });

  it("invalidates nothing when the archive fails", async () => {
    standIns.respond(RunService, { archiveRun: () => ({}) });
    expect(await actionsFor().archiveRun({ runId: "run_1" })).toEqual({
      status: "error",
      error: "Session was not returned",
    });
    expect(invalidated).toEqual([]);
  });
});

describe("resume", () => {
  it("wakes the stopped sandbox a run waits on", async () => {
    standIns.respond(SandboxService, {
      getSandbox: () => ({
        sandbox: { id: "sbx_1", status: SandboxStatus.STOPPED, desiredState: SandboxDesiredState.STOPPED, version: 3n },
      }),
      resumeSandbox: (request) => ({ sandbox: { id: request.sandboxId, status: SandboxStatus.QUEUED } }),
    });
    expect(await actionsFor().resumeSandbox()).toEqual({ status: "ok" });
    expect(standIns.callsByPlane().region).toEqual(["GetSandbox", "ResumeSandbox"]);
    expect(standIns.lastCall("region", "ResumeSandbox")?.request).toMatchObject({
      reason: "Requested from the Mirtolex desktop console",
      expectedVersion: 3n,
    });
    expect(invalidated).toEqual(["run:run_1", "runs:proj_in"]);
  });

  it("resumes the run itself when it was paused for another reason", async () => {
    standIns.respond(RunService, { resumeRun: () => ({ run: { id: "run_1" } }) });
    expect(await actionsFor({ ...pausedRun, failureReason: "user_paused" }).resumeSandbox()).toEqual({ status: "ok" });
    expect(standIns.callsByPlane()).toEqual({ primary: [], region: ["ResumeRun"] });
    expect(standIns.lastCall("region", "ResumeRun")?.request).toMatchObject({
      reason: "Requested from the Mirtolex desktop console",
      expectedVersion: 5n,
    });
  });

  it("reports presence without ever failing", async () => {
    standIns.respond(SandboxService, {
      reportSandboxPresence: () => {
        throw new ConnectError("boom", Code.Internal);
      },
    });
    await expect(actionsFor().reportSandboxPresence()).resolves.toBeUndefined();
    expect(standIns.callsByPlane().region).toEqual(["ReportSandboxPresence"]);
  });
});

const sandboxMessage = (status: SandboxStatus, desiredState: SandboxDesiredState, lastStopSnapshotId = "") => ({
  id: "sbx_1",
  projectId: "proj_in",
  status,
  desiredState,
  lastStopSnapshotId,
  version: 8n,
});

describe("wakeArchivedSandbox", () => {
  it.each([
    {
      name: "asleep",
      sandbox: sandboxMessage(SandboxStatus.STOPPED, SandboxDesiredState.STOPPED, "snap"),
      outcome: { status: "ok" },
      wakes: true,
    },
    {
      name: "stopped but meant to run",
      sandbox: sandboxMessage(SandboxStatus.STOPPED, SandboxDesiredState.RUNNING),
      outcome: { status: "ok" },
      wakes: true,
    },
    {
      name: "stopped with no desired state",
      sandbox: sandboxMessage(SandboxStatus.STOPPED, SandboxDesiredState.UNSPECIFIED),
      outcome: { status: "ok" },
      wakes: true,
    },
    {
      name: "going to sleep",
      sandbox: sandboxMessage(SandboxStatus.STOPPING, SandboxDesiredState.STOPPED),
      outcome: { status: "stopping" },
      wakes: false,
    },
    {
      name: "still running, about to stop",
      sandbox: sandboxMessage(SandboxStatus.RUNNING, SandboxDesiredState.STOPPED),
      outcome: { status: "stopping" },
      wakes: false,
    },
    {
      name: "awake",
      sandbox: sandboxMessage(SandboxStatus.RUNNING, SandboxDesiredState.RUNNING),
      outcome: { status: "ok" },
      wakes: false,
    },
    {
      name: "failed",
      sandbox: sandboxMessage(SandboxStatus.FAILED, SandboxDesiredState.RUNNING),
      outcome: { status: "error", error: "This session's sandbox failed, so it can't be woken." },
      wakes: false,
    },
    {
      name: "failed and meant to stop",
      sandbox: sandboxMessage(SandboxStatus.FAILED, SandboxDesiredState.STOPPED),
      outcome: { status: "error", error: "This session's sandbox failed, so it can't be woken." },
      wakes: false,
    },
    {
      name: "gone",
      sandbox: undefined,
      outcome: { status: "error", error: "This session has no sandbox to wake." },
      wakes: false,
    },
  ])("$name", async ({ sandbox, outcome, wakes }) => {
    standIns.respond(RunService, {
      getRun: () => ({ run: { id: "run_1", projectId: "proj_in", sandboxId: "sbx_1" } }),
    });
    standIns.respond(SandboxService, {
      getSandbox: () => (sandbox ? { sandbox } : {}),
      resumeSandbox: () => ({ sandbox: { ...sandbox, status: SandboxStatus.QUEUED } }),
    });
    expect(await actionsFor().wakeArchivedSandbox({ runId: "run_1" })).toEqual(outcome);
    const woken = standIns.lastCall("primary", "ResumeSandbox");
    expect(woken?.request ?? null).toEqual(
      wakes ? expect.objectContaining({ sandboxId: "sbx_1", reason: "archive_undone", expectedVersion: 8n }) : null,
    );
    expect(invalidated).toEqual(outcome.status === "ok" ? ["run:run_1"] : []);
    expect(standIns.callsByPlane().region).toEqual([]);
  });

  it.each([
    { name: "no run", run: undefined },
    { name: "a run without sandbox", run: { id: "run_1", sandboxId: "  " } },
  ])("answers $name as nothing to wake, without asking for a sandbox", async ({ run }) => {
    standIns.respond(RunService, { getRun: () => (run ? { run } : {}) });
    expect(await actionsFor().wakeArchivedSandbox({ runId: "run_1" })).toEqual({
      status: "error",
      error: "This session has no sandbox to wake.",
    });
    expect(standIns.callsByPlane().primary).toEqual(["GetRun"]);
  });

  it("turns a failed call into its sentence", async () => {
    standIns.respond(RunService, {
      getRun: () => {
        throw new ConnectError("gone", Code.NotFound);
      },
    });
    expect(await actionsFor().wakeArchivedSandbox({ runId: "run_1" })).toEqual({
      status: "error",
      error: "Session not found.",
    });
  });
});

describe("forkRun", () => {
  const source = { id: "run_1", projectId: "proj_in", sandboxId: "sbx_1" };

  it.each([
    {
      name: "an awake sandbox",
      sandbox: sandboxMessage(SandboxStatus.RUNNING, SandboxDesiredState.RUNNING),
      restart: false,
      calls: ["GetRun", "GetSandbox", "CreateRun"],
      result: { status: "ok", runId: "run_fork" },
    },
    {
      name: "an asleep sandbox with its workspace",
      sandbox: sandboxMessage(SandboxStatus.STOPPED, SandboxDesiredState.STOPPED, "snap"),
      restart: false,
      calls: ["GetRun", "GetSandbox", "ResumeSandbox", "CreateRun"],
      result: { status: "ok", runId: "run_fork" },
    },
    {
      name: "a failed sandbox asked to restart",
      sandbox: sandboxMessage(SandboxStatus.FAILED, SandboxDesiredState.RUNNING),
      restart: true,
      calls: ["GetRun", "GetSandbox", "ResumeSandbox", "CreateRun"],
      result: { status: "ok", runId: "run_fork" },
    },
    {
      name: "a failed sandbox",
      sandbox: sandboxMessage(SandboxStatus.FAILED, SandboxDesiredState.RUNNING),
      restart: false,
      calls: ["GetRun", "GetSandbox"],
      result: { status: "error", error: "The sandbox this session ran in failed, and its workspace with it." },
    },
    {
      name: "a stopped sandbox without its workspace, even asked to restart",
      sandbox: sandboxMessage(SandboxStatus.STOPPED, SandboxDesiredState.STOPPED),
      restart: true,
      calls: ["GetRun", "GetSandbox"],
      result: { status: "error", error: "The sandbox stopped without keeping this session's workspace." },
    },
    {
      name: "a sandbox that no longer exists",
      sandbox: undefined,
      restart: true,
      calls: ["GetRun", "GetSandbox"],
      result: { status: "error", error: "The sandbox this session ran in no longer exists." },
    },
  ])("from $name", async ({ sandbox, restart, calls, result }) => {
    standIns.respond(RunService, {
      getRun: () => ({ run: source }),
      createRun: () => ({ run: { id: "run_fork", forkSourceRunId: "run_1" } }),
    });
    standIns.respond(SandboxService, { getSandbox: () => (sandbox ? { sandbox } : {}), resumeSandbox: () => ({}) });
    const answer = await actionsFor().forkRun({
      projectId: "proj_in",
      runId: "run_1",
      messageId: "msg_3",
      restartSandbox: restart,
    });
    expect(answer).toEqual(result);
    expect(standIns.callsByPlane()).toEqual({ primary: calls, region: [] });
    if (calls.includes("ResumeSandbox")) {
      expect(standIns.lastCall("primary", "ResumeSandbox")?.request).toMatchObject({
        reason: "resumed_to_fork_run",
        expectedVersion: 8n,
      });
    }
    if (result.status === "ok") {
      expect(standIns.lastCall("primary", "CreateRun")?.request).toMatchObject({
        projectId: "proj_in",
        forkFrom: { runId: "run_1", messageId: "msg_3" },
      });
    }
    expect(invalidated).toEqual(result.status === "ok" ? ["runs:proj_in"] : []);
  });

  it.each([
    { name: "no run", getRun: () => ({}), error: "Run not found." },
    {
      name: "a run of another project",
      getRun: () => ({ run: { ...source, projectId: "proj_other" } }),
      error: "Run not found.",
    },
    {
      name: "a failed lookup",
      getRun: () => {
        throw new ConnectError("slow", Code.DeadlineExceeded);
      },
      error: "The control plane didn't answer. Try again.",
    },
  ])("answers $name", async ({ getRun, error }) => {
    standIns.respond(RunService, { getRun });
    expect(await actionsFor().forkRun({ projectId: "proj_in", runId: "run_1" })).toEqual({ status: "error", error });
    expect(standIns.callsByPlane().primary).toEqual(["GetRun"]);
  });

  it("answers a source run without sandbox, and a fork that returned no run", async () => {
    standIns.respond(RunService, { getRun: () => ({ run: { ...source, sandboxId: "" } }), createRun: () => ({}) });
    standIns.respond(SandboxService, {
      getSandbox: () => ({ sandbox: sandboxMessage(SandboxStatus.RUNNING, SandboxDesiredState.RUNNING) }),
    });
    expect(await actionsFor().forkRun({ projectId: "proj_in", runId: "run_1" })).toEqual({
      status: "error",
      error: "The sandbox this session ran in no longer exists.",
    });
    standIns.reset();
    standIns.respond(RunService, { getRun: () => ({ run: source }), createRun: () => ({}) });
    standIns.respond(SandboxService, {
      getSandbox: () => ({ sandbox: sandboxMessage(SandboxStatus.RUNNING, SandboxDesiredState.RUNNING) }),
    });
    expect(await actionsFor().forkRun({ projectId: "proj_in", runId: "run_1" })).toEqual({
      status: "error",
      error: "The session could not be forked.",
    });
  });
});
