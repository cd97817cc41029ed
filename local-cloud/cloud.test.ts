// The local cloud without the console: the demo organisation it serves, a session's life from its
// start to its end (its first prompt played by the demo agent in a real workspace, its changes
// retained), a fork, and what a restart with and without --keep finds.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { createClient, type Interceptor } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-node";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { accessTokenFor } from "../e2e/sidebar/sidebar-world.ts";
import { IdentityService } from "../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { RunService, RunStatus, SessionInboxGroup } from "../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { MessageAuthor, ThreadService } from "../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { WorkspaceFileChangeType, WorkspaceSnapshotService } from "../web/api/gen/mirtolex/workspace/v1/workspace_pb.ts";
import { startLocalCloud, type LocalCloud } from "./cloud.ts";
import { DEMO_RUNS } from "./demo-seed.ts";

let folder: string;
let cloud: LocalCloud | undefined;
beforeAll(() => {
  folder = join(mkdtempSync(join(tmpdir(), "mzx-local-cloud-")), "world");
});
afterEach(async () => {
  await cloud?.close();
  cloud = undefined;
});
afterAll(() => rmSync(join(folder, ".."), { recursive: true, force: true }));

async function start(keep: boolean, bootStepMs = 30) {
  cloud = await startLocalCloud({ folder, keep, wordPauseMs: 0, bootStepMs, shellEnv: {}, log: () => undefined });
  const signedIn: Interceptor = (next) => (request) => {
    request.header.set("authorization", `Bearer ${accessTokenFor("org_demo")}`);
    return next(request);
  };
  const transport = createConnectTransport({
    baseUrl: cloud.controlPlane.origin,
    httpVersion: "1.1",
    useBinaryFormat: false,
    interceptors: [signedIn],
    nodeOptions: { ca: cloud.controlPlane.caCertificate },
  });
  const runs = createClient(RunService, transport);
  const threads = createClient(ThreadService, transport);
  const thread = async (threadId: string) =>
    (await threads.getThreadMessages({ threadId, pageSize: 100 })).messages.map((message) => {
      const first = message.blocks.find((block) => block.block.case === "text")?.block.value;
      return [MessageAuthor[message.author], first && "text" in first ? first.text : ""];
    });
  const runOf = async (runId: string) => (await runs.getRun({ runId })).run!;
  return { identity: createClient(IdentityService, transport), runs, thread, runOf, snapshots: createClient(WorkspaceSnapshotService, transport) };
}

const settle = <T>(read: () => Promise<T | undefined>, what: string) => {
  let last: T | undefined;
  const poll = async () => {
    for (const deadline = Date.now() + 15_000; Date.now() < deadline; ) {
      last = await read();
      if (last !== undefined) return last;
      await new Promise((wait) => setTimeout(wait, 25));
    }
    throw new Error(`timed out waiting for ${what}`);
  };
  return poll();
};

describe("the local cloud", () => {
  it("serves the demo organisation: its sessions in every state, the live ones with their runtimes' heartbeats", async () => {
    const { identity, runs, thread } = await start(false);
    const session = await identity.resolveSession({});
    expect(session.organization?.name).toBe("Demo organisation");
    expect(session.user?.email).toBe("ada@example.com");
    expect((await identity.listProjects({})).projects.map((project) => project.name)).toEqual(["Web console", "Billing service"]);
    const listed = (await runs.listRuns({ projectId: "p-web", pageSize: 100 })).runs;
    const statuses = new Set(listed.map((run) => RunStatus[run.status]));
    expect([...statuses].sort()).toEqual(["CANCELLED", "FAILED", "PAUSED", "PROVISIONING", "RUNNING", "SUCCEEDED"]);
    expect(listed.find((run) => run.id === "r-notes")).toMatchObject({ lastHeartbeatStatus: "ready", attentionKind: "" });
    // The session seeded on "/demo permission" waits on the user; the inbox says so.
    await settle(async () => ((await runs.getSessionInbox({})).needsYouCount === 1 ? true : undefined), "the permission in the inbox");
    const inbox = await runs.getSessionInbox({});
    expect(inbox.rows.filter((row) => row.group === SessionInboxGroup.NEEDS_YOU).map((row) => [row.runId, row.waitingKind])).toEqual([["r-cleanup", "acp"]]);
    expect(await thread("th_r-login")).toEqual(DEMO_RUNS.find((run) => run.id === "r-login")!.turns!.flatMap((turn) => [["USER", turn.prompt], ["AGENT", expect.any(String)]]));
  });

  it("starts a session once per request, plays its first prompt in its workspace, retains its changes when stopped, and forks it", async () => {
    // Boot steps long enough to be seen one by one.
    const { runs, thread, runOf, snapshots } = await start(false, 300);
    const first = await runs.createRun({ projectId: "p-web", initialPrompt: "/demo edit", clientRequestId: "c-1" });
    const again = await runs.createRun({ projectId: "p-web", initialPrompt: "/demo edit", clientRequestId: "c-1" });
    const runId = first.run!.id;
    expect(again.run?.id).toBe(runId);
    expect(first.run).toMatchObject({ status: RunStatus.QUEUED, sessionTitle: "/demo edit", primaryThreadId: `th_${runId}` });
    const seen = new Set<string>();
    await settle(async () => {
      const run = await runOf(runId);
      seen.add(`${RunStatus[run.status]} ${run.bootDetail ?? ""}`.trim());
      return run.status === RunStatus.RUNNING && run.lastHeartbeatStatus === "ready" && (await thread(run.primaryThreadId)).length === 2 ? run : undefined;
    }, "the first turn");
    expect([...seen].slice(0, 4)).toEqual(["QUEUED waiting for a free node", "PROVISIONING cloning repository demo/web-console", "PROVISIONING starting the agent", "RUNNING"]);
    expect((await thread(`th_${runId}`))[0]).toEqual(["USER", "/demo edit"]);

    expect((await snapshots.listWorkspaceSnapshots({ runId })).snapshots).toEqual([]);
    expect((await runs.cancelRun({ runId })).run?.status).toBe(RunStatus.CANCELLED);
    const [snapshot] = (await snapshots.listWorkspaceSnapshots({ runId })).snapshots;
    expect(snapshot?.changedFiles.map((file) => [file.path, WorkspaceFileChangeType[file.changeType]])).toEqual([["NOTES.md", "MODIFIED"]]);

    const fork = (await runs.createRun({ projectId: "p-web", forkFrom: { runId, messageId: "" } })).run!;
    expect(fork).toMatchObject({ forkSourceRunId: runId, sessionTitle: "/demo edit (fork)" });
    await settle(async () => ((await runOf(fork.id)).status === RunStatus.RUNNING ? true : undefined), "the fork to start");
    expect(await thread(fork.primaryThreadId)).toEqual(await thread(`th_${runId}`));
    await runs.cancelRun({ runId: fork.id });
    const [forked] = (await snapshots.listWorkspaceSnapshots({ runId: fork.id })).snapshots;
    expect(forked?.changedFiles.map((file) => file.path)).toEqual(["NOTES.md"]);
  });

  it("with --keep carries on from the sessions and turns the last run left; without it starts the demo again", async () => {
    let { runs, thread } = await start(false);
    const runId = (await runs.createRun({ projectId: "p-billing", initialPrompt: "Kept?" })).run!.id;
    await settle(async () => ((await thread(`th_${runId}`)).length === 2 ? true : undefined), "the turn");
    await runs.submitRunAction({ runId: "r-invoice", threadId: "th_r-invoice", clientActionId: "c-1", prompt: "A live turn" });
    await settle(async () => ((await thread("th_r-invoice")).length === 2 ? true : undefined), "the live turn");
    await cloud!.close();

    ({ runs, thread } = await start(true));
    expect((await runs.getRun({ runId })).run?.status).toBe(RunStatus.RUNNING);
    expect(await thread(`th_${runId}`)).toEqual([["USER", "Kept?"], ["AGENT", expect.stringContaining("You asked: “Kept?”")]]);
    expect(await thread("th_r-invoice")).toEqual([["USER", "A live turn"], ["AGENT", expect.stringContaining("You asked: “A live turn”")]]);
    // The live session's runtime is back, and its next turn follows the kept ones.
    await runs.submitRunAction({ runId: "r-invoice", threadId: "th_r-invoice", clientActionId: "c-2", prompt: "After the restart" });
    await settle(async () => ((await thread("th_r-invoice")).length === 4 ? true : undefined), "the turn after the restart");
    await cloud!.close();

    ({ runs, thread } = await start(false));
    await expect(runs.getRun({ runId })).rejects.toThrow(/not found/);
    expect(await thread("th_r-invoice")).toEqual([]);
  });
});
