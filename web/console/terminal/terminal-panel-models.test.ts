import { describe, expect, it, vi } from "vitest";

import { premintedAttachSessions } from "./preminted-attach-sessions.ts";
import { errorTitle, overlayKind, retryIn, statusChip } from "./terminal-overlay.ts";
import { readScreenReader, SCREEN_READER_KEY, storeScreenReader } from "./terminal-settings.ts";
import type { TerminalAttachStatus, TerminalPhase } from "./terminal-status.ts";
import { addTerminalTab, closeTerminalTab, initialTerminalTabs, selectTerminalTab, setTerminalStatus, tabsFull } from "./terminal-tabs-model.ts";
import { normaliseColour, rgbForm } from "./terminal-theme.ts";
import { FakeTerminalSessions, sessionError } from "./test-support/fake-terminal.ts";

const status = (phase: TerminalPhase, extra: Partial<TerminalAttachStatus> = {}): TerminalAttachStatus => ({ phase, attempt: 0, message: phase, ...extra });

describe("terminal tabs", () => {
  it("adds the lowest free number, selects what closing leaves at the same place, and stops at eight", () => {
    let state = addTerminalTab(addTerminalTab(initialTerminalTabs()));
    expect(state.tabs.map((tab) => tab.name)).toEqual(["Terminal 1", "Terminal 2", "Terminal 3"]);
    state = setTerminalStatus(selectTerminalTab(state, 2), 2, status("connected"));
    state = closeTerminalTab(state, 2);
    expect(state).toMatchObject({ selected: 3, statuses: {} });
    state = addTerminalTab(state);
    expect(state.selected).toBe(2);
    state = closeTerminalTab(state, 3);
    expect(state.selected).toBe(2);
    state = closeTerminalTab(selectTerminalTab(state, 2), 2);
    expect(state.selected).toBe(1);
    for (let i = 0; i < 10; i += 1) state = addTerminalTab(state);
    expect(state.tabs.map((tab) => tab.shell)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(tabsFull(state)).toBe(true);
    for (const shell of [1, 2, 3, 4, 5, 6, 7, 8]) state = closeTerminalTab(state, shell);
    expect(state).toEqual({ tabs: [], selected: null, statuses: {} });
  });
});

describe("the overlay", () => {
  it.each<[TerminalPhase, boolean, string]>([
    ["idle", false, "loading"],
    ["requesting", false, "loading"],
    ["opening", false, "loading"],
    ["resuming", false, "none"],
    ["reconnecting", false, "error"],
    ["reconnecting", true, "none"],
    ["connecting", true, "none"],
    ["offline", true, "offline"],
    ["error", true, "error"],
    ["closed", false, "error"],
    ["connected", true, "none"],
  ])("covers %s (connected before: %s) with %s", (phase, everConnected, kind) => {
    expect(overlayKind(status(phase), everConnected, false)).toBe(kind);
  });

  it("titles failures by code and counts retries down", () => {
    expect(overlayKind(status("connected"), true, true)).toBe("error");
    expect(errorTitle("authentication_failed")).toBe("Sign in again to use the terminal");
    expect(errorTitle("invalid_response")).toBe("The terminal isn't available for this session");
    expect(errorTitle("binding_mismatch")).toBe("Couldn't connect to the terminal");
    expect(errorTitle(undefined)).toBe("Couldn't connect to the terminal");
    expect([retryIn(1_540), retryIn(0), retryIn(undefined)]).toEqual(["in 1.5s", "now", "now"]);
    expect([statusChip(status("connected")), statusChip(status("error")), statusChip(status("opening"))]).toEqual(["live", "closed", "reconnecting"]);
  });
});

describe("pre-minted credentials", () => {
  it("hands the first create the pending mint, later ones a new mint, and renewals straight through", async () => {
    const api = new FakeTerminalSessions();
    const preminted = premintedAttachSessions(api, "run_1", true);
    expect(api.creates).toHaveLength(1);
    await expect(preminted.createRunAttachSession({ runId: "run_1" })).resolves.toMatchObject({ attachSessionId: "as_1" });
    await expect(preminted.createRunAttachSession({ runId: "run_1" })).resolves.toMatchObject({ attachSessionId: "as_2" });
    await preminted.refreshRunAttachSession({ runId: "run_1", attachSessionId: "as_2" });
    expect([api.creates.length, api.refreshes.length]).toEqual([2, 1]);
  });

  it("mints nothing offline and keeps a failed mint for the client", async () => {
    const offline = new FakeTerminalSessions();
    premintedAttachSessions(offline, "run_1", false);
    expect(offline.calls).toBe(0);
    const failing = new FakeTerminalSessions();
    failing.createQueue.push(sessionError("permission_denied"));
    const preminted = premintedAttachSessions(failing, "run_1", true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(preminted.createRunAttachSession({ runId: "run_1" })).rejects.toMatchObject({ code: "permission_denied" });
  });
});

describe("settings and theme", () => {
  it("stores the screen-reader mode as 1 or 0 and survives a refusing storage", () => {
    const values = new Map<string, string>();
    const storage = { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value) };
    storeScreenReader(true, storage);
    expect(values.get(SCREEN_READER_KEY)).toBe("1");
    expect(readScreenReader(storage)).toBe(true);
    storeScreenReader(false, storage);
    expect(readScreenReader(storage)).toBe(false);
    const refusing = { getItem: vi.fn(() => { throw new Error("denied"); }), setItem: vi.fn(() => { throw new Error("full"); }) };
    expect(readScreenReader(refusing)).toBe(false);
    expect(() => storeScreenReader(true, refusing)).not.toThrow();
  });

  it("writes colours in the rgb form, with the alpha to three decimals", () => {
    expect(rgbForm(10, 20, 30, 1)).toBe("rgb(10, 20, 30)");
    expect(rgbForm(10, 20, 30, 0.32)).toBe("rgba(10, 20, 30, 0.32)");
    expect(rgbForm(10, 20, 30, 0.18123)).toBe("rgba(10, 20, 30, 0.181)");
  });

  it.each([
    ["#0a0a0a", 1, "rgb(10, 10, 10)"],
    ["#FAFAFA", 1, "rgb(250, 250, 250)"],
    ["#fff", 1, "rgb(255, 255, 255)"],
    ["#ffffff1a", 1, "rgba(255, 255, 255, 0.102)"],
    ["#a1a1a1", 0.32, "rgba(161, 161, 161, 0.32)"],
    ["#f008", 0.5, "rgba(255, 0, 0, 0.267)"],
    ["  rgb(10, 20, 30)  ", 1, "rgb(10, 20, 30)"],
    ["rgba(10, 20, 30, 0.5)", 0.5, "rgba(10, 20, 30, 0.25)"],
    ["rgb(10 20 30 / 50%)", 1, "rgba(10, 20, 30, 0.5)"],
    ["rgb(100% 0% 300)", 1, "rgb(255, 0, 255)"],
    ["lab(100% 0 0)", 1, "rgb(255, 255, 255)"],
    ["lab(0% 0 0)", 1, "rgb(0, 0, 0)"],
    ["lab(2.742% 0 0)", 1, "rgb(10, 10, 10)"],
    ["lab(98.272% 0 0)", 1, "rgb(250, 250, 250)"],
    ["lab(46.032% 0 0)", 0.18, "rgba(109, 109, 109, 0.18)"],
    ["lab(54.3 80.8 69.9)", 1, "rgb(255, 0, 0)"],
    ["LAB(50% 0 0 / 0.5)", 1, "rgba(119, 119, 119, 0.5)"],
  ])("reads %s (alpha %s) without drawing it", (colour, alpha, expected) => {
    expect(normaliseColour(colour, alpha)).toBe(expected);
  });

  it("gives nothing for an empty colour or one only a canvas could read where there is none", () => {
    expect(normaliseColour("   ")).toBeUndefined();
    expect(normaliseColour("oklch(0.5 0.1 200)")).toBeUndefined();
  });
});
