import { describe, expect, it } from "vitest";

import { composerBanner, composerPlaceholder, composerState, isApplePlatform, platformText, type ComposerState, type ComposerStateInput } from "./composer-state.ts";
import { submitLabels, submitMode, type SubmitModeInput } from "./submit-mode.ts";

const base: ComposerStateInput = {
  mode: "remote",
  phase: "ready",
  role: "controller",
  canTakeControl: false,
  turnActive: false,
  paused: false,
  resuming: false,
  wakesOnSend: false,
  presenceReported: false,
};

describe("composerState", () => {
  it.each<[string, Partial<ComposerStateInput>, ComposerState]>([
    ["paused, wakes on send, resuming", { paused: true, wakesOnSend: true, resuming: true }, { kind: "waking" }],
    ["paused, wakes on send", { paused: true, wakesOnSend: true }, { kind: "asleep" }],
    ["paused and resuming", { paused: true, resuming: true, phase: "error" }, { kind: "resuming" }],
    ["paused", { paused: true }, { kind: "paused" }],
    ["an observer without presence", { role: "observer", canTakeControl: true }, { kind: "observer", canTakeControl: true }],
    ["an observer once presence is reported", { role: "observer", presenceReported: true }, { kind: "viewer" }],
    ["a turn driven by someone else", { turnActive: true, driver: "Ada" }, { kind: "turn_active", driver: "Ada" }],
    ["my own turn", { turnActive: true }, { kind: "turn_active" }],
    ["ready", {}, { kind: "ready" }],
    ["reconnecting", { phase: "reconnecting", turnActive: true }, { kind: "connecting", phase: "reconnecting" }],
  ])("%s", (_, input, expected) => {
    expect(composerState({ ...base, ...input })).toEqual(expected);
  });
});

type Row = [state: ComposerState, hasCommands: boolean, plan: boolean, canQueue: boolean, mid: string | null, coarse: boolean, mac: string, other: string, banner: string | undefined];

const driver: ComposerState = { kind: "turn_active", driver: "Ada" };
const turn: ComposerState = { kind: "turn_active" };
// Each placeholder with the banner of the same state, on a Mac and elsewhere.
const rows: Row[] = [
  [{ kind: "ready" }, true, true, true, null, false, "Plan mode — describe the goal; the agent proposes a plan for your approval", "same", "Plan mode: read-only exploration. The agent will propose a plan and wait for your approval."],
  [{ kind: "ready" }, true, false, true, null, true, "Message the agent — / for commands", "same", undefined],
  [{ kind: "asleep" }, false, false, true, null, true, "Message the agent", "same", "Asleep — your message wakes it"],
  [{ kind: "ready" }, true, false, true, null, false, "Message the agent — Enter to send, Shift+Enter for a new line, / for commands", "same", undefined],
  [{ kind: "asleep" }, false, true, true, null, false, "Message the agent — Enter to send, Shift+Enter for a new line", "same", "Asleep — your message wakes it"],
  [driver, false, false, true, null, true, "Ada is running a turn. Sending queues your message.", "same", "Ada is running a turn. Your message will be queued."],
  [driver, false, false, true, null, false, "Ada is running a turn. Enter queues your message.", "same", "Ada is running a turn. Your message will be queued."],
  [driver, false, false, false, null, false, "Ada is running a turn. Wait for it to end.", "same", "Ada is running a turn."],
  [turn, false, false, true, "next_step", true, "A message reaches the agent at its next step", "same", undefined],
  [turn, false, false, true, null, true, "A message queues for the next turn", "same", undefined],
  [turn, false, false, true, "next_step", false, "Enter reaches the agent at its next step, Cmd+Enter interrupts", "Enter reaches the agent at its next step, Ctrl+Enter interrupts", undefined],
  [turn, false, false, true, "after_turn", false, "Enter queues for the next turn, Cmd+Enter sends now", "Enter queues for the next turn, Ctrl+Enter sends now", undefined],
  [turn, false, false, false, null, false, "The agent is working — Stop to interrupt, or wait for the turn to end", "same", "Send is paused while the agent works."],
  [{ kind: "observer", canTakeControl: true }, false, false, false, null, false, "Attached as an observer — take control to send prompts", "same", "Another client controls this session. You can take control."],
  [{ kind: "observer", canTakeControl: false }, false, false, false, null, true, "Attached as an observer — another client controls this session", "same", "Another client controls this session."],
  [{ kind: "viewer" }, false, false, false, null, false, "You can watch this session — ask an admin for the Engineer role to drive", "same", "You can watch this session. Ask an admin for the Engineer role to drive."],
  [{ kind: "paused" }, false, false, false, null, false, "The sandbox is paused — resume it to continue", "same", "This session is paused. Resume its sandbox to send messages."],
  [{ kind: "resuming" }, false, false, true, null, false, "Message the agent — sends when it's back", "same", "Resuming the sandbox. The session continues on its own once it is back."],
  [{ kind: "resuming" }, false, false, false, null, true, "Resuming the sandbox — this takes about a minute", "same", "Resuming the sandbox. The session continues on its own once it is back."],
  [{ kind: "waking" }, false, false, true, null, false, "Message the agent — sends when it's awake", "same", "Waking…"],
  [{ kind: "connecting", phase: "error" }, false, false, true, null, false, "Can't reach the session — Retry to reconnect", "same", undefined],
  [{ kind: "connecting", phase: "closed" }, false, false, true, null, true, "The agent session has closed", "same", undefined],
  [{ kind: "connecting", phase: "offline" }, false, false, true, null, false, "Offline — waiting for the network", "same", undefined],
  [{ kind: "connecting", phase: "connecting" }, false, false, true, null, false, "Message the agent — sends when it's ready", "same", undefined],
  [{ kind: "connecting", phase: "idle" }, false, false, false, null, true, "Waiting for a live session…", "same", undefined],
];

describe("placeholder and banner by state", () => {
  it.each(rows)("%j commands=%s plan=%s queue=%s %s coarse=%s", (state, commands, plan, canQueue, mid, coarse, mac, other, banner) => {
    const placeholder = composerPlaceholder(state, commands, plan, canQueue, mid, coarse);
    expect(platformText(placeholder, isApplePlatform("MacIntel"))).toBe(mac);
    expect(platformText(placeholder, isApplePlatform("Linux x86_64"))).toBe(other === "same" ? mac : other);
    expect(composerBanner(state, plan, canQueue)).toBe(banner);
  });

  it.each([
    ["MacIntel", true],
    ["iPhone", true],
    ["iPad", true],
    ["iPod touch", true],
    ["Win32", false],
    ["Linux x86_64", false],
  ])("%s is an Apple platform: %s", (platform, apple) => {
    expect(isApplePlatform(platform)).toBe(apple);
  });
});

describe("submitMode", () => {
  const idle: SubmitModeInput = { busy: false, ready: true, canQueue: true, canSubmit: false, attachmentPending: false, attachmentSendQueued: false, hasSubmitLabel: false };
  it.each<[string, Partial<SubmitModeInput>, string, boolean, string, string]>([
    ["an attachment send waits", { attachmentSendQueued: true, busy: true }, "waiting_files", true, "Waiting for files", "Waiting for files"],
    ["uploads with something to send", { attachmentPending: true, canSubmit: true }, "send_when_ready", false, "Send when ready", "Send when ready"],
    ["uploads with nothing to send", { attachmentPending: true }, "send", false, "Send message", "Queue"],
    ["busy with text", { busy: true, canSubmit: true }, "queue", true, "Send message", "Queue"],
    ["not ready with text", { ready: false, canSubmit: true }, "queue", false, "Send message", "Queue"],
    ["busy, cannot queue", { busy: true, canQueue: false, canSubmit: true }, "stop", false, "Send message", "Queue"],
    ["busy and empty", { busy: true }, "stop", false, "Send message", "Queue"],
    ["busy while not ready", { busy: true, ready: false }, "send", false, "Send message", "Queue"],
    ["a custom label", { hasSubmitLabel: true, canSubmit: true }, "label", false, "Send message", "Queue"],
    ["idle with text", { canSubmit: true }, "send", false, "Send message", "Queue"],
  ])("%s", (_, input, primary, secondaryStop, sendLabel, queueLabel) => {
    const mode = submitMode({ ...idle, ...input });
    expect(mode).toEqual({ primary, secondaryStop });
    expect(submitLabels(mode, "Queue")).toEqual({ sendLabel, queueLabel });
  });
});
