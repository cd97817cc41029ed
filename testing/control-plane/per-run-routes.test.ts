// Several live runs behind one control-plane stand-in: each run's attach credentials name its own
// sandbox, its prompts reach its own runtime, and a run without a sandbox is refused both.
import { Code, ConnectError, createClient } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-node";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { AttachRoute, AttachThreadMode, RunService } from "../../web/api/gen/mirtolex/run/v1/run_pb";
import type { ActionPrompt } from "../sandbox/chat-sandbox";
import { scriptAttachSessions } from "./attach-sessions";
import { startControlPlane, type ControlPlane } from "./control-plane";
import { scriptRunActions } from "./run-actions";

let plane: ControlPlane;
beforeAll(async () => {
  plane = await startControlPlane();
});
afterAll(async () => {
  await plane?.close();
});

const minter = (host: string) => ({
  attachUrl: (runId: string, attachSessionId: string) => `wss://${host}/acp?run_id=${runId}&attach_session_id=${attachSessionId}`,
  mintToken: () => `token-for-${host}`,
});

const refused = (code: Code) => (error: unknown) => ConnectError.from(error).code === code;

describe("per-run routes", () => {
  it("mints each run's attach on its own sandbox and runtime, hands its prompts to its own runtime, and refuses a run with none", async () => {
    const routes = new Map([
      ["r-a", { sandbox: minter("a.sandbox.test"), terminal: minter("a-terminal.sandbox.test"), runtimeId: "rt_a", threadId: "th_a" }],
      ["r-b", { sandbox: minter("b.sandbox.test"), runtimeId: "rt_b", threadId: "th_b" }],
    ]);
    const prompts = new Map<string, ActionPrompt[]>([["r-a", []], ["r-b", []]]);
    scriptAttachSessions(plane, { routeFor: (runId) => routes.get(runId) });
    scriptRunActions(plane, {
      runtime: (runId) => {
        const taken = prompts.get(runId);
        return taken && { submitAction: (prompt: ActionPrompt) => (taken.push(prompt), "delivered" as const) };
      },
    });
    const runs = createClient(RunService, createConnectTransport({ baseUrl: plane.origin, httpVersion: "1.1", useBinaryFormat: false, nodeOptions: { ca: plane.caCertificate } }));

    const chat = await runs.createRunAttachSession({ runId: "r-b", attachRoute: AttachRoute.ACP, threadMode: AttachThreadMode.NEW });
    expect(chat.attachUrl).toMatch(/^wss:\/\/b\.sandbox\.test\/acp\?run_id=r-b&/);
    expect(chat.binding).toMatchObject({ runId: "r-b", runtimeId: "rt_b", threadId: "th_b" });
    const terminal = await runs.createRunAttachSession({ runId: "r-a", attachRoute: AttachRoute.HUMAN_TERMINAL });
    expect(terminal.attachUrl).toMatch(/^wss:\/\/a-terminal\.sandbox\.test\//);
    await expect(runs.createRunAttachSession({ runId: "r-b", attachRoute: AttachRoute.HUMAN_TERMINAL })).rejects.toSatisfy(refused(Code.FailedPrecondition));
    await expect(runs.createRunAttachSession({ runId: "r-gone", attachRoute: AttachRoute.ACP, threadMode: AttachThreadMode.NEW })).rejects.toSatisfy(refused(Code.FailedPrecondition));
    // A refresh stays on the run's own sandbox.
    const refreshed = await runs.refreshRunAttachSession({ runId: "r-b", attachSessionId: chat.binding!.attachSessionId });
    expect(refreshed.attach?.attachUrl).toMatch(/^wss:\/\/b\.sandbox\.test\//);

    await runs.submitRunAction({ runId: "r-a", threadId: "th_a", clientActionId: "c-1", prompt: "for a" });
    await runs.submitRunAction({ runId: "r-b", threadId: "th_b", clientActionId: "c-2", prompt: "for b" });
    await expect(runs.submitRunAction({ runId: "r-gone", threadId: "th_x", clientActionId: "c-3", prompt: "for nobody" })).rejects.toSatisfy(refused(Code.FailedPrecondition));
    expect([...prompts].map(([runId, taken]) => [runId, taken.map((prompt) => prompt.text)])).toEqual([
      ["r-a", ["for a"]],
      ["r-b", ["for b"]],
    ]);
  });
});
