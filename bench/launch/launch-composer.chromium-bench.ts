// Keystroke to paint in "Session task" with the whole launch page mounted (30 agents, 200
// sandboxes, a 300-model catalogue) against two baselines on the same page: the composer's prompt
// input mounted alone, and a bare textarea; in headless Chromium. Run with `npm run bench:launch`.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import type { Page } from "playwright-core";
import { build } from "vite";
import { expect, it } from "vitest";

import { AgentDefinitionService, AgentDefinitionStatus, Harness, PermissionMode } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import { ProviderConnectionService } from "../../web/api/gen/mirtolex/byok/v1/byok_pb.ts";
import { GitHubIntegrationService } from "../../web/api/gen/mirtolex/github/v1/github_pb.ts";
import { SandboxService, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { startControlPlane } from "../../testing/control-plane/index.ts";
import { newWorld, seedSidebarWorld, serveWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { serveFolder } from "../../e2e/ui/static-server.ts";
import { launchChromiumProfile } from "../../e2e/support/chromium.ts";

const KEYSTROKES = Number(process.env.MZX_BENCH_KEYSTROKES ?? 150);

const percentile = (samples: readonly number[], p: number) => {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? Number.NaN;
};

/** Each key's time from its keydown to the frame after its input, in the focused field. */
async function typeInto(page: Page, selector: string): Promise<number[]> {
  await page.locator(selector).first().focus();
  await page.evaluate(() => {
    const state = { start: 0, samples: [] as number[] };
    (window as unknown as { keyBench: typeof state }).keyBench = state;
    document.addEventListener("keydown", () => (state.start = performance.now()), { capture: true });
    document.addEventListener("input", () => requestAnimationFrame(() => setTimeout(() => state.samples.push(performance.now() - state.start))), { capture: true });
  });
  for (let key = 0; key < KEYSTROKES; key += 1) {
    await page.keyboard.press(key % 40 === 39 ? "Backspace" : "KeyA");
    await page.waitForTimeout(5);
  }
  await page.waitForTimeout(100);
  return page.evaluate(() => {
    const state = (window as unknown as { keyBench: { samples: number[] } }).keyBench;
    const samples = state.samples;
    state.samples = [];
    return samples;
  });
}

it("keystroke to paint in the launch composer against the prompt input alone and a bare textarea", async () => {
  const outDir = mkdtempSync(join(tmpdir(), "mzx-launch-bench-"));
  await build({ configFile: resolve("bench/launch/page/vite.config.ts"), logLevel: "warn", build: { outDir, emptyOutDir: true } });
  const server = await serveFolder(outDir, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
  const plane = await startControlPlane({ allowedOrigins: [server.origin] });
  const world = newWorld();
  seedSidebarWorld(world);
  serveWorld(plane, world);
  const harnesses = ["claude-code", "codex"];
  plane.handle(AgentDefinitionService, {
    listAgentDefinitions: (request) => ({
      agentDefinitions: Array.from({ length: 30 }, (_, index) => ({
        id: `ag-${index}`,
        name: `Agent ${index}`,
        harness: index % 2 === 0 ? Harness.CLAUDE_CODE : Harness.CODEX,
        permissionMode: PermissionMode.DEFAULT,
        projectId: request.projectId,
        status: AgentDefinitionStatus.ACTIVE,
        version: 1n,
      })),
      nextPageToken: "",
    }),
    getModelCatalog: () => ({
      harnesses: harnesses.map((harness, h) => ({
        harness,
        models: Array.from({ length: 150 }, (_, index) => ({
          id: `${harness}-model-${index}`,
          label: `Model ${h}.${index}`,
          isDefault: index === 0,
          efforts: [{ id: "low", label: "Low" }, { id: "high", label: "High" }],
          defaultEffort: "high",
          supportsPlanMode: true,
        })),
      })),
    }),
  });
  plane.handle(ProviderConnectionService, {
    listProviderConnections: () => ({ connections: [], nextPageToken: "" }),
    listProjectProviderConnections: () => ({ connections: [], nextPageToken: "" }),
    getProjectProviderPolicy: (request) => ({ policy: { projectId: request.projectId, allowPersonal: true, defaultConnectionId: "" } }),
    listUserProjectProviderDefaults: () => ({ connections: [] }),
  });
  plane.handle(GitHubIntegrationService, { listProjectRepositoryLinks: () => ({ links: [], nextPageToken: "" }) });
  plane.handle(SandboxService, {
    listSandboxes: (request) => ({
      sandboxes: Array.from({ length: 200 }, (_, index) => ({
        id: `sbx-${index}`,
        projectId: request.projectId,
        regionCode: "us",
        displayName: `Sandbox ${index % 50}`,
        status: SandboxStatus.RUNNING,
        resourceSize: "medium",
        startedAt: new Date(Date.UTC(2026, 0, 1) + index * 60_000).toISOString(),
        lastHeartbeatStatus: "ready",
        version: 1n,
      })),
      nextPageToken: "",
    }),
  });
  const { profile, context, page } = await launchChromiumProfile("mzx-launch-bench-", { width: 1280, height: 832 });
  try {
    await page.goto(`${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a&path=${encodeURIComponent("/projects/p1")}`);
    await page.getByRole("textbox", { name: "Session task" }).waitFor({ timeout: 20_000 });
    // The agents and the sandboxes loaded, not their skeletons.
    await page.getByRole("button", { name: "Agent: Agent 0" }).waitFor({ timeout: 20_000 });
    await page.getByText("Sandbox", { exact: false }).first().waitFor();
    await page.evaluate(() => {
      const bare = document.createElement("textarea");
      bare.id = "bare-textarea";
      document.body.append(bare);
      (window as unknown as { __mountPromptAlone: () => void }).__mountPromptAlone();
    });
    await page.getByRole("textbox", { name: "Prompt alone" }).waitFor();
    // Alternate the fields so drift in the machine's load hits each.
    const bare: number[] = [];
    const alone: number[] = [];
    const launch: number[] = [];
    for (let round = 0; round < 2; round += 1) {
      bare.push(...(await typeInto(page, "#bare-textarea")));
      alone.push(...(await typeInto(page, '[aria-label="Prompt alone"]')));
      launch.push(...(await typeInto(page, '[aria-label="Session task"]')));
    }
    for (const samples of [bare, alone, launch]) expect(samples.length).toBeGreaterThan(KEYSTROKES);
    const median = { bare: percentile(bare, 50), promptAlone: percentile(alone, 50), launch: percentile(launch, 50) };
    const p95 = { bare: percentile(bare, 95), promptAlone: percentile(alone, 95), launch: percentile(launch, 95) };
    console.log(
      JSON.stringify(
        {
          keystrokes: { bare: bare.length, promptAlone: alone.length, launch: launch.length },
          medianMs: median,
          p95Ms: p95,
          ratioToPromptAlone: { median: median.launch / median.promptAlone, p95: p95.launch / p95.promptAlone },
          ratioToBareTextarea: { median: median.launch / median.bare, p95: p95.launch / p95.bare },
        },
        null,
        2,
      ),
    );
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await server.close();
    await plane.close();
    rmSync(outDir, { recursive: true, force: true });
  }
}, 300_000);
