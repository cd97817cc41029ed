import { describe, expect, it } from "vitest";

import type { TranscriptMessage } from "../transcript/transcript-message.ts";
import { nextTiers, NO_TIERS, tierFlags, type HeaderMeasure, type HeaderTiers } from "./header-tiers.ts";
import { bootClockStart, bootProgress, recordStepStart, showsBootProgress, stepTime } from "./view-boot-progress.ts";
import { BootPhaseTable, RunFailureExplainer } from "./view-failure-words.ts";
import { answerRule, emptyState, forkOffer, nextTelling, presenceLabel, presenceRows, sessionTitle, startTelling, titleTooltip, turnAnnouncement } from "./view-rules.ts";
import { limitText, StatusWords, usageLimitReply, type StatusInputs } from "./view-status-words.ts";
import { elapsedTime, relativeTime, shortDuration } from "./view-time-words.ts";

const NOW = Date.parse("2026-03-10T12:00:00Z");
const noQueues = { permissions: [], planReviews: [], askUsers: [], urlElicitations: [] };
const base: StatusInputs = {
  runStatus: "running",
  failureReason: "",
  asleep: false,
  resumePending: false,
  relocating: false,
  relocatingSince: null,
  phase: "ready",
  attempt: 0,
  queues: noQueues,
  stopPending: false,
  turnActive: false,
  turnStartedAt: null,
  limitText: undefined,
  now: NOW,
};

describe("StatusWords", () => {
  // Each row also holds the conditions of every later rule, so a row passes only when its rule comes first.
  const everything: Partial<StatusInputs> = {
    relocating: true,
    relocatingSince: NOW - 1_000,
    phase: "reconnecting",
    attempt: 2,
    queues: { ...noQueues, askUsers: [{}] },
    stopPending: true,
    turnActive: true,
    turnStartedAt: NOW - 75_000,
    limitText: "You've hit your limit · resets 5pm (UTC)",
  };
  it.each<[string, Partial<StatusInputs>, string, string | undefined]>([
    ["succeeded", { ...everything, runStatus: "succeeded" }, "Completed", undefined],
    ["failed", { ...everything, runStatus: "failed", failureReason: "heartbeat_timeout" }, "Failed", "The sandbox stopped responding and couldn't be recovered."],
    ["cancelled", { ...everything, runStatus: "cancelled" }, "Stopped", undefined],
    ["pausing", { ...everything, runStatus: "pausing" }, "Pausing", undefined],
    ["asleep and waking", { ...everything, runStatus: "paused", asleep: true, resumePending: true }, "Waking…", undefined],
    ["asleep", { ...everything, runStatus: "paused", asleep: true }, "Asleep", "your message wakes it"],
    ["resuming", { ...everything, runStatus: "paused", resumePending: true }, "Resuming", undefined],
    ["paused", { ...everything, runStatus: "paused" }, "Paused", "resume the sandbox to continue"],
    ["cancelling", { ...everything, runStatus: "cancelling" }, "Stopping", undefined],
    ["relocating", everything, "Resuming", undefined],
    ["relocating for long", { ...everything, relocatingSince: NOW - 120_000 }, "Resuming", "taking longer than usual"],
    ["offline", { ...everything, relocating: false, phase: "offline" }, "Offline", "Check your internet connection."],
    ["reconnecting", { ...everything, relocating: false }, "Reconnecting", "attempt 2"],
    ["reconnecting, first try", { ...everything, relocating: false, attempt: 0 }, "Reconnecting", undefined],
    ["error", { ...everything, relocating: false, phase: "error" }, "Status unavailable", "Can't reach the session right now."],
    ["closed", { ...everything, relocating: false, phase: "closed" }, "Status unavailable", "Can't reach the session right now."],
    ["connecting", { ...everything, relocating: false, phase: "authenticating" }, "Connecting", undefined],
    ["waiting", { ...everything, relocating: false, phase: "ready" }, "Needs input", undefined],
    ["stop requested", { ...everything, relocating: false, phase: "ready", queues: noQueues }, "Stopping", undefined],
    ["working", { ...everything, relocating: false, phase: "ready", queues: noQueues, stopPending: false }, "Working", "1m 15s"],
    ["limited", { ...everything, relocating: false, phase: "ready", queues: noQueues, stopPending: false, turnActive: false }, "Usage limit", "resets 5pm (UTC)"],
    ["ready", {}, "Ready", undefined],
    ["queued run, channel idle", { runStatus: "queued", phase: "idle" }, "Connecting", undefined],
  ])("%s", (_name, overrides, label, detail) => {
    const word = StatusWords({ ...base, ...overrides });
    expect([word.label, word.detail]).toEqual([label, detail]);
  });

  it("joins the detail with a no-break space and keeps the plain separator in the tooltip", () => {
    const working = StatusWords({ ...base, turnActive: true, turnStartedAt: NOW - 12_000 });
    expect(working.text).toBe("Working\u00a0— 12s");
    expect(working.tooltip).toBe("Working — 12s");
    expect(StatusWords(base).text).toBe("Ready");
  });

  it.each([
    [{ permissions: [{}], planReviews: [{}], askUsers: [], urlElicitations: [] }, "Needs approval"],
    [{ permissions: [], planReviews: [{}], askUsers: [{}], urlElicitations: [] }, "Plan to review"],
    [{ permissions: [], planReviews: [], askUsers: [{}], urlElicitations: [{}] }, "Question for you"],
    [{ permissions: [], planReviews: [], askUsers: [], urlElicitations: [{}] }, "Needs input"],
  ])("tabs waiting by the first non-empty queue: %#", (queues, label) => {
    expect(StatusWords({ ...base, queues }).tab).toEqual({ tone: "attention", label });
  });

  it.each([
    ["a time with a.m./p.m.", "You've hit your limit · resets 3 p.m. (Europe/Berlin)", "resets 3 p.m. (Europe/Berlin)"],
    ["a time with a.m. at the end", "Your limit resets at 9 a.m.", "resets at 9 a.m."],
    ["an abbreviation, then the next sentence", "Your limit resets 3 p.m. Upgrade to keep going.", "resets 3 p.m."],
    ["an abbreviation before a zone", "Your limit resets 3 p.m. PST · upgrade for more", "resets 3 p.m. PST"],
    ["a month abbreviation", "Your limit resets Jan. 5 at noon. Try again then.", "resets Jan. 5 at noon"],
    ["a decimal and a host", "You've used 99.5% of your limit; it resets on claude.ai soon. Sorry.", "resets on claude.ai soon"],
    ["a plain full stop", "Usage limit reached. It resets tomorrow. Upgrade for more.", "resets tomorrow"],
    ["a middle dot", "You've hit your limit · resets 5pm (UTC)", "resets 5pm (UTC)"],
    ["a stop after a bracket", "Your limit resets 5pm (UTC). Try again later.", "resets 5pm (UTC)"],
    ["no reset word", "You've hit your limit.", "You've hit your limit."],
  ])("cuts the limit detail at its sentence's end, not inside %s", (_case, limitText, detail) => {
    expect(StatusWords({ ...base, limitText }).detail).toBe(detail);
  });

  it("tabs a failure and a limit, and nothing else", () => {
    expect(StatusWords({ ...base, runStatus: "failed" }).tab).toEqual({ tone: "blocked", label: "Failed" });
    expect(StatusWords({ ...base, limitText: "You've hit your limit" }).tab).toEqual({ tone: "attention", label: "Usage limit" });
    expect(StatusWords({ ...base, turnActive: true }).tab).toBeUndefined();
  });
});

const text = (id: string, author: TranscriptMessage["author"], body: string, kind: "text" | "thought" = "text"): TranscriptMessage => ({
  id,
  author,
  blocks: [{ kind, text: body }],
  createdAt: "2026-03-10T12:00:00Z",
});

describe("the usage-limit reply", () => {
  const opening = "You've hit your usage limit · resets 3pm (Europe/Paris)";
  const padded = (length: number) => `${opening}\n${"x".repeat(length - opening.length - 1)}`;

  it.each([
    ["300 characters", padded(300), opening],
    ["301 characters", padded(301), undefined],
    ["no listed opening", "Sorry, you've hit your usage limit.", undefined],
    ["no limit word", "You've hit your stride today.", undefined],
    ["a word only inside another", "You've reached your limitless potential", undefined],
    ["whitespace around it", `  ${opening}  `, opening],
  ])("%s", (_name, body, expected) => {
    expect(usageLimitReply([text("u", "user", "go"), text("a", "assistant", body)])).toBe(expected);
  });

  it("counts only the reply after the last prompt, and only all-text replies", () => {
    expect(usageLimitReply([text("a", "assistant", opening), text("u", "user", "again")])).toBeUndefined();
    expect(usageLimitReply([text("a", "assistant", opening), text("s", "system", "note")])).toBe(opening);
    expect(usageLimitReply([text("a", "assistant", opening, "thought")])).toBeUndefined();
  });

  it("lets a limit failure count first, with its title or the default", () => {
    const messages = [text("a", "assistant", opening)];
    expect(limitText({ category: "limit", severity: "error", title: "Plan limit reached" }, messages)).toBe("Plan limit reached");
    expect(limitText({ category: "limit", severity: "error", title: " " }, [])).toBe("The agent's AI account has reached its limit.");
    expect(limitText({ category: "limit", severity: "warning", title: "Close to it" }, messages)).toBe(opening);
    expect(StatusWords({ ...base, limitText: "You've reached your seat allocation." }).detail).toBe("You've reached your seat allocation.");
  });
});

describe("RunFailureExplainer", () => {
  it.each([
    ["max_iterations_exhausted: qa_failed", "QA failed on the last round."],
    ["max_iterations_exhausted:reviewer_changes_requested", "The reviewer still asked for changes on the last round."],
    ["max_iterations_exhausted: gate_changes_requested", "The gate still asked for changes on the last round."],
    ["max_iterations_exhausted", "The workflow used every round without the change being approved."],
    ["plan_gate_expired", "Nobody approved the plan in time, so no work started."],
    ["workflow_state_invalid: bad json", "The workflow's progress couldn't be read."],
    ["plan_stage_failed", "The plan stage couldn't finish."],
    ["reviewer_stage_failed", "The review stage couldn't finish."],
    ["qa_stage_failed", "The QA stage couldn't finish."],
    ["gate_stage_failed: workflow_gate_expired", "Nobody approved the change in time."],
    ["gate_stage_failed: crashed", "The gate stage couldn't finish."],
    ["designer_stage_failed", "Something went wrong in the sandbox."],
    ["sandbox_start_timeout: last answer: insufficient_capacity", "No capacity was available to start the sandbox. Try again in a few minutes."],
    ["sandbox_start_timeout: last answer: placement_not_ready", "The sandbox took too long to get ready. Try again."],
    ["sandbox_start_timeout", "The sandbox took too long to get ready. Try again."],
    ["stopped_from_console", "The sandbox was stopped, so this session ended."],
    ["run cancelled", "The run was stopped before it finished."],
    ["provider authentication was not restored before run shutdown", "The AI account wasn't reconnected in time, so this session ended."],
    ["  heartbeat_timeout : after 3 misses", "The sandbox stopped responding and couldn't be recovered."],
    ["sandbox_rebind_lost", "The sandbox stopped responding and couldn't be recovered."],
    ["restore_snapshot_failed: 404", "The saved workspace couldn't be restored."],
    ["credential lease lost", "The session lost access to its AI account."],
    ["agent runtime exited unexpectedly: code 137", "The agent stopped unexpectedly."],
    ["no_such_code", "Something went wrong in the sandbox."],
    ["", "Something went wrong in the sandbox."],
  ])("%j", (reason, sentence) => {
    expect(RunFailureExplainer(reason)).toBe(sentence);
  });
});

describe("boot progress", () => {
  it.each([
    ["waiting for the last save to finish", "Finishing the last save", 0],
    ["  waiting for a free node (2 ahead)", "Waiting for capacity", 0],
    ["network access: restricted", "Setting up network access", 1],
    ["repository environment: node", "Preparing repositories", 1],
    ["running init script setup.sh", "Running the setup script", 1],
    ["starting agent claude", "Starting the agent", 2],
  ])("reads %j", (detail, label, step) => {
    expect(BootPhaseTable(detail)).toEqual({ label, step });
  });

  it.each([
    ["an unknown phrase on a queued run", { phase: "idle", runStatus: "queued", bootDetail: "polishing the chrome" }, 0, "Reserving a sandbox", undefined],
    ["a provisioning run's floor", { phase: "idle", runStatus: "provisioning", bootDetail: "" }, 1, "Setting up the workspace", undefined],
    ["network access while provisioning", { phase: "idle", runStatus: "provisioning", bootDetail: "network access: open" }, 1, "Setting up the workspace", "Setting up network access"],
    ["an early phrase under the floor", { phase: "idle", runStatus: "provisioning", bootDetail: "starting sandbox" }, 1, "Setting up the workspace", undefined],
    ["a running run's floor", { phase: "requesting", runStatus: "running", bootDetail: "cloning repository" }, 2, "Starting the agent", undefined],
    ["a late channel phase", { phase: "initializing", runStatus: "queued", bootDetail: "" }, 2, "Starting the agent", undefined],
    ["waiting for capacity", { phase: "idle", runStatus: "queued", bootDetail: "waiting for a free node" }, 0, "Waiting for a sandbox", "Every sandbox is busy. Yours starts as soon as one frees up."],
    ["ready", { phase: "ready", runStatus: "running", bootDetail: "" }, 3, "Starting the agent", undefined],
  ])("%s", (_name, input, active, title, detail) => {
    const state = bootProgress(input);
    expect([state.active, state.title, state.detail]).toEqual([active, title, detail]);
    expect(state.steps.map((step) => step.state)).toEqual([0, 1, 2].map((index) => (index < active ? "done" : index === active ? "active" : "pending")));
  });

  it("labels only the active step with the phrase", () => {
    expect(bootProgress({ phase: "idle", runStatus: "provisioning", bootDetail: "cloning repository" }).steps).toEqual([
      { label: "Reserve a sandbox", state: "done" },
      { label: "Prepare the workspace", state: "active", detail: "Cloning repositories" },
      { label: "Start the agent", state: "pending" },
    ]);
  });

  it.each([
    ["queued", "idle", false, true],
    ["running", "connecting", false, true],
    ["running", "error", false, false],
    ["paused", "closed", false, false],
    ["running", "ready", false, false],
    ["queued", "idle", true, false],
    ["failed", "idle", false, false],
  ])("shows for a %s run in phase %s, read-only %s: %s", (runStatus, phase, readOnly, shown) => {
    expect(showsBootProgress({ runStatus, phase, readOnly, transcriptEmpty: true })).toBe(shown);
  });

  it("clocks from a creation under 30 minutes ago, else from when the row appeared", () => {
    expect(bootClockStart(NOW - 29 * 60_000, NOW)).toBe(NOW - 29 * 60_000);
    expect(bootClockStart(NOW - 40 * 60_000, NOW)).toBe(NOW);
    expect(bootClockStart(null, NOW)).toBe(NOW);
  });

  it("times each step from when it first became active", () => {
    let starts = recordStepStart([], 0, 1_000);
    expect(recordStepStart(starts, 0, 2_000)).toBe(starts);
    starts = recordStepStart(starts, 2, 5_000);
    expect([stepTime(starts, 0, 2, 9_000), stepTime(starts, 1, 2, 9_000), stepTime(starts, 2, 2, 9_000)]).toEqual([4_000, undefined, 4_000]);
  });
});

describe("time wording", () => {
  it.each([
    [0, undefined],
    [NOW - 30_000, "just now"],
    [NOW - 5 * 60_000, "5m ago"],
    [NOW - 23 * 3_600_000, "23h ago"],
    [NOW - 30 * 3_600_000, "yesterday"],
    [NOW - 6 * 86_400_000, "6d ago"],
    [Date.parse("2026-03-02T23:30:00Z"), "Mar 2"],
  ])("relative %s", (at, words) => {
    expect(relativeTime(at, NOW)).toBe(words);
  });

  it.each([
    [59_000, "<1m", "59s"],
    [61_000, "1m", "1m 1s"],
    [3_600_000, "1h", "1h 00m"],
    [3_900_000, "1h 05m", "1h 05m"],
    [86_400_000, "1d", "1d 0h"],
    [93_600_000, "1d 2h", "1d 2h"],
  ])("%s ms: short %s, elapsed %s", (ms, short, elapsed) => {
    expect([shortDuration(ms), elapsedTime(ms)]).toEqual([short, elapsed]);
  });
});

describe("the title rule", () => {
  it.each([
    ["only the route's", "Fix the build", "", "fix it", "Fix the build"],
    ["only the agent's", "", "Agent title", "fix it", "Agent title"],
    ["a route title repeating the prompt", "Fix  the\nbuild", "Build fix", " Fix the build ", "Build fix"],
    ["a route title of its own", "Release notes", "Build fix", "Fix the build", "Release notes"],
    ["no prompt yet", "Release notes", "Build fix", "   ", "Build fix"],
  ])("%s", (_name, route, agent, prompt, title) => {
    expect(sessionTitle(route, agent, prompt)).toBe(title);
  });

  it("collapses and cuts the tooltip to 200 characters", () => {
    const tooltip = titleTooltip(`a\n\n${"b".repeat(300)}`);
    expect([tooltip.length, tooltip.slice(0, 3), tooltip.at(-1)]).toEqual([200, "a b", "…"]);
  });
});

describe("answering, forking and the empty state", () => {
  it.each([
    [{ readOnly: true, phase: "ready", role: "controller", runStatus: "running" }, false, "This session has ended."],
    [{ readOnly: false, phase: "ready", role: "observer", runStatus: "running" }, false, "You're observing this session. Take control to answer."],
    [{ readOnly: false, phase: "ready", role: "controller", runStatus: "paused" }, false, "This session is not running."],
    [{ readOnly: false, phase: "reconnecting", role: "controller", runStatus: "running" }, false, undefined],
    [{ readOnly: false, phase: "ready", role: "controller", runStatus: null }, true, undefined],
  ])("answer rule %#", (input, canAnswer, reason) => {
    expect(answerRule(input)).toEqual({ canAnswer, answerBlockedReason: reason });
  });

  it.each([
    [{ canFork: true, role: "controller", runStatus: "running", forkUnavailableReason: "", turnActive: false }, true, undefined],
    [{ canFork: true, role: "controller", runStatus: "running", forkUnavailableReason: "", turnActive: true }, true, "Wait for the agent to finish its turn before forking"],
    [{ canFork: true, role: "controller", runStatus: "failed", forkUnavailableReason: "The sandbox this session ran in no longer exists.", turnActive: true }, true, "The sandbox this session ran in no longer exists."],
    [{ canFork: true, role: "controller", runStatus: "succeeded", forkUnavailableReason: "The sandbox stopped without keeping this session's workspace", turnActive: false }, true, "The sandbox stopped without keeping this session's workspace."],
    [{ canFork: true, role: "controller", runStatus: "failed", forkUnavailableReason: " The sandbox this session ran in failed, and its workspace with it ", turnActive: false }, true, "The sandbox this session ran in failed, and its workspace with it."],
    [{ canFork: true, role: "observer", runStatus: "running", forkUnavailableReason: "", turnActive: false }, false, undefined],
    [{ canFork: true, role: "controller", runStatus: "cancelling", forkUnavailableReason: "", turnActive: false }, false, undefined],
    [{ canFork: false, role: "controller", runStatus: "running", forkUnavailableReason: "", turnActive: false }, false, undefined],
  ])("fork offer %#", (input, offered, disabledReason) => {
    expect(forkOffer(input)).toEqual({ offered, disabledReason });
  });

  const state = { runStatus: "running", booting: false, readOnly: false, role: "controller", phase: "ready", coarsePointer: false };
  it.each([
    [{ runStatus: "failed", booting: true }, { kind: "failed" }],
    [{ booting: true }, { kind: "booting" }],
    [{ readOnly: true, runStatus: "cancelled" }, { kind: "text", text: "This session was stopped before the agent started." }],
    [{ readOnly: true, runStatus: "succeeded" }, { kind: "text", text: "This session has no messages." }],
    [{ role: "observer" }, { kind: "text", text: "This session has no messages yet." }],
    [{}, { kind: "text", text: "Describe what the agent should do.", hint: "Enter to send · Shift+Enter for a new line" }],
    [{ phase: "connecting" }, { kind: "text", text: "Describe what the agent should do.", hint: "Enter queues your message until the agent is ready · Shift+Enter for a new line" }],
    [{ coarsePointer: true }, { kind: "text", text: "Describe what the agent should do.", hint: "Send it when you are ready" }],
    [{ coarsePointer: true, phase: "idle" }, { kind: "text", text: "Describe what the agent should do.", hint: "Your message waits until the agent is ready" }],
  ])("empty state %#", (overrides, expected) => {
    expect(emptyState({ ...state, ...overrides })).toEqual(expected);
  });
});

describe("the turn announcement", () => {
  it.each([
    ["Agent", "Done:\n\n  all   green", "Agent replied: Done: all green"],
    ["", "ok", "The agent replied: ok"],
    ["Agent", "Here it is <proposed_plan>\n1. a\n</proposed_plan>", "Agent proposed a plan and replied: Here it is"],
    ["Agent", "<proposed_plan>1. a</proposed_plan>", "Agent proposed a plan."],
    ["Agent", "   ", "Agent finished."],
  ])("%s / %j", (agent, reply, said) => {
    expect(turnAnnouncement(agent, reply)).toBe(said);
  });

  it("cuts the reply to 300 characters", () => {
    const said = turnAnnouncement("Agent", "y".repeat(400)).slice("Agent replied: ".length);
    expect([said.length, said.at(-1), said.at(-2)]).toEqual([300, "…", "y"]);
  });
  // Renders as [turn serial, turns ended, active]; the marks say which render tells a turn's end.
  type Seen = [serial: number, ends: number, active: boolean];
  it.each<[string, Seen, Seen[], boolean[]]>([
    ["a turn that ends", [0, 0, false], [[1, 0, true], [1, 1, false], [1, 1, false]], [false, true, false]],
    ["a turn a dropped socket idles, told when its end arrives", [0, 0, false], [[1, 0, true], [1, 0, false], [1, 1, false]], [false, false, true]],
    ["a turn that goes on live after the drop", [0, 0, false], [[1, 0, true], [1, 0, false], [2, 0, true], [2, 1, false]], [false, false, false, true]],
    ["a turn that starts and ends between renders", [0, 0, false], [[1, 1, false]], [true]],
    ["a history whose ends replay at attach", [0, 0, false], [[0, 3, false]], [false]],
    ["a turn that starts as the last ends, then is dropped", [0, 0, false], [[1, 0, true], [2, 1, true], [2, 1, false], [2, 2, false]], [false, false, false, true]],
  ])("tells %s", (_, [serial, ends], renders, told) => {
    let memory = startTelling(serial, ends);
    const tells = renders.map(([serial, ends, active]) => {
      const next = nextTelling(memory, { serial, ends, active });
      memory = next.memory;
      return next.tell;
    });
    expect(tells).toEqual(told);
  });
});

describe("presence", () => {
  const directory = new Map([
    ["me", { firstName: "Ada", lastName: "Lovelace" }],
    ["bo", { firstName: "Bo" }],
  ]);
  const entry = (userId: string, canDrive = true, attachSessionId = userId) => ({ attachSessionId, userId, email: `${userId}@example.com`, canDrive });

  it("lists me first, then each other person once, with their status words", () => {
    const rows = presenceRows({
      me: "me",
      presence: [entry("me", false), entry("bo"), entry("bo", true, "bo-2"), entry("cy"), entry("di", false)],
      turnDriver: { userId: "bo" },
      typists: [{ userId: "cy" }],
      directory,
    });
    expect(rows.map((row) => [row.name, row.status])).toEqual([
      ["Ada Lovelace (you)", "watching"],
      ["Bo", "driving"],
      ["Cy", "typing"],
      ["Di", "watching"],
    ]);
    expect(presenceLabel(rows)).toBe("4 people in this session, Bo driving. Show who is here.");
  });

  it("shows nothing when I am alone, and 'You' when the directory does not know me", () => {
    expect(presenceRows({ me: "me", presence: [entry("me")], turnDriver: null, typists: [], directory })).toEqual([]);
    const rows = presenceRows({ me: "zed", presence: [entry("bo")], turnDriver: { userId: "zed" }, typists: [], directory });
    expect(rows.map((row) => [row.name, row.status])).toEqual([["You", "driving"], ["Bo", undefined]]);
  });
});

describe("header tiers", () => {
  const fits = (available: number): HeaderMeasure => ({ available, detailOverflow: 0, titleOverflow: 0, rowOverflow: 0 });
  // A header whose content needs widths[n] px with its first n tiers on.
  const header = (...widths: number[]) => (tiers: HeaderTiers, available: number): HeaderMeasure => {
    const on = tiers.on.filter(Boolean).length;
    const short = Math.max(0, widths[Math.min(on, widths.length - 1)]! - available);
    return on === 0 ? { ...fits(available), detailOverflow: short } : { ...fits(available), rowOverflow: short };
  };
  const settle = (tiers: HeaderTiers, available: number, measure: (tiers: HeaderTiers, available: number) => HeaderMeasure) => {
    for (let step = 0; step < 6; step += 1) tiers = nextTiers(tiers, measure(tiers, available));
    return tiers;
  };

  it("turns tiers on one at a time as the header narrows", () => {
    const measure = header(800, 700, 600);
    const compact = settle(NO_TIERS, 750, measure);
    expect(tierFlags(compact)).toEqual({ compact: true, tight: false, tighter: false, tightest: false });
    expect(compact.need[0]).toBe(800);
    const tight = settle(compact, 650, measure);
    expect(tight.on).toEqual([true, true, false, false]);
    expect(nextTiers(tight, fits(650))).toBe(tight);
  });

  it("does not flap inside the 24 px band, and turns off past it", () => {
    const measure = header(800, 700, 600);
    let tiers = settle(NO_TIERS, 790, measure);
    for (const width of [800, 805, 823, 801, 823.9]) {
      tiers = settle(tiers, width, measure);
      expect(tiers.on[0]).toBe(true);
    }
    tiers = settle(tiers, 824, measure);
    expect(tiers.on).toEqual([false, false, false, false]);
  });

  it("counts title overflow up to 240 px for compact, and ignores half a pixel", () => {
    expect(nextTiers(NO_TIERS, { ...fits(500), titleOverflow: 0.5 })).toBe(NO_TIERS);
    expect(nextTiers(NO_TIERS, { ...fits(500), titleOverflow: 400 }).need[0]).toBe(740);
    const tight = nextTiers({ on: [true, false, false, false], need: [900, 0, 0, 0] }, { ...fits(500), titleOverflow: 400, rowOverflow: 4 });
    expect(tight.need[1]).toBe(600);
  });

  it("drops the later tiers with the earlier one", () => {
    const all: HeaderTiers = { on: [true, true, true, true], need: [700, 650, 600, 550] };
    expect(nextTiers(all, fits(680)).on).toEqual([true, false, false, false]);
    expect(nextTiers(all, fits(730)).on).toEqual([false, false, false, false]);
  });
});
