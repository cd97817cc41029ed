// The real shell under the desktop session: the page boots to "ready" drawn in the served fonts,
// and console warnings reach the native log file redacted and cut whole.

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

  it("draws in the served fonts, loaded under the page's policy", async () => {
    // A mono element makes the mono stack load too: "Paper Mono" and the system fonts are
    // absent here, so it falls through to JetBrains Mono.
    const fonts = await shell.session.evaluate<{ faces: string[]; inter: boolean; mono: boolean }>(`(async () => {
      const probe = document.createElement("code");
      probe.className = "font-mono";
      probe.textContent = "mono ąę";
      document.body.append(probe);
      await Promise.all([document.fonts.load('16px "Inter Variable"', "Aą"), document.fonts.load('16px "JetBrains Mono Variable"', "Aą")]);
      await document.fonts.ready;
      probe.remove();
      return {
        faces: [...document.fonts].map((f) => [f.family.replace(/"/g, ""), f.weight, f.display, f.status].join(" ")).sort(),
        inter: document.fonts.check('16px "Inter Variable"'),
        mono: document.fonts.check('16px "JetBrains Mono Variable"'),
      };
    })()`);
    expect(fonts.err).toBeUndefined();
    // Two subsets each (latin, latin-ext), all loaded: a face the policy refused would be "error".
    expect(fonts.ok?.faces).toEqual([
      "Inter Variable 100 900 swap loaded",
      "Inter Variable 100 900 swap loaded",
      "JetBrains Mono Variable 100 800 swap loaded",
      "JetBrains Mono Variable 100 800 swap loaded",
    ]);
    expect(fonts.ok?.inter).toBe(true);
    expect(fonts.ok?.mono).toBe(true);
    const family = await shell.session.execute<string>(
      "return getComputedStyle(document.querySelector('[data-diagnostics-name=sign-in]')).fontFamily",
    );
    expect(family).toContain("Inter Variable");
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

  it("forwards a warning whose cut at 2,000 characters falls inside a surrogate pair", async () => {
    // 14 + 1,985 characters, then a pair at 1,999 and 2,000: the cut keeps the pair out whole.
    await shell.session.execute("console.warn('boot-e2e-pair ' + 'x'.repeat(1985) + '\u{1F600}' + 'y'.repeat(50))");
    const log = join(shell.profile.stateDir, "logs", "mirtolex-console.log");
    const line = await poll(
      () => readFileSync(log, "utf8").split("\n").find((entry) => entry.includes("boot-e2e-pair")),
      "the cut warning in the log",
    );
    expect(line.slice(line.indexOf("boot-e2e-pair"))).toBe(`boot-e2e-pair ${"x".repeat(1985)}… [52 more characters]`);
  });
});
