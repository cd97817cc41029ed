// The app icon's badge and the window title in the real shell: a LauncherEntry subscriber on the
// session bus sees every count, and the window takes the page's title.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { promisify } from "node:util";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";

const run = promisify(execFile);

describe("live attention in the real shell", () => {
  let shell: RunningShell;

  beforeAll(async () => {
    shell = await launchShell();
  }, 90_000);
  afterAll(async () => {
    await shell?.close();
  });

  const setBadge = (count: number | null) =>
    shell.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__MZX__.invoke("plugin:window|set_badge_count", { count: arguments[0] }).then(() => done("ok"), (e) => done(String(e)));`,
      [count],
    );

  it("sends a LauncherEntry update per count, with count-visible false for none", async () => {
    let seen = "";
    const monitor: ChildProcess = spawn("dbus-monitor", ["--session", "interface='com.canonical.Unity.LauncherEntry'"], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    monitor.stdout!.on("data", (chunk: Buffer) => (seen += chunk.toString()));
    try {
      // The monitor prints its own name's signals once it listens.
      await poll(() => seen.includes("NameAcquired") || undefined, "the monitor", 5_000);
      for (const count of [3, 7, null]) expect(await setBadge(count)).toBe("ok");
      await poll(() => (seen.match(/member=Update/g) ?? []).length >= 3 || undefined, "three updates", 5_000);
      const updates = seen.split(/signal time=/).filter((part) => part.includes("member=Update"));
      const summary = updates.map((update) => [
        /"count"\s+variant\s+int64 (\d+)/.exec(update)?.[1],
        /"count-visible"\s+variant\s+boolean (\w+)/.exec(update)?.[1],
      ]);
      expect(summary).toEqual([
        ["3", "true"],
        ["7", "true"],
        ["0", "false"],
      ]);
      expect(updates[0]).toContain("application://");
    } finally {
      monitor.kill();
    }
  });

  it("names the window after the page's title, prefix and all", async () => {
    await shell.session.execute(`document.title = "Needs you · Mirtolex test";`);
    const found = await poll(async () => {
      const { stdout } = await run("xdotool", ["search", "--name", "^Needs you · Mirtolex test$"]).catch(() => ({ stdout: "" }));
      return stdout.trim() || undefined;
    }, "the window title", 5_000);
    expect(found).toMatch(/^\d+/);
  });
});
