import { Code, ConnectError } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { archiveSession, ArchiveTexts, keepAwakeWords, setKeepAwake, unarchiveSession, type ArchiveFlow, type MenuToasts } from "./session-actions.ts";
import { wakeWithToast } from "./wake-poller.ts";

function recordingToasts() {
  const log: unknown[][] = [];
  let next = 0;
  const toasts: MenuToasts = {
    success: (title, options) => (log.push(options ? ["success", title, options.description, options.action?.label] : ["success", title]), `t${next++}`),
    error: (title) => (log.push(["error", title]), `t${next++}`),
    loading: (title) => (log.push(["loading", title]), `t${next++}`),
    update: (id, update) => void log.push(["update", id, update.type, update.title, update.description]),
  };
  return { toasts, log };
}

function archiveFlow(overrides: Partial<ArchiveFlow> = {}) {
  const { toasts, log } = recordingToasts();
  const calls: string[] = [];
  let undo: (() => void) | undefined;
  const flow: ArchiveFlow = {
    runId: "run_1",
    archiveRun: async () => (calls.push("archive"), { status: "ok", sandboxStopped: true }),
    unarchiveRun: async () => (calls.push("unarchive"), { status: "ok" }),
    stopTurn: () => (calls.push("stop"), true),
    wakeArchivedSandbox: async () => (calls.push("wake"), { status: "ok" }),
    refresh: () => calls.push("refresh"),
    toasts: {
      ...toasts,
      success: (title, options) => {
        if (options?.action) undo = options.action.onClick;
        return toasts.success(title, options);
      },
    },
    ...overrides,
  };
  return { flow, calls, log, undo: () => undo?.() };
}

describe("archive", () => {
  it("stops the turn first, archives, and offers Undo that unarchives and wakes the stopped sandbox", async () => {
    const { flow, calls, log, undo } = archiveFlow();
    await expect(archiveSession(flow, { stopFirst: true })).resolves.toBeUndefined();
    expect(calls).toEqual(["stop", "archive", "refresh"]);
    expect(log).toEqual([["success", "Session archived", "Its sandbox went to sleep.", "Undo"]]);
    undo();
    await vi.waitFor(() => expect(calls).toEqual(["stop", "archive", "refresh", "unarchive", "refresh", "wake", "refresh"]));
    expect(log.slice(1)).toEqual([
      ["loading", "Waking its sandbox…"],
      ["update", "t1", "success", "Its sandbox is waking up", undefined],
    ]);
  });

  const throwingStop = (): boolean => {
    throw new Error("closed");
  };
  it.each<[string, Partial<ArchiveFlow>, boolean, string, string[]]>([
    ["a turn that cannot be stopped", { stopTurn: () => false }, true, ArchiveTexts.notStopped, []],
    ["a stop that throws", { stopTurn: throwingStop }, true, ArchiveTexts.notStopped, []],
    ["no way to stop", { stopTurn: undefined }, true, ArchiveTexts.notStopped, []],
    ["an archive error", { archiveRun: async () => ({ status: "error", error: "Session not found." }) }, false, "Session not found.", []],
    ["an archive that throws", { archiveRun: async () => Promise.reject(new Error("boom")) }, false, ArchiveTexts.failed, []],
  ])("%s archives nothing", async (_name, overrides, stopFirst, sentence, calls) => {
    const { flow, calls: made, log } = archiveFlow(overrides);
    await expect(archiveSession(flow, { stopFirst })).resolves.toBe(sentence);
    expect(made.filter((call) => call !== "stop")).toEqual(calls);
    expect(log).toEqual([]);
  });

  it("Undo leaves a sandbox that did not stop alone, and toasts a failed unarchive", async () => {
    const awake = archiveFlow({ archiveRun: async () => ({ status: "ok", sandboxStopped: false }) });
    await archiveSession(awake.flow, { stopFirst: false });
    expect(awake.log[0]).toEqual(["success", "Session archived", undefined, "Undo"]);
    awake.undo();
    await vi.waitFor(() => expect(awake.calls).toEqual(["refresh", "unarchive", "refresh"]));

    const failing = archiveFlow({ unarchiveRun: async () => Promise.reject(new Error("boom")) });
    await archiveSession(failing.flow, { stopFirst: false });
    failing.undo();
    await vi.waitFor(() => expect(failing.log[1]).toEqual(["error", ArchiveTexts.unarchiveFailed]));
    expect(failing.calls).not.toContain("wake");
  });

  it.each([
    [async () => ({ status: "ok" }) as const, ["success", "Session unarchived"]],
    [async () => ({ status: "error", error: "Nope." }) as const, ["error", "Nope."]],
    [async () => Promise.reject(new Error("boom")), ["error", "The session could not be unarchived. Try again."]],
  ])("Unarchive toasts its outcome and refreshes (%#)", async (unarchiveRun, toastLine) => {
    const { flow, calls, log } = archiveFlow({ unarchiveRun });
    await unarchiveSession(flow);
    expect(log).toEqual([toastLine]);
    expect(calls.at(-1)).toBe("refresh");
  });
});

describe("waking the sandbox after Undo", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps one toast while the sandbox is still stopping, then fails after 180 seconds", async () => {
    const { toasts, log } = recordingToasts();
    const wake = vi.fn().mockResolvedValue({ status: "stopping" });
    const done = wakeWithToast(wake, toasts);
    await vi.advanceTimersByTimeAsync(177_000);
    expect(log).toEqual([["loading", "Waking its sandbox…"]]);
    await vi.advanceTimersByTimeAsync(3_000);
    await done;
    expect(log).toEqual([
      ["loading", "Waking its sandbox…"],
      ["update", "t0", "error", "Its sandbox did not wake", "It is still going to sleep. Open the session to wake it."],
    ]);
    expect(wake).toHaveBeenCalledTimes(60);
  });
});

describe("keep awake", () => {
  const now = new Date(2026, 11, 16, 22, 15);
  const hhmm = (time: Date) => `${String(time.getHours()).padStart(2, "0")}:${String(time.getMinutes()).padStart(2, "0")}`;
  it.each([
    [undefined, "Keep awake", "Billed while awake"],
    [new Date(2026, 11, 16, 22, 0).toISOString(), "Keep awake", "Billed while awake"],
    ["not a time", "Keep awake", "Billed while awake"],
    [new Date(2026, 11, 16, 23, 45).toISOString(), "Awake until 23:45", "1h 30m left · Billed while awake"],
    [new Date(2026, 11, 17, 9, 0).toISOString(), "Awake until tomorrow 09:00", "10h 45m left · Billed while awake"],
  ])("until %s reads %s", (until, label, footer) => {
    const words = keepAwakeWords(until, now, hhmm);
    expect([words.label, words.ariaLabel, words.footer]).toEqual([label, `Keep awake: ${label}`, footer]);
  });

  it.each([
    [3_600, undefined, ["success", "Keeping the sandbox awake for 1 hour"]],
    [86_400, undefined, ["success", "Keeping the sandbox awake for 24 hours"]],
    [0, undefined, ["success", "Keep awake cancelled"]],
    [3_600, new ConnectError("sandbox must be running before keeping it awake", Code.FailedPrecondition), ["error", "This sandbox is asleep. Wake it before keeping it awake."]],
    [3_600, new ConnectError("sandbox reached its running-time limit", Code.FailedPrecondition), ["error", "This sandbox has reached its time limit, so it can't be kept awake."]],
    [3_600, new ConnectError("nope", Code.FailedPrecondition), ["error", "This sandbox can't be kept awake right now."]],
    [3_600, new ConnectError("plan", Code.ResourceExhausted), ["error", "Your plan's limits don't allow keeping this sandbox awake."]],
    [3_600, new ConnectError("who", Code.Unauthenticated), ["error", "You don't have access to keep this sandbox awake."]],
    [3_600, new ConnectError("gone", Code.NotFound), ["error", "This sandbox no longer exists."]],
    [3_600, new ConnectError("later", Code.Unimplemented), ["error", "Keep awake isn't available yet."]],
    [3_600, new Error(""), ["error", "Couldn't keep the sandbox awake. Try again."]],
  ])("set(%i) failing with %s toasts", async (seconds, failure, toastLine) => {
    const { toasts, log } = recordingToasts();
    const set = vi.fn(async () => {
      if (failure) throw failure;
    });
    await setKeepAwake({ until: undefined, set }, seconds, toasts);
    expect(set).toHaveBeenCalledWith(seconds);
    expect(log).toEqual([toastLine]);
  });
});
