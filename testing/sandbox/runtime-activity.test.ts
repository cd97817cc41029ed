// The runtime of a live session as the control plane sees it without a client attached: a session
// it starts itself, which run actions reach at once, and heartbeats that say whether a turn runs
// and what the agent waits on the user for.
import { afterEach, describe, expect, it } from "vitest";

import { eventually } from "../eventually";
import { startChatSandbox, type ChatSandbox, type RuntimeActivity } from "./chat-sandbox";

const started: ChatSandbox[] = [];
afterEach(async () => {
  for (const sandbox of started.splice(0)) await sandbox.close();
});

async function runtime(): Promise<ChatSandbox> {
  const sandbox = await startChatSandbox({ loadSession: false });
  started.push(sandbox);
  await sandbox.startSession();
  return sandbox;
}

describe("a sandbox runtime on its own", () => {
  it("starts its agent's session itself, so a run action is delivered and played before anyone attaches", async () => {
    const sandbox = await runtime();
    expect(sandbox.agent.sessionIds).toEqual(["sess-1"]);
    expect(sandbox.submitAction({ actionId: "act-1", text: "hello", kind: "prompt" })).toBe("delivered");
    const [turn] = await eventually(() => sandbox.finishedTurns.length > 0 && sandbox.finishedTurns, "the turn");
    expect(turn).toMatchObject({ prompt: "hello", reply: "echo: hello", stopReason: "end_turn" });
  });

  it("reports a running turn, a permission or a question it waits on, and ready once the turn ends", async () => {
    const sandbox = await runtime();
    const seen: RuntimeActivity[] = [];
    sandbox.onActivity(() => seen.push(sandbox.activity));
    expect(sandbox.activity).toEqual({ heartbeat: "ready", waiting: "" });

    sandbox.agent.holdTurns(true);
    sandbox.submitAction({ actionId: "act-1", text: "work", kind: "prompt" });
    await eventually(() => sandbox.agent.heldTurns === 1, "the held turn");
    expect(sandbox.activity).toEqual({ heartbeat: "running", waiting: "" });

    const permission = new AbortController();
    void sandbox.agent.request("session/request_permission", { sessionId: "sess-1", toolCall: { toolCallId: "call-1", title: "Run rm" }, options: [] }, permission.signal).catch(() => null);
    await eventually(() => sandbox.activity.waiting === "acp", "the permission");
    permission.abort();
    await eventually(() => sandbox.activity.waiting === "", "the permission withdrawn");

    const question = new AbortController();
    void sandbox.agent.request("$/mzx/ask_user", { question: "Which channel?", options: ["Stable"] }, question.signal).catch(() => null);
    await eventually(() => sandbox.activity.waiting === "ask_user", "the question");
    question.abort();
    await eventually(() => sandbox.activity.waiting === "", "the question withdrawn");

    sandbox.agent.finishTurn();
    await eventually(() => sandbox.activity.heartbeat === "ready", "the turn's end");
    expect(seen.map((activity) => `${activity.heartbeat}/${activity.waiting}`)).toEqual([
      "running/",
      "running/acp",
      "running/",
      "running/ask_user",
      "running/",
      "ready/",
    ]);
  });
});
