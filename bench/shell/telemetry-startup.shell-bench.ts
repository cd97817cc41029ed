// Start-up with both telemetry keys built in against the same page without them: the test shell
// around the page built with keys (its crash and analytics hosts answered by the loopback
// collectors) and the product's test shell, both signed in from the keyring against the
// control-plane stand-in. Launch to data-boot "ready", medians of alternating rounds.
// Run: npm run bench:shell
import { existsSync } from "node:fs";
import { resolve } from "node:path";

import { afterAll, beforeAll, it } from "vitest";

import { startTelemetryCollectors, type TelemetryCollectors } from "../../testing/telemetry/telemetry-collectors.ts";
import { launchShell } from "../../e2e/support/shell.ts";
import { seedSidebarWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { startWorldShell, type WorldShell } from "../../e2e/sidebar/world-shell.ts";
import { routesByHost } from "../../e2e/support/api-tunnel.ts";
import { comparisonTable, measured, median } from "./report.ts";

const preset = process.env.MZX_PRESET ?? "dev";
const keyedShell = resolve(`build/${preset}/shell/testing/console_shell/mzx-telemetry-test-shell`);
const plainShell = resolve(`build/${preset}/shell/testing/console_shell/mzx-console-test-shell`);
const rounds = Number(process.env.MZX_BENCH_ROUNDS ?? 7);

const probe = `return { at: performance.timeOrigin + performance.now(), ready: document.documentElement.dataset.boot === "ready" };`;

let collectors: TelemetryCollectors;
let world: WorldShell;

async function launchToReady(binary: string): Promise<number> {
  const shell = await launchShell({ binary, profile: world.profile, waitForLoad: false, capabilities: { pageLoadStrategy: "none" } });
  try {
    const deadline = Date.now() + 30_000;
    for (;;) {
      // The window's first, empty document may still be giving way to the page: try again.
      const seen = await shell.session.execute<{ at: number; ready: boolean }>(probe).catch(() => undefined);
      if (seen?.ready) return seen.at - shell.launchedAt;
      if (Date.now() > deadline) throw new Error(`${binary} did not reach data-boot "ready" within 30 s`);
    }
  } finally {
    await shell.close();
  }
}

beforeAll(async () => {
  for (const needed of [keyedShell, plainShell]) {
    if (!existsSync(needed)) throw new Error(`${needed} is missing: run npm run bench:shell, which builds it`);
  }
  collectors = await startTelemetryCollectors();
  world = await startWorldShell(
    seedSidebarWorld,
    "org_a",
    routesByHost({ "errors.mirtolex.com": collectors.crash.port, "t.mirtolex.com": collectors.analytics.port }),
  );
});
afterAll(async () => {
  await world?.close();
  await collectors?.close();
});

it(`starts up with both telemetry keys and without, ${rounds} rounds each`, async () => {
  await launchToReady(keyedShell);
  await launchToReady(plainShell);
  const keyed: number[] = [];
  const plain: number[] = [];
  for (let round = 0; round < rounds; round++) {
    keyed.push(await launchToReady(keyedShell));
    plain.push(await launchToReady(plainShell));
  }
  console.log(
    comparisonTable(`Start-up with telemetry keys, medians of ${rounds}`, "without keys", [
      { what: 'launch to data-boot "ready"', unit: "ms", compare: "ratio", goal: "≤ 1.10×",
        product: median(measured(keyed, "with keys")), baseline: median(measured(plain, "without keys")) },
    ]),
  );
});
