// A launch that fails part way leaves no WebKitWebDriver, shell or WebKit process behind.

import { describe, expect, it } from "vitest";

import { processesWithHome } from "../support/processes.ts";
import { type LaunchOptions, launchShell, makeProfile, shellFlavour } from "../support/shell.ts";

const cases: Array<[string, LaunchOptions, RegExp]> = [
  ["the browser binary is missing", { binary: "/nonexistent/mirtolex-console" }, /./],
  // The shell and its web process are up when the wait gives out.
  ["the page never counts as loaded", { loadedWhen: "false", loadTimeoutMs: 1_500 }, /the page to load/],
];

describe("a launch that fails", () => {
  for (const [label, options, reason] of cases) {
    it(`ends what it started when ${label}`, async () => {
      const profile = makeProfile(shellFlavour);
      const home = profile.env.HOME!;
      try {
        let seenRunning = 0;
        const watcher = setInterval(() => (seenRunning = Math.max(seenRunning, processesWithHome(home).length)), 50);
        await expect(launchShell({ ...options, profile })).rejects.toThrow(reason);
        clearInterval(watcher);
        expect(seenRunning).toBeGreaterThan(0);
        expect(processesWithHome(home)).toEqual([]);
      } finally {
        profile.remove();
      }
    });
  }
});
