// The diagnostics wiring in the real shell (the probe page embedded like the product's page):
// JavaScriptCore's stacks, and console, navigation, click and visibility breadcrumbs.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { Breadcrumb, ErrorEvent, LogLine } from "../../web/diagnostics/diagnostics-types.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { expectBundleFrames, THROWERS } from "./expectations.ts";

const probeShell = resolve(process.env.MZX_DIAGNOSTICS_PROBE_SHELL ?? "build/dev/shell/mzx-diagnostics-probe-shell");

describe("diagnostics in the real shell", () => {
  let shell: RunningShell;
  const run = <T>(script: string) => shell.session.execute<T>(script);
  const breadcrumbs = () => run<Breadcrumb[]>("return window.__diagnosticsProbe.breadcrumbs()");

  beforeAll(async () => {
    shell = await launchShell({ binary: probeShell });
    await poll(async () => ((await run<string>("return document.documentElement.dataset.probe ?? ''")) === "ready" ? true : undefined), "the probe page");
  });
  afterAll(async () => {
    await shell?.close();
  });

  it.each(THROWERS)("captures JavaScriptCore frames: %s", async (name) => {
    const outcome = await shell.session.evaluate<ErrorEvent | null>(`window.__diagnosticsProbe.capture(${JSON.stringify(name)})`);
    if (outcome.err) throw new Error(String(outcome.err));
    expectBundleFrames(name, outcome.ok ?? null);
  });

  it("turns one console.warn into one log line, one breadcrumb and one native log record", async () => {
    await run("console.warn('diagnostics-e2e-probe password=hunter2', 'hidden text')");
    const lines = (await run<LogLine[]>("return window.__diagnosticsProbe.logLines()")).filter((line) =>
      line.message.includes("diagnostics-e2e-probe"),
    );
    expect(lines.map((line) => [line.level, line.message, line.source])).toEqual([
      ["warning", "diagnostics-e2e-probe password=[redacted] [string]", "console"],
    ]);
    const crumbs = (await breadcrumbs()).filter((crumb) => crumb.message.includes("diagnostics-e2e-probe"));
    expect(crumbs.map((crumb) => [crumb.category, crumb.level])).toEqual([["console", "warning"]]);

    const log = join(shell.profile.stateDir, "logs", "mirtolex-console.log");
    const records = await poll(() => {
      const found = readFileSync(log, "utf8").split("\n").filter((entry) => entry.includes("diagnostics-e2e-probe"));
      return found.length > 0 ? found : undefined;
    }, "the forwarded warning in the log");
    await new Promise((done) => setTimeout(done, 300));
    expect(readFileSync(log, "utf8").split("\n").filter((entry) => entry.includes("diagnostics-e2e-probe"))).toEqual(records);
    expect(records).toHaveLength(1);
    expect(records[0]).not.toContain("hunter2");
  });

  it("leaves breadcrumbs for navigation, named clicks and visibility", async () => {
    await run("history.pushState(null, '', '/projects/p1?secret=1'); document.getElementById('named').click(); document.getElementById('link').click();");
    await run("document.dispatchEvent(new Event('visibilitychange'))");
    const crumbs = (await breadcrumbs()).map((crumb) => [crumb.category, crumb.message]);
    expect(crumbs).toEqual(
      expect.arrayContaining([
        ["navigation", "Navigated to /projects/p1"],
        ["ui", "Pressed Open settings"],
        ["ui", "Pressed a"],
        ["lifecycle", "Page visible"],
      ]),
    );
  });
});
