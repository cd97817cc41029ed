import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { HELD_REFRESH_TOKEN, HELD_SECRET_LINES, loadHeldSession } from "../api/test-support/held-session.ts";
import { ConsoleLogForwarder, type ConsoleForwarderEnvironment } from "./console-log-forwarder.ts";
import { knownSecrets } from "./known-secrets.ts";
import { LogLevel } from "./shell-bridge.ts";

interface Harness {
  console: { warn: (...args: unknown[]) => void; error: (...args: unknown[]) => void; log: () => void };
  shown: unknown[][];
  sent: Array<[LogLevel, string]>;
  environment: ConsoleForwarderEnvironment;
}

function harness(overrides: Partial<ConsoleForwarderEnvironment> = {}): Harness {
  const shown: unknown[][] = [];
  const sent: Array<[LogLevel, string]> = [];
  const fakeConsole = {
    warn: (...args: unknown[]) => void shown.push(args),
    error: (...args: unknown[]) => void shown.push(args),
    log: () => {},
  };
  const environment: ConsoleForwarderEnvironment = {
    console: fakeConsole,
    isDesktop: () => true,
    send: async (level, message) => void sent.push([level, message]),
    now: () => Date.now(),
    ...overrides,
  };
  return { console: fakeConsole, shown, sent, environment };
}

describe("ConsoleLogForwarder", () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("shows the call as before, then forwards warnings and errors at their levels", () => {
    const h = harness();
    const { log } = h.console;
    ConsoleLogForwarder.install(h.environment);
    const failure = new Error("gone");
    h.console.warn("refresh failed: token=abc123", "raw body");
    h.console.error(failure);
    h.console.log();

    expect(h.shown).toEqual([["refresh failed: token=abc123", "raw body"], [failure]]);
    expect(h.shown[1]?.[0]).toBe(failure);
    expect(h.sent).toEqual([
      [LogLevel.Warn, "refresh failed: token=[redacted] [string]"],
      [LogLevel.Error, failure.stack],
    ]);
    expect(h.console.log).toBe(log);
  });

  it("installs once, and not at all outside the desktop shell", () => {
    const h = harness();
    ConsoleLogForwarder.install(h.environment);
    ConsoleLogForwarder.install(h.environment);
    h.console.warn("once");
    expect(h.shown).toEqual([["once"]]);
    expect(h.sent).toEqual([[LogLevel.Warn, "once"]]);

    const outside = harness({ isDesktop: () => false });
    const { warn, error } = outside.console;
    ConsoleLogForwarder.install(outside.environment);
    expect(outside.console.warn).toBe(warn);
    expect(outside.console.error).toBe(error);
  });

  it("redacts before it cuts, so a token across character 2,000 is not forwarded in part", () => {
    const h = harness();
    ConsoleLogForwarder.install(h.environment);
    const token = `ghp_${"A".repeat(36)}`;
    const line = `${"x".repeat(1_995)} ${token} ${"y".repeat(3_000)}`;
    h.console.warn(line);

    const redacted = `${"x".repeat(1_995)} [token] ${"y".repeat(3_000)}`;
    expect(h.sent).toEqual([
      [LogLevel.Warn, `${redacted.slice(0, 2_000)}… [${redacted.length - 2_000} more characters]`],
    ]);
    expect(h.sent[0]?.[1]).not.toContain("ghp_");
  });

  it("cuts before a surrogate pair the 2,000th unit would split, so the line stays well-formed", () => {
    const h = harness();
    ConsoleLogForwarder.install(h.environment);
    h.console.warn(`${"x".repeat(1_999)}😀${"y".repeat(100)}`);
    const [[, line] = []] = h.sent;
    expect(line).toBe(`${"x".repeat(1_999)}… [102 more characters]`);
  });

  describe("with a signed-in session held", () => {
    afterEach(() => knownSecrets.clear());

    it.each(HELD_SECRET_LINES)("replaces %s by value and keeps the text around it", async (_, line, redacted) => {
      vi.useRealTimers();
      await loadHeldSession();
      const h = harness();
      ConsoleLogForwarder.install(h.environment);
      h.console.warn(line);
      h.console.error(line);
      expect(h.sent).toEqual([
        [LogLevel.Warn, redacted],
        [LogLevel.Error, redacted],
      ]);
    });

    it("replaces the tokens of a session saved later too, and keeps the old ones secret", async () => {
      vi.useRealTimers();
      const tokens = await loadHeldSession();
      const next = "refresh_0b1c2d3e4f5a6b7c8d9e0f1a";
      await tokens.save({ accessToken: "opaque-access-token-0123456789", refreshToken: next, issuedAt: 1_800_000_100 });
      const h = harness();
      ConsoleLogForwarder.install(h.environment);
      h.console.warn(`old ${HELD_REFRESH_TOKEN} new ${next} access opaque-access-token-0123456789.`);
      expect(h.sent).toEqual([[LogLevel.Warn, "old [redacted] new [redacted] access [redacted]."]]);
    });
  });

  it("limits each method to 100 lines per 10,000 ms and reports what it dropped", () => {
    const h = harness();
    ConsoleLogForwarder.install(h.environment);
    for (let i = 1; i <= 103; i += 1) h.console.warn(`w${i}`);
    for (let i = 1; i <= 5; i += 1) h.console.error(`e${i}`);
    const warnings = () => h.sent.filter(([level]) => level === LogLevel.Warn).map(([, m]) => m);
    const errors = () => h.sent.filter(([level]) => level === LogLevel.Error).map(([, m]) => m);
    expect(warnings()).toHaveLength(100);
    expect(warnings().at(-1)).toBe("w100");
    expect(errors()).toEqual(["e1", "e2", "e3", "e4", "e5"]);

    vi.advanceTimersByTime(9_999);
    h.console.warn("still the same window");
    expect(warnings()).toHaveLength(100);

    vi.advanceTimersByTime(1);
    h.console.warn("next window");
    expect(warnings().slice(100)).toEqual(["4 console lines were not logged.", "next window"]);
    expect(h.shown).toHaveLength(110);  // the console itself shows every call

    vi.advanceTimersByTime(10_000);
    h.console.warn("nothing was dropped");
    expect(warnings().slice(102)).toEqual(["nothing was dropped"]);
  });

  it("swallows every failure while forwarding and leaves the console call alone", async () => {
    const unreadable = new Proxy({}, {
      get() {
        throw new Error("unreadable");
      },
    });
    const rejecting = harness({ send: () => Promise.reject(new Error("log plug-in gone")) });
    ConsoleLogForwarder.install(rejecting.environment);
    expect(() => rejecting.console.warn("lost quietly")).not.toThrow();
    expect(() => rejecting.console.error("x", unreadable)).not.toThrow();
    expect(rejecting.shown.map((args) => args.length)).toEqual([1, 2]);
    expect(rejecting.shown[1]?.[1]).toBe(unreadable);
    await vi.runAllTimersAsync();

    const throwing = harness({
      send: () => {
        throw new Error("bridge broken");
      },
    });
    ConsoleLogForwarder.install(throwing.environment);
    expect(() => throwing.console.warn("shown anyway")).not.toThrow();
    expect(throwing.shown).toEqual([["shown anyway"]]);
  });

  it("does not forward what the send itself writes to the console", () => {
    const h = harness();
    h.environment.send = async (level, message) => {
      h.sent.push([level, message]);
      h.console.warn("written by the send");
    };
    ConsoleLogForwarder.install(h.environment);
    h.console.warn("first");
    expect(h.sent).toEqual([[LogLevel.Warn, "first"]]);
    expect(h.shown).toEqual([["first"], ["written by the send"]]);
  });
});
