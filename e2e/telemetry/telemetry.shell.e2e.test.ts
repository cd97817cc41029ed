// The crash SDK and analytics in the real shell: the product page built with both keys, signed in
// from the keyring, its crash-report and analytics hosts sent by the test proxy to the loopback
// collectors. The policy refuses nothing the SDKs do; what arrives names the account by id only,
// with scrubbed texts and route patterns; signing out clears the crash SDK's user.
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startTelemetryCollectors, type TelemetryCollectors } from "../../testing/telemetry/telemetry-collectors.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { startWorldShell, type WorldShell } from "../sidebar/world-shell.ts";
import { routesByHost } from "../support/api-tunnel.ts";
import { crashEvents, crashUser, expectAnalytics, expectNothingPersonal, expectScrubbedCrashEvents, secretText, serveTwoAccounts } from "./telemetry-world.ts";

const telemetryShell = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/console_shell/mzx-telemetry-test-shell`);

describe("telemetry in the real shell", () => {
  let collectors: TelemetryCollectors;
  let world: WorldShell;
  let shell: RunningShell | undefined;

  const run = <T>(script: string) => shell!.session.execute<T>(script);
  const until = (script: string, what: string, timeoutMs?: number) =>
    poll(async () => ((await run<boolean | null>(script)) ? true : undefined), what, timeoutMs);
  const openRun = async (runId: string) => {
    await run(`document.querySelector('[data-session-row="${runId}"] a').click(); return null;`);
    await until(`return Boolean(document.querySelector('[data-slot=run-detail][data-run-id="${runId}"]'))`, `run ${runId}`);
  };
  const raise = (label: string) =>
    run(`const text = ${JSON.stringify(secretText(label))};
      console.error(text);
      setTimeout(() => { throw new Error(text); });
      return null;`);

  beforeAll(async () => {
    collectors = await startTelemetryCollectors();
    world = await startWorldShell(
      seedSidebarWorld,
      "org_a",
      routesByHost({ "errors.mirtolex.com": collectors.crash.port, "t.mirtolex.com": collectors.analytics.port }),
    );
    serveTwoAccounts(world.plane, world.world);
    shell = await launchShell({ binary: telemetryShell, profile: world.profile });
    await until("return Boolean(document.querySelector('[data-session-row]'))", "the console signed in", 30_000);
    // The analytics SDK drops events while the browser says it is automated, as WebDriver makes it.
    await run(`Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false });
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (event) => window.__violations.push(event.violatedDirective + " " + event.blockedURI));
      return null;`);
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
    await collectors?.close();
  });

  it("sends ids, scrubbed texts and patterns; the policy refuses nothing; sign-out clears the user", async () => {
    await openRun("r-fix");
    await openRun("r-docs");
    await raise("in the shell");
    await poll(() => (crashEvents(collectors.envelopes()).some((event) => crashUser(event) !== undefined) ? true : undefined), "a crash event", 30_000);
    await poll(() => (collectors.events().some((event) => event.event === "error_shown") ? true : undefined), "error_shown", 30_000);
    await poll(() => (collectors.events().some((event) => event.properties.$pathname === "/projects/[projectId]/runs/[runId]") ? true : undefined), "a session page view", 30_000);

    await run(`document.querySelector('[data-account-menu]').click(); return null;`);
    await until(`return [...document.querySelectorAll('[role=menuitem]')].some((item) => item.textContent.trim() === 'Sign out')`, "the account menu");
    await run(`[...document.querySelectorAll('[role=menuitem]')].find((item) => item.textContent.trim() === 'Sign out').click(); return null;`);
    await until(`return [...document.querySelectorAll('button')].some((button) => button.textContent.includes('Continue in browser'))`, "signed out");
    const before = crashEvents(collectors.envelopes()).length;
    await raise("signed out");
    await poll(() => (crashEvents(collectors.envelopes()).length > before ? true : undefined), "a signed-out crash event", 30_000);
    expect(crashEvents(collectors.envelopes()).slice(before).map(crashUser)).toEqual([undefined]);

    expectScrubbedCrashEvents(crashEvents(collectors.envelopes()), "o1");
    expectAnalytics(collectors.events(), "o1");
    expectNothingPersonal(collectors);
    expect(await run<string[]>("return [...Object.keys(localStorage), ...Object.keys(sessionStorage)].filter((key) => key.startsWith('ph_'))")).toEqual([]);
    expect(await run<string[]>("return window.__violations")).toEqual([]);
    // Whatever scripts the engine lists are the page's own.
    const scripts = await run<string[]>("return performance.getEntriesByType('resource').filter((entry) => entry.initiatorType === 'script').map((entry) => entry.name)");
    const origin = await run<string>("return location.origin");
    expect(scripts.filter((name) => !name.startsWith(origin))).toEqual([]);
  });
});
