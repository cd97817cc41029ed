// The crash SDK and analytics in headless Chromium against the loopback collectors: the console's
// routes built with both keys (their hosts mapped onto the collectors), signed in as one account,
// then another, then out. What the collectors record names accounts by id only, carries scrubbed
// texts and route patterns; a build without keys sends nothing and fetches no SDK.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startTelemetryCollectors, type TelemetryCollectors } from "../../testing/telemetry/telemetry-collectors.ts";
import { newWorld, seedSidebarWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import {
  crashEvents,
  crashUser,
  expectAnalytics,
  expectNothingPersonal,
  expectScrubbedCrashEvents,
  secretText,
  serveTwoAccounts,
} from "./telemetry-world.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const POLICY =
  "default-src 'self'; connect-src 'self' https://127.0.0.1:* https://errors.mirtolex.com https://t.mirtolex.com; style-src 'self' 'unsafe-inline'; img-src 'self' data:";

/** Runs first in every document: policy violations are recorded, and the browser looks like a person's. */
function watchPage(): void {
  // The analytics SDK drops events from a browser that says it is automated or headless.
  Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false });
  Object.defineProperty(Navigator.prototype, "userAgentData", { get: () => undefined });
  const seen = { violations: [] as string[] };
  (window as unknown as { __watch: typeof seen }).__watch = seen;
  document.addEventListener("securitypolicyviolation", (event) => seen.violations.push(`${event.violatedDirective} ${event.blockedURI}`));
}

describe("telemetry in Chromium", () => {
  let collectors: TelemetryCollectors;
  let plane: ControlPlane;
  let keyed: StaticServer;
  let plain: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const fetched: string[] = [];

  const signInAs = (user: string | null) => page.evaluate((who) => (window as unknown as { __sidebar: { signInAs(u: string | null): void } }).__sidebar.signInAs(who), user);
  const openRun = async (runId: string) => {
    await page.locator(`[data-session-row="${runId}"]`).first().click();
    await page.locator(`[data-slot=run-detail][data-run-id="${runId}"]`).waitFor();
  };
  const raise = (label: string) =>
    page.evaluate((text) => {
      console.error(text);
      setTimeout(() => {
        throw new Error(text);
      });
      void Promise.reject(new TypeError(text));
    }, secretText(label));
  const address = (server: StaticServer) => `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;

  beforeAll(async () => {
    collectors = await startTelemetryCollectors();
    await buildTestPage("e2e/telemetry/page.vite.config.ts");
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    keyed = await serveFolder(resolve("build/telemetry-page"), POLICY);
    plain = await serveFolder(resolve("build/sidebar-page"), POLICY);
    plane = await startControlPlane({ allowedOrigins: [keyed.origin, plain.origin] });
    const world = newWorld();
    seedSidebarWorld(world);
    serveWorld(plane, world);
    serveTwoAccounts(plane, world);
    profile = mkdtempSync(join(tmpdir(), "mzx-chromium-"));
    const rules = `MAP errors.mirtolex.com 127.0.0.1:${collectors.crash.port},MAP t.mirtolex.com 127.0.0.1:${collectors.analytics.port}`;
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      ignoreHTTPSErrors: true,
      userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36",
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", `--host-resolver-rules=${rules}`],
    });
    page = context.pages()[0] ?? (await context.newPage());
    await page.addInitScript(watchPage);
    page.on("request", (request) => fetched.push(request.url()));
  });

  afterAll(async () => {
    await context?.close();
    await keyed?.close();
    await plain?.close();
    await plane?.close();
    await collectors?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("without keys sends nothing to either collector and fetches no SDK", async () => {
    // Analytics state an earlier start might have left behind is removed at boot.
    await page.goto(`${plain.origin}/index.html`);
    await page.evaluate(() => {
      localStorage.setItem("ph_phc_old_posthog", "{}");
      sessionStorage.setItem("ph_phc_old_window_id", "w");
    });
    fetched.length = 0;
    await page.goto(address(plain));
    await page.locator("[data-session-row]").first().waitFor();
    await openRun("r-fix");
    await raise("plain build");
    await page.waitForTimeout(1_500);
    expect(collectors.crash.requests).toEqual([]);
    expect(collectors.analytics.requests).toEqual([]);
    expect(fetched.filter((url) => /sentry|posthog|crash-sdk|analytics-sdk/.test(url))).toEqual([]);
    expect(await page.evaluate(() => [...Object.keys(localStorage), ...Object.keys(sessionStorage)].filter((key) => key.startsWith("ph_")))).toEqual([]);
  });

  it("with both keys sends only ids, scrubbed texts and patterns, and resets analytics on a switch and on sign-out", async () => {
    fetched.length = 0;
    await page.goto(address(keyed));
    await page.locator("[data-session-row]").first().waitFor();
    await openRun("r-fix");
    await openRun("r-docs");
    await raise("as Ada");
    await expect.poll(() => crashEvents(collectors.envelopes()).length, { timeout: 20_000 }).toBeGreaterThanOrEqual(1);
    await expect.poll(() => collectors.events().some((event) => event.event === "error_shown"), { timeout: 20_000 }).toBe(true);

    await signInAs(null);
    await page.getByRole("button", { name: "Continue in browser" }).waitFor();
    await signInAs("user_bob");
    await page.locator("[data-session-row]").first().waitFor();
    await openRun("r-ask");
    await raise("as Bob");
    await expect.poll(() => collectors.events().some((event) => event.event === "$identify" && event.properties.distinct_id === "user_bob"), { timeout: 20_000 }).toBe(true);
    await expect.poll(() => crashEvents(collectors.envelopes()).some((event) => crashUser(event)?.id === "user_bob"), { timeout: 20_000 }).toBe(true);
    await signInAs(null);
    await page.getByRole("button", { name: "Continue in browser" }).waitFor();
    // The same account again: only a reset at sign-out makes it identify anew.
    await signInAs("user_bob");
    await expect.poll(() => collectors.events().filter((event) => event.event === "$identify").length, { timeout: 20_000 }).toBe(2);

    const events = collectors.events();
    const identifies = events.filter((event) => event.event === "$identify");
    // Each identify follows a reset: the anonymous id it merges is a fresh one, never an account.
    expect(identifies.map((event) => event.properties.distinct_id)).toEqual(["user_bob", "user_bob"]);
    for (const event of identifies) expect(String(event.properties.$anon_distinct_id)).not.toMatch(/^user_/);
    const bobViews = () => collectors.events().filter((event) => event.event === "$pageview" && event.properties.distinct_id === "user_bob");
    await expect.poll(() => bobViews().length, { timeout: 20_000 }).toBeGreaterThan(0);

    expectScrubbedCrashEvents(crashEvents(collectors.envelopes()), "o1");
    expectAnalytics(collectors.events(), "o1");
    expectNothingPersonal(collectors);
    expect(await page.evaluate(() => [...Object.keys(localStorage), ...Object.keys(sessionStorage)].filter((key) => key.startsWith("ph_")))).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __watch: { violations: string[] } }).__watch.violations)).toEqual([]);
    // The SDKs are chunks of the page itself: nothing came from anywhere else.
    expect(fetched.filter((url) => !url.startsWith(keyed.origin) && !url.startsWith(plane.origin) && !/errors\.mirtolex\.com|t\.mirtolex\.com/.test(url))).toEqual([]);
  });

  it.each(["hang", "refuse"] as const)("goes on when both collectors %s", async (mode) => {
    collectors.crash.mode = mode;
    collectors.analytics.mode = mode;
    try {
      await page.goto(address(keyed));
      await page.locator("[data-session-row]").first().waitFor();
      await raise(`collectors ${mode}`);
      await openRun("r-fix");
      await openRun("r-docs");
      await expect.poll(() => collectors.crash.requests.length + collectors.analytics.requests.length).toBeGreaterThan(0);
    } finally {
      collectors.crash.mode = "accept";
      collectors.analytics.mode = "accept";
    }
  });
});
