import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAcpClientState, type AcpClientState } from "../chat/acp-client-options.ts";
import type { AskUserRequest, PermissionOption, PermissionRequestEvent, PlanReviewRequest } from "../chat/acp-events.ts";
import { loadOutbox, outboxKey, saveOutbox, type OutboxEntry } from "./outbox.ts";
import { readCursor } from "./resume-cursor-store.ts";
import { allowsInsecureLocalhost } from "./session-connection.ts";
import { permissionRecordId, type SessionController, type SubmitPrompt } from "./session-controller.ts";
import { ConnectionErrorTexts, SessionTexts } from "./session-texts.ts";
import { startController, textsBy, userTexts, type ControllerHarness } from "./test-support/controller-harness.ts";
import { memoryArea, refusingArea } from "./test-support/storage-areas.ts";

beforeEach(() => void vi.useFakeTimers({ now: Date.UTC(2026, 0, 1) }));
afterEach(() => void vi.useRealTimers());

const durableState = { ...initialAcpClientState, midTurnDelivery: "next_step" } as AcpClientState;
const binding = { runId: "r1", routeKind: "acp" as const, attachSessionId: "a1", runtimeSessionId: "s1", runtimeId: "rt1", threadId: "th1", assignmentGeneration: 1, nativeSessionId: "n1" };

function permission(requestId: string | number, toolCallId: string, options: readonly PermissionOption[]): PermissionRequestEvent {
  return { requestId, toolCallId, title: "Run a command", options, raw: {}, forcePrompt: false };
}

function planReview(requestId: string, options: readonly PermissionOption[] = []): PlanReviewRequest {
  return {
    requestId,
    toolCallId: "",
    title: "Proposed plan",
    proposal: { proposalId: requestId, entries: [], source: "permission" },
    options,
    raw: {},
    forcePrompt: false,
    transition: "exit_plan_mode",
  };
}

function question(requestId: string, text: string): AskUserRequest {
  return { requestId, question: text, options: [] };
}

async function settle(ms = 0): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
}

function ready(h: ControllerHarness): void {
  h.connection.phase("ready");
}

function startTurn(h: ControllerHarness): void {
  h.connection.callbacks.onMessageDelta?.({ role: "assistant", text: "working" });
  h.controller.getSnapshot();
}

/** A controller in a turn, with durable delivery on and the next submit accepted as "x1". */
async function midTurnWithDurableDelivery(): Promise<ControllerHarness> {
  const h = startController();
  ready(h);
  h.connection.callbacks.onStateChange?.(durableState);
  startTurn(h);
  await settle(50);
  h.submitAnswers.push({ status: "ok", action: { id: "x1", status: "pending" } });
  return h;
}

describe("SessionController delivery", () => {
  it("shows an idle-time prompt once although its echo arrives, live or replayed", async () => {
    const h = startController();
    ready(h);
    h.submitAnswers.push({ status: "ok", action: { id: "x1", status: "delivered" } });
    await h.controller.sendDurable("hello", false);
    expect(h.submits).toEqual([{ runId: "r1", clientActionId: "uuid-1", prompt: "hello", interruptActiveTurn: false }]);
    expect(h.controller.getSnapshot().state.transcript.messages[0]?.messageId).toBe("client-action:uuid-1");
    h.connection.callbacks.onMessageDelta?.({ role: "user", text: "hello", actionId: "x1" });
    h.connection.callbacks.onMessageDelta?.({ role: "user", text: "hello", actionId: "x1", replayed: true });
    h.connection.callbacks.onMessageDelta?.({ role: "user", text: "hello", authorUserId: "u2", actionId: "x2" });
    await settle(50);
    expect(userTexts(h.controller.getSnapshot().state)).toEqual(["hello", "hello"]);
    expect(h.controller.getSnapshot()).toMatchObject({ turnActive: true, driver: { userId: "u2" } });
    expect(h.storage.getItem(outboxKey("r1"))).toBeNull();
  });

  it("holds a mid-turn prompt as a queue row until the server reports it delivered", async () => {
    const h = await midTurnWithDurableDelivery();
    await h.controller.sendDurable("later", false);
    expect(h.submits[0]).toMatchObject({ kind: "steer", interruptActiveTurn: false });
    expect(h.controller.getSnapshot().queueRows).toEqual([{ id: "uuid-1", text: "later", status: "sending", actionId: "x1", mine: true }]);
    h.connection.callbacks.onPromptQueue?.([{ actionId: "x1", text: "later", state: "queued", authorUserId: "me" }]);
    await settle(50);
    expect(h.controller.getSnapshot().queueRows).toEqual([{ id: "uuid-1", text: "later", status: "queued", actionId: "x1", mine: true }]);
    expect(loadOutbox("r1", Date.now(), { storage: h.storage })).toHaveLength(1);
    h.connection.callbacks.onPromptQueue?.([{ actionId: "x1", text: "later", state: "delivered" }]);
    await settle(50);
    expect(h.controller.getSnapshot().queueRows).toEqual([]);
    expect(h.storage.getItem(outboxKey("r1"))).toBeNull();
  });

  // The channel can report a held prompt delivered before the control plane answers its submit, or a
  // reloaded page resubmits one that a previous page already saw delivered.
  it.each([
    ["its echo came first", "pending", (h: ControllerHarness) => h.connection.callbacks.onMessageDelta?.({ role: "user", text: "later", actionId: "x1" })],
    ["the queue reported it delivered first", "pending", (h: ControllerHarness) => h.connection.callbacks.onPromptQueue?.([{ actionId: "x1", text: "later", state: "delivered" }])],
    ["the server answers it delivered", "delivered", () => {}],
  ] as const)("settles a held prompt when %s", async (_case, status, overtake) => {
    let answer: (result: Awaited<ReturnType<SubmitPrompt>>) => void = () => {};
    const h = startController({ submitPrompt: () => new Promise((resolve) => (answer = resolve)) });
    ready(h);
    h.connection.callbacks.onStateChange?.(durableState);
    startTurn(h);
    await settle(50);
    const sent = h.controller.sendDurable("later", false);
    overtake(h);
    h.connection.callbacks.onTurnEnded?.("end_turn", undefined);
    answer({ status: "ok", action: { id: "x1", status } });
    await sent;
    await settle(50);
    expect(h.controller.getSnapshot().queueRows).toEqual([]);
    expect(h.storage.getItem(outboxKey("r1"))).toBeNull();
    expect(h.controller.getSnapshot().turnActive).toBe(false);
  });

  it("withdraws a queued prompt only when the withdraw went out, and send-now submits once only then", async () => {
    const h = await midTurnWithDurableDelivery();
    await h.controller.sendDurable("queued one", false);
    h.connection.refused.add("withdrawQueuedPrompt");
    expect(await h.controller.sendQueuedNow("uuid-1")).toBe(false);
    expect(h.submits).toHaveLength(1);
    expect(h.controller.getSnapshot().error).toBe(ConnectionErrorTexts.ready);
    expect(h.controller.getSnapshot().queueRows).toHaveLength(1);
    h.connection.refused.clear();
    expect(await h.controller.sendQueuedNow("uuid-1")).toBe(true);
    expect(h.connection.callsOf("withdrawQueuedPrompt")).toEqual([["x1"], ["x1"]]);
    expect(h.submits.map((s) => [s.prompt, s.kind, s.interruptActiveTurn])).toEqual([
      ["queued one", "steer", false],
      ["queued one", "interrupt", true],
    ]);
  });

  it("keeps a failed submit as a failed row that can be retried", async () => {
    const h = startController();
    ready(h);
    h.submitAnswers.push({ status: "error", error: "Quota exceeded." });
    await expect(h.controller.sendDurable("try me", false)).rejects.toThrow("Quota exceeded.");
    expect(h.controller.getSnapshot().queueRows).toEqual([{ id: "uuid-1", text: "try me", status: "failed", mine: true, error: "Quota exceeded." }]);
    expect(await h.controller.retryQueued("uuid-1")).toBe(true);
    expect(h.submits.map((s) => s.clientActionId)).toEqual(["uuid-1", "uuid-2"]);
    expect(h.controller.getSnapshot().queueRows).toEqual([]);
  });

  it.each([
    ["failed", SessionTexts.rejected, true],
    ["cancelled", SessionTexts.rejected, true],
    ["delivery_unknown", SessionTexts.deliveryUnknown, false],
  ] as const)("an action answered %s shows %s", async (status, text, raised) => {
    const h = startController();
    ready(h);
    h.submitAnswers.push({ status: "ok", action: { id: "x1", status } });
    const sent = h.controller.send("hm");
    expect(await sent).toBe(!raised);
    const snapshot = h.controller.getSnapshot();
    if (raised) expect(snapshot.queueRows[0]).toMatchObject({ status: "failed", error: text });
    else expect(snapshot.error).toBe(text);
  });

  it("makes an action id of time and randomness where UUIDs are missing", async () => {
    const h = startController({}, { randomUUID: null, random: () => 0.5 });
    await h.controller.sendDurable("hi", false);
    expect(h.submits[0]?.clientActionId).toBe(`action-${Date.now().toString(36)}-${(2 ** 47).toString(36)}`);
  });

  it("turns a thrown error into the entry's error", async () => {
    const h = startController();
    h.submitAnswers.push(new Error("socket hang up"), new Error(""));
    await expect(h.controller.sendDurable("a", false)).rejects.toThrow("socket hang up");
    await expect(h.controller.sendDurable("b", false)).rejects.toThrow(SessionTexts.notSent);
  });

  it("reloads a stale page once, then asks for a reload instead", async () => {
    const storage = memoryArea();
    const stale = () => Object.assign(new Error("x"), { name: "UnrecognizedActionError" });
    const first = startController({}, { storage });
    first.submitAnswers.push(stale());
    await first.controller.sendDurable("one", false);
    expect(first.reloads).toBe(1);
    // Left "sending": the reloaded page submits it again.
    expect(loadOutbox("r1", Date.now(), { storage }).map((e) => e.state)).toEqual(["sending"]);
    const second = startController({}, { storage });
    second.submitAnswers.push(stale(), stale());
    await expect(second.controller.sendDurable("two", false)).rejects.toThrow(SessionTexts.reloadToSend);
    expect(second.reloads).toBe(0);
  });

  it("resubmits only its own thread's entries after a reload, once, with their own ids", async () => {
    const storage = memoryArea();
    const entry = (id: string, threadId: string): OutboxEntry => ({ clientActionId: id, text: `text ${id}`, kind: "prompt", state: "sending", held: false, createdAt: Date.now() - 1_000, threadId });
    saveOutbox("r1", [entry("main-1", "")], { storage });
    saveOutbox("r1", [entry("side-1", "t2"), { ...entry("side-2", "t2"), state: "failed", error: "x" }], { storage, threadId: "t2" });
    const side = startController({ threadId: "t2" }, { storage });
    expect(side.controller.getSnapshot().queueRows.map((row) => row.id)).toEqual(["side-1", "side-2"]);
    side.connection.phase("ready");
    side.connection.phase("reconnecting");
    side.connection.phase("ready");
    await settle();
    expect(side.submits.map((s) => [s.clientActionId, s.threadId])).toEqual([["side-1", "t2"]]);
    expect(loadOutbox("r1", Date.now(), { storage }).map((e) => e.clientActionId)).toEqual(["main-1"]);
    const main = startController({}, { storage });
    main.connection.phase("ready");
    await settle();
    expect(main.submits.map((s) => [s.clientActionId, s.threadId])).toEqual([["main-1", undefined]]);
    expect(loadOutbox("r1", Date.now(), { storage, threadId: "t2" }).map((e) => e.clientActionId)).toEqual(["side-2"]);
  });

  // The earlier page may have shown the echo before it went; the reloaded page learns of it only
  // from a replayed echo or the stored thread, so it adds no copy of its own.
  it.each([
    ["its echo is replayed", true],
    ["its echo came before the resume point", false],
  ] as const)("shows a prompt resubmitted after a reload once when %s", async (_case, replayed) => {
    const storage = memoryArea();
    saveOutbox("r1", [{ clientActionId: "c1", text: "again", kind: "prompt", state: "sending", held: false, createdAt: Date.now() - 1_000, threadId: "" }], { storage });
    const h = startController({}, { storage });
    h.submitAnswers.push({ status: "ok", action: { id: "x1", status: "delivered" } });
    ready(h);
    await settle();
    if (replayed) h.connection.callbacks.onMessageDelta?.({ role: "user", text: "again", actionId: "x1", replayed: true });
    await settle(50);
    expect(h.submits.map((s) => s.clientActionId)).toEqual(["c1"]);
    expect(userTexts(h.controller.getSnapshot().state)).toEqual(replayed ? ["again"] : []);
    expect(h.storage.getItem(outboxKey("r1"))).toBeNull();
  });

  // A reload aborts the request. Chromium rejects it after "pagehide", WebKit ("Load failed")
  // after "beforeunload" but before "pagehide".
  it.each([
    ["pagehide", new TypeError("Failed to fetch")],
    ["beforeunload", new TypeError("Load failed")],
  ])("leaves a prompt sending when the page goes away mid-submit (rejected after %s), so the next page resubmits it", async (event, error) => {
    const storage = memoryArea();
    let fail: (error: Error) => void = () => {};
    const h = startController({ submitPrompt: () => new Promise((_, reject) => (fail = reject)) }, { storage });
    ready(h);
    const sent = h.controller.sendDurable("mid reload", false);
    h.window.dispatch(event);
    fail(error);
    await sent;
    expect(loadOutbox("r1", Date.now(), { storage })).toEqual([expect.objectContaining({ text: "mid reload", state: "sending" })]);
    expect(h.controller.getSnapshot().error).toBeNull();
  });

  it("works on storage that throws on every read and write", async () => {
    const h = startController({}, { storage: refusingArea() });
    ready(h);
    h.connection.callbacks.onBinding?.(binding);
    h.connection.callbacks.onSequence?.(4);
    h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, contextPercent: 10 });
    await h.controller.sendDurable("still works", false);
    await settle(2_000);
    h.window.dispatch("pagehide");
    expect(userTexts(h.controller.getSnapshot().state)).toEqual(["still works"]);
  });
});

describe("SessionController answers", () => {
  const options = [
    { optionId: "yes", name: "Allow", kind: "allow_once" },
    { optionId: "no", name: "Reject", kind: "reject_once" },
  ];

  function withPermission(requestId: string | number) {
    const h = startController();
    ready(h);
    h.connection.callbacks.onBinding?.(binding);
    h.connection.callbacks.onPermissionRequest?.(permission(requestId, "tc1", options));
    return h;
  }

  it.each([
    ["42", "s1", "perm_r1_s1_42"],
    ["perm_r1_x", "s1", "perm_r1_x"],
    ["42", "", "42"],
  ])("records permission %s (runtime session %s) as %s", (requestId, session, expected) => {
    expect(permissionRecordId("r1", requestId, session || undefined)).toBe(expected);
  });

  it("answers over the channel, then records the decision", async () => {
    const h = withPermission(42);
    await settle(50);
    expect(h.controller.respondPermission("42", { outcome: "selected", optionId: "yes" })).toBe(true);
    expect(h.connection.callsOf("respondPermission")).toEqual([[42, { outcome: "selected", optionId: "yes" }]]);
    expect(h.records).toEqual([{ runId: "r1", permissionRequestId: "perm_r1_s1_42", decision: "approve", selectedOptionId: "yes" }]);
    expect(h.controller.getSnapshot().state.permissions).toEqual([]);
    expect(h.controller.respondPermission("42", { outcome: "cancelled" })).toBe(false);
  });

  it("marks a permission failed with the connection's reason when the answer could not go out", async () => {
    const h = withPermission("7");
    await settle(50);
    h.connection.refused.add("respondPermission");
    h.connection.attachmentRole = "observer";
    expect(h.controller.respondPermission("7", { outcome: "cancelled" })).toBe(false);
    expect(h.controller.getSnapshot().state.permissions[0]).toMatchObject({ state: "failed", error: ConnectionErrorTexts.observer });
    expect(h.records).toEqual([]);
  });

  it.each([
    [{ approved: true }, { outcome: "selected", optionId: "yes" }, "approve"],
    [{ approved: false }, { outcome: "selected", optionId: "no" }, "deny"],
    [{ approved: true, optionId: "no" }, { outcome: "selected", optionId: "no" }, "deny"],
  ])("approves from the thread view: %o", async (approval, outcome, decision) => {
    const h = withPermission("9");
    await settle(50);
    h.controller.approveTool({ approvalId: "9", ...approval });
    expect(h.connection.callsOf("respondPermission")).toEqual([["9", outcome]]);
    expect(h.records).toEqual([expect.objectContaining({ decision })]);
  });

  it("approves without a matching option as a cancel, and refuses unknown or unsent approvals", async () => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onPermissionRequest?.(permission("3", "t", [{ optionId: "k", name: "Other", kind: "other" }]));
    h.connection.callbacks.onPermissionRequest?.(permission("4", "u", []));
    await settle(50);
    expect(() => h.controller.approveTool({ approvalId: "nope", approved: true })).toThrow(SessionTexts.permissionGone);
    h.controller.approveTool({ approvalId: "3", approved: true });
    expect(h.connection.callsOf("respondPermission")).toEqual([["3", { outcome: "cancelled" }]]);
    expect(h.records).toEqual([expect.objectContaining({ decision: "cancel", selectedOptionId: "" })]);
    h.connection.refused.add("respondPermission");
    expect(() => h.controller.approveTool({ approvalId: "4", approved: false })).toThrow(ConnectionErrorTexts.ready);
  });

  it("approves an emulated plan by leaving plan mode first and asking for the work once plan mode is off", async () => {
    const h = startController();
    ready(h);
    const planOn = { ...initialAcpClientState, planMode: { active: true, emulated: true } };
    h.connection.callbacks.onStateChange?.(planOn);
    h.connection.callbacks.onPlanReviewRequest?.(planReview("emulated-plan:1"));
    await settle(50);
    expect(h.controller.respondPlanReview("emulated-plan:1", "approve")).toBe(true);
    expect(h.connection.callsOf("setEmulatedPlanMode")).toEqual([[false]]);
    await settle();
    expect(h.submits).toEqual([]);
    expect(h.controller.getSnapshot().state.planReviews).toHaveLength(1);
    h.connection.callbacks.onStateChange?.({ ...planOn, planMode: { active: false, emulated: true } });
    await settle();
    expect(h.controller.getSnapshot().state.planReviews).toEqual([]);
    expect(h.submits.map((s) => s.prompt)).toEqual([SessionTexts.implementPlan]);
  });

  it("dismisses an emulated plan on any other decision, and maps other reviews onto the agent's options", async () => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onPlanReviewRequest?.(planReview("emulated-plan:2"));
    h.connection.callbacks.onPlanReviewRequest?.(planReview("p8"));
    h.connection.callbacks.onPlanReviewRequest?.(planReview("p9", options));
    h.connection.callbacks.onPlanReviewRequest?.(planReview("p10", options));
    await settle(50);
    expect(h.controller.respondPlanReview("emulated-plan:2", "request_changes")).toBe(true);
    // Nothing to approve with: the card says so and nothing goes out.
    expect(h.controller.respondPlanReview("p8", "approve")).toBe(false);
    expect(h.controller.getSnapshot().state.planReviews).toEqual([
      expect.objectContaining({ key: "p8", state: "failed", error: SessionTexts.noOption }),
      expect.objectContaining({ key: "p9" }),
      expect.objectContaining({ key: "p10" }),
    ]);
    expect(h.controller.respondPlanReview("p9", "approve")).toBe(true);
    expect(h.controller.respondPlanReview("p10", "request_changes")).toBe(true);
    expect(h.connection.callsOf("respondPermission")).toEqual([
      ["p9", { outcome: "selected", optionId: "yes" }],
      ["p10", { outcome: "cancelled" }],
    ]);
    expect(h.records).toEqual([expect.objectContaining({ decision: "approve", selectedOptionId: "yes" }), expect.objectContaining({ decision: "cancel" })]);
    expect(h.connection.callsOf("setEmulatedPlanMode")).toEqual([]);
  });

  it("holds a question's answer until the channel is ready", async () => {
    const h = startController();
    h.connection.phase("connecting");
    h.connection.callbacks.onAskUser?.(question("q1", "Which?"));
    await settle(50);
    expect(h.controller.respondAskUser("q1", ["a", "b"])).toBe(true);
    expect(h.connection.callsOf("respondAskUser")).toEqual([]);
    expect(h.controller.getSnapshot().state.askUsers[0]).toMatchObject({ state: "sending" });
    h.connection.phase("ready");
    expect(h.connection.callsOf("respondAskUser")).toEqual([["q1", ["a", "b"]]]);
    const snapshot = h.controller.getSnapshot();
    expect(snapshot.state.askUsers).toEqual([]);
    expect(textsBy(snapshot.state, "system")).toEqual(["Asked: Which?\nAnswered: a, b"]);
  });

  it("refuses an observer's answer to a question", async () => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onControllerChange?.({ role: "observer", canTakeControl: true });
    h.connection.callbacks.onAskUser?.(question("q1", "Which?"));
    await settle(50);
    expect(h.controller.respondAskUser("q1", "x")).toBe(false);
    expect(h.controller.getSnapshot().state.askUsers[0]).toMatchObject({ state: "failed", error: ConnectionErrorTexts.observer });
  });
});

describe("SessionController channel", () => {
  it("waits for the run before it opens the channel", async () => {
    const answers = [{ status: "provisioning", bootDetail: "Starting" }, { status: "running" }];
    const h = startController({ initialRunStatus: "queued", fetchRunStatus: async () => answers.shift() ?? { status: "running" } });
    await settle();
    expect(h.connections).toHaveLength(0);
    expect(h.controller.getSnapshot()).toMatchObject({ attachPending: true, bootDetail: "Starting" });
    await settle(250);
    expect(h.connections).toHaveLength(1);
    expect(h.connection.options).toMatchObject({ runId: "r1", threadMode: "new" });
    expect(h.connection.started).toBe(true);
  });

  it("opens nothing when read-only and writes no outbox", () => {
    const storage = memoryArea({ [outboxKey("r1")]: JSON.stringify([{ clientActionId: "c", text: "t", createdAt: Date.now() }]) });
    const h = startController({ readOnly: true }, { storage });
    expect(h.connections).toHaveLength(0);
    expect(h.controller.getSnapshot()).toMatchObject({ queueRows: [], disabled: true, sendingDisabled: true, status: { message: SessionTexts.readOnly } });
  });

  it.each([
    [{ protocol: "http:", hostname: "localhost" }, true],
    [{ protocol: "http:", hostname: "127.0.0.1" }, true],
    [{ protocol: "http:", hostname: "[::1]" }, true],
    [{ protocol: "https:", hostname: "localhost" }, false],
    [{ protocol: "http:", hostname: "console.example" }, false],
    [undefined, false],
  ])("allows insecure loopback transport for %o: %s", (location, allowed) => {
    expect(allowsInsecureLocalhost(location)).toBe(allowed);
  });

  it("rewrites the cursor when a new binding comes at an equal sequence, and flushes it on pagehide", async () => {
    const h = startController({ threadId: "t1" });
    ready(h);
    h.connection.callbacks.onBinding?.(binding);
    h.connection.callbacks.onSequence?.(5);
    await settle(1_000);
    expect(readCursor("r1", "t1", h.storage)).toMatchObject({ runtimeId: "rt1", lastSequence: 5 });
    h.connection.callbacks.onBinding?.({ ...binding, runtimeId: "rt2", assignmentGeneration: 2 });
    h.connection.callbacks.onSequence?.(5);
    h.window.dispatch("pagehide");
    expect(readCursor("r1", "t1", h.storage)).toMatchObject({ runtimeId: "rt2", assignmentGeneration: 2, lastSequence: 5 });
    const next = startController({ threadId: "t1" }, { storage: h.storage });
    expect(next.connection.options.resumeCursor).toMatchObject({ runtimeId: "rt2", lastSequence: 5 });
  });

  it("follows the window's online state and tears the channel down on dispose", () => {
    const h = startController();
    h.window.dispatch("offline");
    expect(h.connection.online).toBe(false);
    h.window.dispatch("online");
    expect(h.connection.online).toBe(true);
    h.controller.dispose();
    expect(h.connection.disposed).toBe(true);
    expect(h.window.listenerCount()).toBe(0);
  });

  it("fills usage from the cache until the channel reports its own", () => {
    const storage = memoryArea({ "mzx:acp-context:r1:primary": JSON.stringify({ contextPercent: 30, usage: { used: 3, size: 10 } }) });
    const h = startController({}, { storage });
    expect(h.controller.getSnapshot().chatState.contextPercent).toBe(30);
    h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, sessionTitle: "T" });
    expect(h.controller.getSnapshot().chatState).toMatchObject({ contextPercent: 30, sessionTitle: "T" });
    h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, usage: { used: 5, size: 10 } });
    expect(h.controller.getSnapshot().chatState.contextPercent).toBeNull();
    expect(JSON.parse(storage.getItem("mzx:acp-context:r1:primary") ?? "")).toMatchObject({ usage: { used: 5, size: 10 }, contextPercent: null });
  });

  it("reports relocation while the run lives and its channel is down, and reconnects", async () => {
    const h = startController();
    ready(h);
    h.connection.phase("reconnecting");
    await settle(10_000);
    expect(h.controller.getSnapshot()).toMatchObject({ relocating: true, relocatingSince: Date.now() });
    expect(h.connection.reconnects).toBe(1);
    h.connection.phase("ready");
    expect(h.controller.getSnapshot()).toMatchObject({ relocating: false, relocatingSince: null });
  });
});

describe("SessionController timing", () => {
  it("sends a typing hint at most every 2 seconds and one end of typing", async () => {
    const h = startController();
    ready(h);
    h.controller.notifyTyping();
    await settle(1_000);
    h.controller.notifyTyping();
    await settle(1_000);
    h.controller.notifyTyping();
    h.controller.clearTyping();
    h.controller.clearTyping();
    expect(h.connection.callsOf("sendTyping")).toEqual([[true], [true], [false]]);
  });

  it("shows other present users' typing for 5 seconds", async () => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onPresenceChange?.([{ attachSessionId: "a2", userId: "u2", email: "u2@x", canDrive: true }]);
    h.connection.callbacks.onTypingHint?.({ attachSessionId: "a2", userId: "u2", email: "u2@x", typing: true });
    h.connection.callbacks.onTypingHint?.({ attachSessionId: "a3", userId: "u3", email: "u3@x", typing: true });
    expect(h.controller.getSnapshot().typists).toEqual([{ userId: "u2", email: "u2@x" }]);
    await settle(5_000);
    expect(h.controller.getSnapshot().typists).toEqual([]);
  });

  it("closes a turn the agent started on its own after 15 quiet seconds, but not while a tool runs", async () => {
    const h = startController();
    ready(h);
    startTurn(h);
    await settle(50);
    await settle(14_999);
    expect(h.controller.getSnapshot().state.turn).toBe("active");
    await settle(1);
    expect(h.controller.getSnapshot().state.turn).toBe("idle");
    h.connection.callbacks.onToolCall?.({ toolCallId: "t1", title: "Read", status: "in_progress", raw: {} });
    await settle(50);
    await settle(30_000);
    expect(h.controller.getSnapshot().state.turn).toBe("active");
  });

  it("writes a mode note once the new mode has held for 1.5 seconds", async () => {
    const h = startController();
    ready(h);
    const mode = (id: string) => ({ ...initialAcpClientState, modeState: { currentModeId: id, availableModes: [{ id: "plan", name: "Plan" }] } });
    h.connection.callbacks.onStateChange?.(mode("default"));
    await settle(5_000);
    h.connection.callbacks.onStateChange?.(mode("plan"));
    await settle(1_000);
    h.connection.callbacks.onStateChange?.(mode("edit"));
    await settle(1_000);
    h.connection.callbacks.onStateChange?.(mode("plan"));
    await settle(1_499);
    const notes = () => textsBy(h.controller.getSnapshot().state, "system");
    expect(notes()).toEqual([]);
    await settle(1);
    expect(notes()).toEqual(["Mode changed to Plan"]);
  });

  it("stops the turn and holds stopPending while the same turn runs", async () => {
    const h = startController();
    ready(h);
    startTurn(h);
    await settle(50);
    expect(h.controller.stopTurn()).toBe(true);
    expect(h.controller.getSnapshot().stopPending).toBe(true);
    h.connection.callbacks.onTurnEnded?.("cancelled");
    await settle(50);
    expect(h.controller.getSnapshot().stopPending).toBe(false);
    h.connection.refused.add("cancelTurn");
    expect(h.controller.stopTurn()).toBe(false);
    expect(h.controller.getSnapshot().error).toBe(ConnectionErrorTexts.ready);
  });
});

describe("SessionController settings and waking", () => {
  const modes = (current: string, ids: string[]) => ({
    ...initialAcpClientState,
    modeState: { currentModeId: current, availableModes: ids.map((id) => ({ id, name: id })) },
  });

  it.each([
    ["a native plan mode, on", modes("code", ["code", "plan"]), true, ["setMode", "plan"]],
    ["a native plan mode, off", modes("plan", ["plan", "code"]), false, ["setMode", "code"]],
    ["no plan mode, on", modes("code", ["code"]), true, ["setEmulatedPlanMode", true]],
  ] as const)("switches plan mode with %s", (_name, state, active, [command, arg]) => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onStateChange?.(state);
    expect(h.controller.setPlanMode(active)).toBe(true);
    expect(h.connection.callsOf(command)).toEqual([[arg]]);
  });

  it("words a setting that could not be changed", () => {
    const h = startController();
    h.connection.refused.add("setModel");
    expect(h.controller.setModel("m2")).toBe(false);
    expect(h.controller.getSnapshot().error).toBe(`Model could not be changed: ${ConnectionErrorTexts.connecting}`);
  });

  const emulatedPlanOn = { ...modes("code", ["code"]), planMode: { active: true, emulated: true } };
  const withCommands = {
    ...modes("code", ["code", "plan"]),
    commands: [
      { name: "fast", description: "", action: { kind: "setConfigOption" as const, configId: "speed", value: "fast" } },
      { name: "architect", description: "", action: { kind: "setMode" as const, modeId: "plan" } },
      { name: "review", description: "Review the diff" },
    ],
  };
  it.each([
    ["the console's plan entry", modes("code", ["code", "plan"]), (c: SessionController) => c.selectMode("mzx:plan"), true, [["setMode", "plan"]]],
    ["a mode while emulated plan mode is on", emulatedPlanOn, (c: SessionController) => c.selectMode("code"), true, [["setEmulatedPlanMode", false], ["setMode", "code"]]],
    ["/plan without a native plan mode", { ...modes("code", ["code"]), planMode: { active: false, emulated: true }, commands: [{ name: "plan", description: "" }] }, (c: SessionController) => c.runSlashCommand("/plan"), true, [["setEmulatedPlanMode", true]]],
    ["a command that sets an option", withCommands, (c: SessionController) => c.runSlashCommand(" /FAST "), true, [["setConfigOption", "speed", "fast"]]],
    ["a command that enters the plan mode", withCommands, (c: SessionController) => c.runSlashCommand("/architect"), true, [["setMode", "plan"]]],
    ["an agent's own command", withCommands, (c: SessionController) => c.runSlashCommand("/review"), false, []],
    ["a prompt with a command word", withCommands, (c: SessionController) => c.runSlashCommand("/fast please"), false, []],
  ] as const)("carries out %s, and leaves a plain prompt to be sent as text", (_name, state, act, answer, calls) => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onStateChange?.(state as AcpClientState);
    expect(act(h.controller)).toBe(answer);
    expect(h.connection.calls.map((c) => [c.command, ...c.args])).toEqual(calls);
  });

  it("follows a paused run's wake every 3 seconds until it runs", async () => {
    const answers = [
      { status: "paused", bootDetail: "Restoring the sandbox" },
      { status: "paused", bootDetail: "Starting the agent" },
      { status: "running", bootDetail: "" },
    ];
    const fetches: number[] = [];
    const h = startController({
      initialRunStatus: "paused",
      wakesOnSend: true,
      fetchRunStatus: async () => {
        fetches.push(Date.now());
        return answers.shift() ?? { status: "running" };
      },
    });
    await h.controller.sendDurable("wake up", false);
    expect(h.controller.getSnapshot()).toMatchObject({ resumePending: true, wakeDetail: "Restoring the sandbox" });
    await settle(3_000);
    expect(h.controller.getSnapshot().wakeDetail).toBe("Starting the agent");
    await settle(3_000);
    expect(h.controller.getSnapshot()).toMatchObject({ resumePending: false, runStatus: "running" });
    await settle(30_000);
    expect(fetches.map((at) => at - (fetches[0] ?? 0))).toEqual([0, 3_000, 6_000]);
  });
});

describe("SessionController notes", () => {
  const notesOf = (h: ControllerHarness) => textsBy(h.controller.getSnapshot().state, "system");

  it("notes a queued prompt the agent would not take, quoting at most 80 characters", async () => {
    const h = await midTurnWithDurableDelivery();
    const long = "x".repeat(81);
    await h.controller.sendDurable(long, false);
    h.connection.callbacks.onPromptCommandFailed?.({ actionId: "x1", message: "Too long." });
    h.connection.callbacks.onPromptCommandFailed?.({ actionId: "x9", message: "" });
    await settle(50);
    expect(notesOf(h)).toEqual([`Not sent to the agent: "${"x".repeat(77)}…" — Too long.`, 'Not sent to the agent: ""']);
    expect(h.controller.getSnapshot().queueRows).toEqual([expect.objectContaining({ status: "failed", error: "Too long." })]);
  });

  it.each([
    ["credential_rotation", SessionTexts.credentialRestart],
    ["crash", SessionTexts.restart],
  ])("notes a runtime restart for %s", async (reason, text) => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onRuntimeRestarted?.({ reason, generation: 2 });
    await settle(50);
    expect(notesOf(h)).toEqual([text]);
  });

  it("words session notices and refused prompts through the reconciliation's texts", async () => {
    const h = startController();
    ready(h);
    h.connection.callbacks.onSessionNotice?.({ level: "error", code: "mode_rejected", message: "no" });
    expect(h.controller.sendWithAttachments("see file", [])).toBe(true);
    const clientMessageId = (h.connection.callsOf("sendPrompt")[0]?.[1] as { clientMessageId: string }).clientMessageId;
    expect(clientMessageId).toMatch(/^msg_uuid-\d+$/);
    h.connection.callbacks.onPromptRejected?.({ clientMessageId, reason: "refused", message: "Not now." });
    await settle(50);
    expect(notesOf(h)).toEqual(["notice:mode_rejected", "refused:see file:Not now."]);
    expect(h.controller.getSnapshot().state.transcript.messages.map((m) => m.tone)).toEqual(["error", "error"]);
  });

  it("notes compaction for the Kiro harness only", async () => {
    for (const [harness, expected] of [["kiro", ["Conversation compacted", "Conversation not compacted"]], ["codex", []]] as const) {
      const h = startController({ agentHarness: harness });
      ready(h);
      h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, compaction: { state: "running", summary: "" } });
      h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, compaction: { state: "completed", summary: "s" } });
      h.connection.callbacks.onStateChange?.({ ...initialAcpClientState, compaction: { state: "failed", summary: "", reason: "not_started" } });
      await settle(50);
      expect(notesOf(h)).toEqual(expected);
    }
  });

  it("notes a resumed session once the paused run runs with the channel ready", async () => {
    const h = startController({ initialRunStatus: "paused" });
    h.connection.phase("reconnecting");
    h.connection.callbacks.onRunStatus?.("running");
    await settle(50);
    expect(notesOf(h)).toEqual([]);
    h.connection.phase("ready");
    await settle(50);
    expect(notesOf(h)).toEqual(["Session resumed"]);
  });
});
