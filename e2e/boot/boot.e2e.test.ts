// The real shell under the desktop session: the page boots to "ready", and a console warning
// reaches the native log file redacted.

import { readFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { launchShell, type RunningShell } from "../support/shell.ts";
import { poll } from "../support/poll.ts";

describe("page boot in the real shell", () => {
  let shell: RunningShell;

  beforeAll(async () => {
    shell = await launchShell();
  });
  afterAll(async () => {
    await shell?.close();
  });

  it("reaches data-boot ready with the application rendered", async () => {
    await poll(async () => {
      const state = await shell.session.execute<string | null>("return document.documentElement.dataset.boot ?? null");
      return state === "ready" ? state : undefined;
    }, 'data-boot "ready"');
    const text = await shell.session.execute<string>("return document.getElementById('root').textContent");
    expect(text).not.toContain("The console failed to start");
    expect(text.length).toBeGreaterThan(0);
  });

  it("writes a console warning into mirtolex-console.log with its secrets redacted", async () => {
    await shell.session.execute(
      "console.warn('boot-e2e-probe token=s3cr3t-value-1 at https://api.example.com/v1/runs?code=c0de#frag', 'second s3cr3t')",
    );
    const log = join(shell.profile.stateDir, "logs", "mirtolex-console.log");
    const line = await poll(
      () => readFileSync(log, "utf8").split("\n").find((entry) => entry.includes("boot-e2e-probe")),
      "the forwarded warning in the log",
    );

    expect(line).toContain("boot-e2e-probe token=[redacted] at https://api.example.com/v1/runs [string]");
    expect(line).not.toContain("s3cr3t");
    expect(line).not.toContain("c0de");
  });
});
