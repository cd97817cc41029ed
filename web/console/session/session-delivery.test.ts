// @vitest-environment node
// The controller against the control-plane and sandbox stand-ins over real sockets: prompts
// reach the agent once across drops and reloads.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import type { ChatSandbox } from "../../../testing/sandbox/chat-sandbox";
import { loadOutbox } from "./outbox.ts";
import type { SessionController } from "./session-controller.ts";
import { memoryArea } from "./test-support/storage-areas.ts";
import { startStandInRun, type StandInPage } from "./test-support/stand-in-run.ts";
import { eventually } from "../../../testing/eventually";
import { seeded } from "../../../testing/seeded-random";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let standIns: FacadeStandIns;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());

const live: { controllers: SessionController[]; sandbox?: ChatSandbox } = { controllers: [] };
afterEach(async () => {
  for (const controller of live.controllers.splice(0)) controller.dispose();
  await live.sandbox?.close();
  standIns.reset();
});

type Page = StandInPage;

async function setUp() {
  const run = await startStandInRun(standIns, live.controllers);
  live.sandbox = run.sandbox;
  return run;
}

const phase = (page: Page) => page.controller.getSnapshot().status.phase;
/** The live transcript as author and text, notes aside. */
const shownLines = (page: Page) =>
  page.controller
    .getSnapshot()
    .state.transcript.messages.filter((m) => m.author !== "system")
    .map((m) => `${m.author}: ${m.blocks.map((b) => ("text" in b ? b.text : b.kind)).join("")}`);

describe("SessionController against the stand-ins", () => {
  it("resubmits a prompt whose answer was held across a reload once, with the same UUID, and keeps the resume point", async () => {
    const { sandbox, actions, open } = await setUp();
    const storage = memoryArea();
    const first = await open(storage);
    await eventually(() => phase(first) === "ready", "the first page's channel");
    await sandbox.agent.streamChunks("sess-1", 2);
    actions.answerNext("hang");
    void first.controller.sendDurable("hello", false).catch(() => {});
    await eventually(() => sandbox.agent.prompts.length === 1, "the prompt at the agent");
    const [entry] = loadOutbox("run_1", Date.now(), { storage });
    expect(entry).toMatchObject({ state: "sending", text: "hello" });
    expect(entry?.clientActionId).toMatch(UUID);
    first.controller.dispose();

    const second = await open(storage);
    expect(second.options[0]?.resumeCursor).toMatchObject({ runtimeId: "rt_1", lastSequence: expect.any(Number) });
    expect(second.options[0]?.resumeCursor?.lastSequence).toBeGreaterThan(0);
    await eventually(() => actions.submits === 2, "the resubmit");
    await eventually(() => loadOutbox("run_1", Date.now(), { storage }).length === 0, "the settled outbox");
    const submitted = standIns.planes.region.calls.filter((call) => call.method === "SubmitRunAction").map((call) => (call.request as { clientActionId: string }).clientActionId);
    expect(submitted).toEqual([entry?.clientActionId, entry?.clientActionId]);
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["hello"]);
    actions.releaseHanging();
  });

  it("settles a resubmitted prompt that the server answers with its first status, pending, though it was delivered since", async () => {
    const { sandbox, actions, open } = await setUp();
    const storage = memoryArea();
    const first = await open(storage);
    await eventually(() => phase(first) === "ready", "the first page's channel");
    sandbox.agent.holdTurns(true);
    await first.controller.sendDurable("first", false);
    await eventually(() => sandbox.agent.heldTurns === 1, "the running turn");
    // Queued behind the turn; the answer never reaches this page.
    actions.answerNext("hang");
    void first.controller.sendDurable("second", false).catch(() => {});
    await eventually(() => sandbox.promptQueue.some((prompt) => prompt.text === "second"), "the queued prompt");
    sandbox.agent.holdTurns(false);
    sandbox.agent.finishTurn();
    // The page lives on past the queued prompt's own turn, its echo and its end.
    await eventually(() => sandbox.finishedTurns.length === 2, "the second turn's end");
    await eventually(() => first.controller.getSnapshot().state.transcript.messages.some((m) => m.blocks.some((b) => "text" in b && b.text === "echo: second")), "the second reply");
    expect(loadOutbox("run_1", Date.now(), { storage })).toMatchObject([{ text: "second", state: "sending" }]);
    first.controller.dispose();

    const second = await open(storage);
    await eventually(() => actions.submits === 3, "the resubmit");
    await eventually(() => second.controller.getSnapshot().queueRows.length === 0 || undefined, "no queue row", 5_000).catch(() => {
      throw new Error(`rows left: ${JSON.stringify(second.controller.getSnapshot().queueRows)}`);
    });
    await eventually(() => loadOutbox("run_1", Date.now(), { storage }).length === 0, "the settled outbox");
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["first", "second"]);
    actions.releaseHanging();
  });

  it("keeps the row of a resubmitted prompt that still waits in the server's queue until it is delivered", async () => {
    const { sandbox, actions, open } = await setUp();
    const storage = memoryArea();
    const first = await open(storage);
    await eventually(() => phase(first) === "ready", "the first page's channel");
    sandbox.agent.holdTurns(true);
    await first.controller.sendDurable("first", false);
    await eventually(() => sandbox.agent.heldTurns === 1, "the running turn");
    actions.answerNext("hang");
    void first.controller.sendDurable("second", false).catch(() => {});
    await eventually(() => sandbox.promptQueue.some((prompt) => prompt.text === "second"), "the queued prompt");
    first.controller.dispose();

    const second = await open(storage);
    await eventually(() => actions.submits === 3, "the resubmit");
    const queued = () => second.controller.getSnapshot().queueRows.map((row) => `${row.text}:${row.status}`);
    await eventually(() => queued().join() === "second:queued", "the queued row");
    // A snapshot asked for later still lists it: the row stays.
    second.controller.requestSnapshot();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(queued()).toEqual(["second:queued"]);
    sandbox.agent.holdTurns(false);
    sandbox.agent.finishTurn();
    await eventually(() => sandbox.finishedTurns.length === 2, "the second turn's end");
    await eventually(() => second.controller.getSnapshot().queueRows.length === 0, "no queue row");
    await eventually(() => loadOutbox("run_1", Date.now(), { storage }).length === 0, "the settled outbox");
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["first", "second"]);
    actions.releaseHanging();
  });

  it("submits while the channel is down and the prompt still reaches the agent once", async () => {
    const { sandbox, actions, open } = await setUp();
    const page = await open(memoryArea());
    await eventually(() => phase(page) === "ready", "the channel");
    sandbox.drop();
    await eventually(() => phase(page) !== "ready", "the drop");
    await page.controller.sendDurable("while away", false);
    await eventually(() => phase(page) === "ready", "the channel again");
    await eventually(() => sandbox.finishedTurns.length === 1, "the turn");
    expect(actions.actions.map((action) => action.prompt)).toEqual(["while away"]);
    // Sent by this page, so not sent again when the channel came back.
    expect(actions.submits).toBe(1);
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["while away"]);
    expect(page.controller.getSnapshot().queueRows).toEqual([]);
  });

  it("shows a prompt sent while the channel reconnects at once, and after the turn the channel missed once it is back", async () => {
    // The channel stays down until the test brings it back.
    const run = await startStandInRun(standIns, live.controllers, { reconnectDelayMs: 60_000 });
    live.sandbox = run.sandbox;
    const { sandbox } = run;
    const page = await run.open(memoryArea());
    await eventually(() => phase(page) === "ready", "the channel");
    sandbox.agent.holdTurns(true);
    await page.controller.sendDurable("first", false);
    await sandbox.agent.streamChunks("sess-1", 1, "seen");
    await eventually(() => shownLines(page).at(-1)?.endsWith("seen 0"), "the reply so far");
    sandbox.drop();
    await eventually(() => phase(page) === "reconnecting", "the channel reconnecting");
    // The turn goes on and ends while the page cannot hear it.
    await sandbox.agent.streamChunks("sess-1", 1, "missed");
    sandbox.agent.holdTurns(false);
    sandbox.agent.finishTurn();
    await eventually(() => sandbox.finishedTurns.length === 1, "the first turn's end");

    await page.controller.sendDurable("second", false);
    expect(phase(page)).toBe("reconnecting");
    expect(shownLines(page)).toEqual(["user: first", "assistant: echo: firstseen 0", "user: second"]);

    page.controller.reconnect();
    await eventually(() => sandbox.finishedTurns.length === 2, "the second turn's end");
    await eventually(() => phase(page) === "ready" && shownLines(page).at(-1) === "assistant: echo: second", "the second reply");
    expect(shownLines(page)).toEqual(["user: first", "assistant: echo: firstseen 0missed 0", "user: second", "assistant: echo: second"]);
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["first", "second"]);
  });

  it("answers the agent's permission through the attach client and records the decision", async () => {
    const { sandbox, open } = await setUp();
    const page = await open(memoryArea());
    await eventually(() => phase(page) === "ready", "the channel");
    const answer = sandbox.agent.requestPermission("sess-1", "edit");
    await eventually(() => page.controller.getSnapshot().state.permissions.length === 1, "the permission");
    const [item] = page.controller.getSnapshot().state.permissions;
    expect(page.controller.respondPermission(item!.key, { outcome: "selected", optionId: "allow" })).toBe(true);
    await expect(answer).resolves.toMatchObject({ outcome: { outcome: "selected", optionId: "allow" } });
    await eventually(() => standIns.lastCall("region", "RespondToPermission"), "the recorded decision");
    expect(standIns.lastCall("region", "RespondToPermission")?.request).toMatchObject({ runId: "run_1", selectedOptionId: "allow" });
  });

  it("puts a permission whose answer a drop lost back to pending, and the second answer reaches the agent", async () => {
    const { sandbox, open } = await setUp();
    const page = await open(memoryArea());
    await eventually(() => phase(page) === "ready", "the channel");
    const answer = sandbox.agent.requestPermission("sess-1", "edit");
    await eventually(() => page.controller.getSnapshot().state.permissions.length === 1, "the permission");
    const key = page.controller.getSnapshot().state.permissions[0]!.key;
    sandbox.loseNextFromClient();
    expect(page.controller.respondPermission(key, { outcome: "selected", optionId: "allow" })).toBe(true);
    expect(page.controller.getSnapshot().state.permissions).toEqual([]);
    await eventually(() => page.controller.getSnapshot().state.permissions.find((item) => item.key === key && item.state === "pending"), "the card pending again");
    expect(page.controller.respondPermission(key, { outcome: "selected", optionId: "allow" })).toBe(true);
    await expect(answer).resolves.toMatchObject({ outcome: { outcome: "selected", optionId: "allow" } });
  });

  it("shows a turn's prompt and whole reply once on a page reloaded while the turn runs", async () => {
    const { sandbox, open } = await setUp();
    const storage = memoryArea();
    const first = await open(storage);
    await eventually(() => phase(first) === "ready", "the first page's channel");
    sandbox.agent.holdTurns(true);
    await first.controller.sendDurable("long task", false);
    await eventually(() => sandbox.agent.heldTurns === 1, "the running turn");
    await sandbox.agent.streamChunks("sess-1", 2, "step");
    const lines = (page: Page) =>
      page.controller
        .getSnapshot()
        .state.transcript.messages.filter((m) => m.author !== "system")
        .map((m) => `${m.author}: ${m.blocks.map((b) => ("text" in b ? b.text : b.kind)).join("")}`);
    await eventually(() => lines(first).at(-1)?.endsWith("step 1"), "the reply so far");
    first.controller.dispose();

    // The stored thread holds finished turns only; the replay has to bring this one whole.
    const second = await open(storage);
    expect(second.history).toEqual([]);
    await eventually(() => phase(second) === "ready", "the second page's channel");
    await sandbox.agent.streamChunks("sess-1", 1, "after");
    sandbox.agent.finishTurn();
    await eventually(() => second.controller.getSnapshot().state.lastStopReason !== null, "the turn's end");
    expect(lines(second)).toEqual(["user: long task", "assistant: echo: long taskstep 0step 1after 0"]);
  });

  it("withdraws a held prompt over the channel, so the agent never gets it", async () => {
    const { sandbox, actions, open } = await setUp();
    const page = await open(memoryArea());
    await eventually(() => phase(page) === "ready", "the channel");
    // A fresh session reports its delivery mode in the snapshot it is asked for.
    expect(page.controller.requestSnapshot()).toBe(true);
    await eventually(() => page.controller.getSnapshot().midTurnDelivery !== null, "durable delivery");
    sandbox.agent.holdTurns(true);
    await page.controller.sendDurable("first", false);
    await eventually(() => page.controller.getSnapshot().turnActive, "the turn");
    await page.controller.sendDurable("second", false);
    await eventually(() => page.controller.getSnapshot().queueRows.some((row) => row.status === "queued"), "the queued row");
    const [row] = page.controller.getSnapshot().queueRows;
    expect(page.controller.withdrawQueued(row!.id)).toBe(true);
    await eventually(() => sandbox.promptQueue.length === 0, "the withdraw at the sandbox");
    sandbox.agent.finishTurn();
    await eventually(() => sandbox.finishedTurns.length === 1, "the turn's end");
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(sandbox.agent.prompts.map((prompt) => prompt.text)).toEqual(["first"]);
    expect(actions.submits).toBe(2);
    expect(page.controller.getSnapshot().queueRows).toEqual([]);
  });
});


describe("SessionController under drops and reloads", () => {
  // Thirty seeded runs, each dropping the socket or reloading the page about ten times; a seed that once failed joins this list.
  it.each(Array.from({ length: 30 }, (_, index) => index + 1))("delivers every prompt to the agent exactly once (seed %i)", async (seed) => {
    const random = seeded(seed);
    const { sandbox, actions, open } = await setUp();
    const storage = memoryArea();
    let page = await open(storage);
    const prompts = Array.from({ length: 12 }, (_, index) => `prompt ${seed}-${index}`);
    try {
      for (const prompt of prompts) {
        await eventually(() => phase(page) === "ready", "the channel");
        const roll = random();
        if (roll < 0.25) actions.answerNext("hang");
        const sent = page.controller.sendDurable(prompt, false).catch(() => {});
        // Break the channel between the submit and its echo, or reload the page.
        if (random() < 0.5) sandbox.drop();
        if (roll < 0.25 || random() < 0.3) {
          await eventually(() => actions.actions.some((action) => action.prompt === prompt), "the action");
          page.controller.dispose();
          page = await open(storage);
        } else {
          await sent;
        }
      }
      await eventually(() => phase(page) === "ready", "the last channel");
      await eventually(() => loadOutbox("run_1", Date.now(), { storage }).length === 0, "the settled outbox", 10_000);
      await eventually(() => sandbox.agent.prompts.length >= prompts.length || undefined, "every prompt at the agent", 10_000);
      // A late repeat would show up here.
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect([...sandbox.agent.prompts.map((p) => p.text)].sort()).toEqual([...prompts].sort());
    } catch (failure) {
      throw new Error(`seed ${seed}: ${String(failure)}`);
    } finally {
      actions.releaseHanging();
    }
  }, 60_000);
});
