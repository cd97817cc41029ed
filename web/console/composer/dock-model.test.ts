import { afterAll, describe, expect, it } from "vitest";

import type { SessionSnapshot } from "../session/session-controller-types.ts";
import { startController } from "../session/test-support/controller-harness.ts";
import { appendToDraft, deliveryHint, dockAvailability, dockPlaceholder, type DockFacts } from "./dock-model.ts";

const harness = startController();
afterAll(() => harness.controller.dispose());
const base = harness.controller.getSnapshot();

function snapshot(change: Partial<Omit<SessionSnapshot, "status">> & { phase?: SessionSnapshot["status"]["phase"] } = {}): SessionSnapshot {
  const { phase = "ready", ...rest } = change;
  return { ...base, status: { ...base.status, phase }, runStatus: "running", ...rest };
}

const facts: DockFacts = { canResume: true };

describe("what the dock shows", () => {
  it.each<[string, SessionSnapshot, DockFacts, Partial<ReturnType<typeof dockAvailability>>]>([
    ["ready", snapshot(), facts, { canQueue: true, ready: true, queueLabel: "Queue" }],
    ["offline, queueing", snapshot({ phase: "offline" }), facts, { connectionLine: "You're offline. New messages will wait.", ready: false, canQueue: true }],
    ["unreachable, read-only", snapshot({ phase: "error" }), { ...facts, readOnly: true }, { connectionLine: "Can't reach the session right now.", canQueue: false }],
    ["closed", snapshot({ phase: "closed" }), facts, { connectionLine: "The agent session has closed. New messages will wait." }],
    ["blocked", snapshot(), { ...facts, blockedReason: "Sign in again." }, { message: "Sign in again.", ready: false, canQueue: false }],
    ["a hint wins", snapshot(), { ...facts, hint: "Try this", blockedReason: "No." }, { message: "Try this", messageBusy: false }],
    ["asleep, not here", snapshot({ runStatus: "paused", wakesOnSend: true }), { canResume: false }, { message: "This session is asleep. Ask an Engineer or admin to wake it.", canQueue: false }],
    ["paused, not here", snapshot({ runStatus: "paused" }), { canResume: false }, { message: "This session is paused. Ask an Engineer or admin to resume it." }],
    ["waking during a turn", snapshot({ runStatus: "paused", wakesOnSend: true, resumePending: true, turnActive: true }), facts, { message: undefined, messageBusy: true }],
    ["resuming", snapshot({ runStatus: "paused", resumePending: true }), facts, { message: "Resuming the sandbox. The session continues on its own once it is back.", messageBusy: true }],
    ["waiting on an answer", snapshot({ turnActive: true, waitingOnYou: true }), facts, { message: "The agent is waiting for your answer above. A message you send now reaches it after you answer." }],
    ["another driver", snapshot({ turnActive: true, driver: { userId: "u2", email: "ada@example.com" } }), facts, { message: "Ada is running a turn. Your message will be queued.", queueLabel: "Queue behind Ada" }],
    ["an observer", snapshot({ controller: { role: "observer", canTakeControl: true } }), facts, { canQueue: false, ready: false, message: "Another client controls this session. You can take control." }],
    ["a finished run", snapshot({ runStatus: "succeeded" }), facts, { canQueue: false, ready: true }],
  ])("%s", (_, shot, given, expected) => {
    const availability = dockAvailability(shot, given, false);
    for (const [key, value] of Object.entries(expected)) expect([key, availability[key as keyof typeof availability]]).toEqual([key, value]);
  });

  it.each<[string, SessionSnapshot, DockFacts, string | undefined]>([
    ["not attachable yet", snapshot({ attachPending: true }), facts, "Describe the task — it sends when the agent is ready"],
    ["not attachable, first prompt queued", snapshot({ attachPending: true }), { ...facts, firstPromptQueued: true }, "Add more — sends when the agent is ready"],
    ["asleep, not here", snapshot({ runStatus: "paused", wakesOnSend: true }), { canResume: false }, "The sandbox is asleep — ask an Engineer or admin to wake it"],
    ["paused, not here", snapshot({ runStatus: "paused" }), { canResume: false }, "The sandbox is paused — ask an Engineer or admin to resume it"],
    ["otherwise the state's", snapshot(), facts, undefined],
  ])("placeholder: %s", (_, shot, given, expected) => {
    expect(dockPlaceholder(shot, dockAvailability(shot, given, false), given)).toBe(expected);
  });

  it.each([
    [false, false, "next_step", "sends next"],
    [true, true, "next_step", "reaches the agent after you answer it"],
    [true, true, null, "sends after you answer and this turn ends"],
    [true, false, "next_step", "joins this turn at its next step"],
    [true, false, null, "sends when this turn ends"],
  ])("delivery while turn=%s waiting=%s delivery=%s: %s", (turn, waiting, mid, text) => {
    expect(deliveryHint(turn, waiting, mid)).toBe(text);
  });

  it("an edited queue row goes after the draft, past a blank line", () => {
    expect(appendToDraft("draft  \n\n", "row")).toBe("draft\n\nrow");
    expect(appendToDraft("  ", "row")).toBe("row");
  });
});
