// @vitest-environment node
// A scripted agent session played once cleanly, then again while the sandbox drops the socket at
// seeded random points (between frames, inside a replay, between a prompt's submit and its echo,
// during auth and resume, with the answer to a permission) and the page sometimes reloads, now and
// then while a submit's answer hangs and long after it (the server answers the repeat with its
// first status). The page's timers and the attach client's run 20 times faster. The final
// transcript must read as the clean run's, the agent must get every prompt once, and no queue row
// may be left once the server's queue is empty and no turn runs.
import * as acp from "@agentclientprotocol/sdk";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import type { ChatSandbox } from "../../../testing/sandbox/chat-sandbox";
import type { AgentTurn, SandboxAgentScript } from "../../../testing/sandbox/sandbox-agent";
import { eventually } from "../../../testing/eventually";
import { seeded } from "../../../testing/seeded-random";
import { startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import { createThreadPipeline, EMPTY_ATTENTION } from "../transcript/thread-pipeline.ts";
import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { loadOutbox } from "./outbox.ts";
import type { SessionController } from "./session-controller.ts";
import { memoryArea } from "./test-support/storage-areas.ts";
import { startStandInRun, RUN_ID, type StandInPage, type StandInRun } from "./test-support/stand-in-run.ts";

const PROMPTS = Array.from({ length: 30 }, (_, index) => `task ${index}`);
// Twenty seeds of 50 drops each; MZX_CHAOS_SEEDS=200 is the long run.
const SEEDS = Array.from({ length: Number(process.env.MZX_CHAOS_SEEDS ?? 20) }, (_, index) => index + 1);
const DROPS_PER_SEED = 50;


const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Called as the agent asks for a permission.
const asking = { onAsk: () => {} };

/** Thinks, talks in chunks, runs a tool (asking first on some turns), updates its plan on others. */
async function playTurn(turn: AgentTurn): Promise<acp.PromptResponse> {
  const index = Number(/\d+$/.exec(turn.text)?.[0] ?? 0);
  const update = (body: Record<string, unknown>) => turn.client.notify(acp.methods.client.session.update, { sessionId: turn.sessionId, update: body } as never);
  const say = (text: string) => update({ sessionUpdate: "agent_message_chunk", content: { type: "text", text } });
  await update({ sessionUpdate: "agent_thought_chunk", content: { type: "text", text: `Thinking about ${turn.text}.` } });
  for (const chunk of ["Working ", "on ", `${turn.text}. `]) {
    await say(chunk);
    await pause(2);
  }
  const toolCallId = `call-${index}`;
  await update({ sessionUpdate: "tool_call", toolCallId, title: `Edit file ${index}`, kind: "edit", status: "pending" });
  if (index % 3 === 1) {
    asking.onAsk();
    await turn.client.request(acp.methods.client.session.requestPermission, {
      sessionId: turn.sessionId,
      toolCall: { toolCallId, title: `Edit file ${index}` },
      options: [
        { optionId: "allow", name: "Allow", kind: "allow_once" },
        { optionId: "reject", name: "Reject", kind: "reject_once" },
      ],
    } as never);
  }
  await update({ sessionUpdate: "tool_call_update", toolCallId, status: "completed" });
  if (index === 2) {
    await update({
      sessionUpdate: "plan",
      entries: [
        { content: `Finish ${turn.text}`, priority: "high", status: "in_progress" },
        { content: "Report back", priority: "medium", status: "pending" },
      ],
    });
  }
  await pause(2);
  await say("Done.");
  return { stopReason: "end_turn" };
}

const AGENT: SandboxAgentScript = { prompt: playTurn };

let standIns: FacadeStandIns;
const pages: SessionController[] = [];
let sandbox: ChatSandbox | undefined;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());
afterEach(async () => {
  for (const page of pages.splice(0)) page.dispose();
  await sandbox?.close();
  sandbox = undefined;
  standIns.reset();
});

// Ids, times, the replay mark and the live label say how a message arrived, not what it says.
const MASKED = new Set(["id", "messageId", "createdAt", "startedAt", "updatedAt", "runningAt", "completedAt", "timing", "elapsedMs", "replayed", "turnWork", "agent"]);

/** Drops masked keys, and objects that masking left empty: a stored message has none of those fields. */
function masked(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(masked);
  if (typeof value !== "object" || value === null) return value;
  const kept = Object.entries(value)
    .filter(([key]) => !MASKED.has(key))
    .map(([key, field]) => [key, masked(field)] as const)
    .filter(([, field]) => field !== undefined && !(typeof field === "object" && field !== null && !Array.isArray(field) && Object.keys(field).length === 0));
  return Object.fromEntries(kept);
}

/** What the page shows: its stored thread as it loaded it, reconciled with the live transcript, converted and masked. */
function shownTranscript(page: StandInPage, history = page.history): unknown {
  const snapshot = page.controller.getSnapshot();
  const { entries, convertMessage } = createThreadPipeline()({
    history,
    live: snapshot.state.transcript.messages,
    // The comparison is of messages; answered permissions belong to the page that answered them.
    state: EMPTY_ATTENTION,
    turnActive: snapshot.turnActive,
    // A page loaded after the last turn ended never heard its stop reason; every turn here ends so.
    lastStopReason: snapshot.state.lastStopReason ?? "end_turn",
    harness: "claude-code",
  });
  return masked(JSON.parse(JSON.stringify(entries.map(convertMessage))));
}

/** Each live turn from the page's first prompt on, as text: a frame lost or shown twice changes it. */
function liveTurns(messages: readonly TranscriptMessage[]): string[] {
  const turns: string[] = [];
  for (const message of messages) {
    const blocks = message.blocks
      .map((block) => (block.kind === "tool" ? `tool:${block.toolCallId}` : block.kind === "plan" ? `plan:${block.entries.map((e) => e.content).join("|")}` : `${block.kind}:${"text" in block ? block.text : ""}`))
      .join(" ");
    if (message.author === "user") turns.push(`user:${blocks}`);
    else if (turns.length > 0) turns[turns.length - 1] += ` / ${message.author}:${blocks}`;
  }
  return turns;
}

const phase = (page: StandInPage) => page.controller.getSnapshot().status.phase;

/** Answers every pending permission, and again one whose answer could not be sent, as a user would. */
function answerPermissions(current: () => StandInPage): () => void {
  const timer = setInterval(() => {
    const controller = current().controller;
    for (const item of controller.getSnapshot().state.permissions) {
      if (item.state === "pending" || item.state === "failed") controller.respondPermission(item.key, { outcome: "selected", optionId: "allow" });
    }
  }, 3);
  return () => clearInterval(timer);
}

interface Played {
  readonly run: StandInRun;
  readonly page: StandInPage;
  readonly history: readonly TranscriptMessage[];
}

/** Plays the prompts; `random` decides when each goes, and with `drops` where the channel breaks. */
async function play(random: () => number, drops: number): Promise<Played> {
  const run = await startStandInRun(standIns, pages, { agent: AGENT, timeScale: 20, maxReconnectAttempts: 1_000 });
  sandbox = run.sandbox;
  const storage = memoryArea();
  let page = await run.open(storage);
  // The server queues prompts sent during a turn; a fresh session says so in the snapshot it is asked for.
  await eventually(() => phase(page) === "ready", "the first channel", 20_000);
  page.controller.requestSnapshot();
  await eventually(() => page.controller.getSnapshot().midTurnDelivery !== null, "durable delivery", 20_000);
  const stopAnswering = answerPermissions(() => page);
  const reload = async () => {
    page.controller.dispose();
    page = await run.open(storage);
  };
  // Often the drop takes the answer with it.
  asking.onAsk = () => {
    if (run.sandbox.drops < drops && random() < 0.5) run.sandbox.loseNextFromClient();
  };
  // Breaks the channel after a few frames; right after a drop, often inside the next auth or resume.
  const arm = () => {
    if (run.sandbox.drops >= drops || run.sandbox.dropArmed) return;
    run.sandbox.dropAfterFrames(random() < 0.3 ? 1 + Math.floor(random() * 3) : 1 + Math.floor(random() * 12));
  };
  const chaos = drops > 0 ? setInterval(arm, 2) : undefined;
  try {
    for (const [index, prompt] of PROMPTS.entries()) {
      // Between turns, or while the previous one still runs.
      if (random() < 0.5) await eventually(() => run.sandbox.finishedTurns.length === index, `turn ${index - 1}'s end`, 20_000);
      const holdAnswer = drops > 0 && random() < 0.15;
      if (holdAnswer) run.actions.answerNext("hang");
      const sent = page.controller.sendDurable(prompt, false).catch(() => {});
      if (drops > 0 && random() < 0.3 && run.sandbox.drops < drops) run.sandbox.drop();
      if (holdAnswer || (drops > 0 && random() < 0.15)) {
        await eventually(() => run.actions.actions.some((action) => action.prompt === prompt), `the action of ${prompt}`, 20_000);
        // Sometimes the page lives on while its answer hangs, past the prompt's own turn.
        if (random() < 0.4) await eventually(() => run.sandbox.finishedTurns.some((turn) => turn.prompt === prompt), `${prompt}'s turn`, 20_000);
        await reload();
      } else {
        await sent;
      }
    }
    await eventually(() => run.sandbox.finishedTurns.length === PROMPTS.length || undefined, "every turn", 30_000);
    // What the session did not use up breaks the quiet channel once it is back each time.
    if (chaos) clearInterval(chaos);
    run.sandbox.dropAfterFrames(undefined);
    while (run.sandbox.drops < drops) {
      const before = run.sandbox.connections;
      await eventually(() => phase(page) === "ready", "the channel", 20_000);
      run.sandbox.drop();
      await eventually(() => run.sandbox.connections > before || phase(page) !== "ready", "the drop", 20_000);
    }
    await eventually(() => phase(page) === "ready", "the last channel", 20_000);
    await eventually(() => !page.controller.getSnapshot().turnActive && run.sandbox.promptQueue.length === 0, "the idle page", 20_000);
    await eventually(() => page.controller.getSnapshot().queueRows.length === 0, "no queue row", 2_000).catch(() => {
      throw new Error(`queue rows left: ${JSON.stringify(page.controller.getSnapshot().queueRows)}`);
    });
    await eventually(() => loadOutbox(RUN_ID, Date.now(), { storage }).length === 0, "the settled outbox", 2_000);
    // A late repeat would show up here.
    await pause(50);
    return { run, page, history: await run.storedThread() };
  } finally {
    asking.onAsk = () => {};
    if (chaos) clearInterval(chaos);
    stopAnswering();
    run.actions.releaseHanging();
  }
}

describe("a session under drops and reloads", () => {
  let clean: { shown: unknown; turns: string[] } | undefined;

  it("plays cleanly once: every turn stored, shown once, each prompt at the agent once", async () => {
    const { run, page, history } = await play(seeded(0), 0);
    expect(run.sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(PROMPTS);
    const turns = liveTurns(page.controller.getSnapshot().state.transcript.messages);
    // Each prompt, then its whole reply in one message, in order.
    expect(turns).toEqual(
      PROMPTS.map(
        (prompt, index) =>
          `user:text:${prompt} / assistant:thought:Thinking about ${prompt}. text:Working on ${prompt}.  tool:call-${index} ${index === 2 ? "plan:Finish task 2|Report back " : ""}text:Done.`,
      ),
    );
    expect(history).toHaveLength(PROMPTS.length * 2);
    clean = { shown: shownTranscript(page), turns };
    // Stored and live turns read alike, so a page that loaded part of the thread compares with this one.
    expect(shownTranscript(page, history)).toEqual(clean.shown);
  }, 60_000);

  it.each(SEEDS)("delivers every prompt once through seed %i's drops and reloads, and shows the clean transcript", async (seed) => {
    expect(clean, "the clean run").toBeDefined();
    try {
      const { run, page, history } = await play(seeded(seed), DROPS_PER_SEED);
      // A lost answer and a frame count can both be armed at the last drop.
      expect(run.sandbox.drops).toBeGreaterThanOrEqual(DROPS_PER_SEED);
      expect(run.sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(PROMPTS);
      expect(shownTranscript(page)).toEqual(clean!.shown);
      const turns = liveTurns(page.controller.getSnapshot().state.transcript.messages);
      expect(turns).toEqual(clean!.turns.slice(clean!.turns.length - turns.length));
      // Every turn reached the stored thread once, in order.
      expect(history.filter((message) => message.author === "user").map((message) => message.blocks.map((b) => ("text" in b ? b.text : "")).join(""))).toEqual(PROMPTS);
    } catch (failure) {
      throw new Error(`seed ${seed}: ${failure instanceof Error ? failure.message : String(failure)}`, { cause: failure });
    }
  }, 60_000);
});
