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
        // The driver's id comes from the spawn itself: a watcher polling /proc can miss a driver
        // that lives only a few milliseconds on a busy machine.
        const started = new Set<number>();
        const watcher = setInterval(() => processesWithHome(home).forEach((pid) => started.add(pid)), 50);
        const onDriverSpawned = (pid: number) => started.add(pid);
        await expect(launchShell({ ...options, profile, onDriverSpawned })).rejects.toThrow(reason);
        clearInterval(watcher);
        expect(started.size).toBeGreaterThan(0);
        expect(processesWithHome(home)).toEqual([]);
      } finally {
        profile.remove();
      }
    });
  }
});
