// The session menu in the run page's header, in headless Chromium against the control-plane
// stand-in: copy link, keep awake, fork, and archive with Undo waking the sandbox it stopped.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { AgentDefinitionService, AgentDefinitionStatus, Harness } from "../../web/api/gen/mirtolex/agents/v1/agents_pb.ts";
import { RunService, RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { addRun, newWorld, seedSidebarWorld, serveWorld, type SidebarWorld, type WorldSandbox } from "../sidebar/sidebar-world.ts";
import { serveFolder, type StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");

describe("the session menu in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let base: string;
  let world: SidebarWorld;

  const openMenu = async (runId: string) => {
    await page.goto(`${base}&path=${encodeURIComponent(`/projects/p1/runs/${runId}`)}`);
    const trigger = page.locator("[data-session-menu-host] [data-session-menu]");
    await trigger.waitFor();
    await trigger.click();
    await page.locator("[data-session-menu-content]").waitFor();
  };
  const calls = (method: string) => plane.calls.filter((call) => call.method === method);

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    server = await serveFolder(pageFolder, "default-src 'self'; connect-src 'self' https://127.0.0.1:*; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
    plane = await startControlPlane({ allowedOrigins: [server.origin] });
    world = newWorld();
    seedSidebarWorld(world);
    addRun(world, { id: "r-menu", projectId: "p1", title: "Menu session", status: RunStatus.PAUSED, sandboxId: "sbx-menu" });
    world.sandboxes.set("sbx-menu", { id: "sbx-menu", status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: 5n });
    addRun(world, { id: "r-asleep", projectId: "p1", title: "Sleeping session", status: RunStatus.PAUSED, sandboxId: "sbx-asleep" });
    // Asleep with its workspace kept, so a fork can wake it.
    world.sandboxes.set("sbx-asleep", { id: "sbx-asleep", status: SandboxStatus.STOPPED, desiredState: SandboxDesiredState.STOPPED, version: 2n, lastStopSnapshotId: "snap_1" } as WorldSandbox);
    addRun(world, { id: "r-forked", projectId: "p1", title: "Forked from the sleeping session", status: RunStatus.QUEUED });
    serveWorld(plane, world);
    const served = new Map(world.runs.map((run) => [run.id, run]));
    plane.handle(AgentDefinitionService, {
      listAgentDefinitions: (request) => ({
        agentDefinitions: [{ id: "agent_claude", name: "Claude", harness: Harness.CLAUDE_CODE, projectId: request.projectId, status: AgentDefinitionStatus.ACTIVE, version: 1n }],
        nextPageToken: "",
      }),
    });
    plane.handle(RunService, {
      getRun: (request) => {
        const run = served.get(request.runId)!;
        return {
          run: { id: run.id, projectId: run.projectId, regionCode: "us", status: run.status, sessionTitle: run.title, sandboxId: run.sandboxId, archivedAt: run.archivedAt, agentDefinitionId: "agent_claude", updatedAt: run.updatedAt, createdAt: run.updatedAt },
        };
      },
      createRun: (request) => ({ run: { id: "r-forked", projectId: request.projectId, regionCode: "us", status: RunStatus.QUEUED, sessionTitle: "Forked" } }),
    });
    plane.handle(SandboxService, {
      updateSandbox: (request) => {
        const sandbox = world.sandboxes.get(request.sandboxId)!;
        return { sandbox: { ...sandbox, regionCode: "us", keepAwakeUntil: new Date(Date.now() + Number(request.keepAwakeSeconds ?? 0n) * 1000).toISOString() } };
      },
    });
    base = `${server.origin}/index.html?api=${encodeURIComponent(plane.origin)}&org=org_a`;
    ({ profile, context, page } = await launchChromiumProfile("mzx-chromium-", { width: 1400, height: 900 }));
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
    await page.addInitScript(() => localStorage.removeItem("mirtolex.console.tabs.v1"));
  });
  afterAll(async () => {
    await context?.close();
    await server?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("lists its entries in order in the header slot, and copies the session's link", async () => {
    await openMenu("r-menu");
    const items = async () => (await page.locator("[data-session-menu-content] [role^=menuitem]").allTextContents()).map((text) => text.trim());
    await expect.poll(items).toEqual(
      expect.arrayContaining(["Copy link to session", "Keep awake", "Archive", "Report session…"]),
    );
    const listed = await items();
    expect(listed.indexOf("Copy link to session")).toBeLessThan(listed.indexOf("Archive"));
    expect(listed.at(-1)).toBe("Report session…");
    expect(await page.locator("[data-slot=session-view] [data-session-menu]").count()).toBe(0);
    await page.getByRole("menuitem", { name: "Copy link to session" }).click();
    await page.getByText("Link copied").waitFor();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toMatch(/\/dashboard\/p\/p1\/sessions\/r-menu$/);
  });

  it("keeps the sandbox awake through the control plane", async () => {
    await openMenu("r-menu");
    await page.locator("[data-keep-awake]").hover();
    await page.getByText("Billed while awake").waitFor();
    await page.getByRole("menuitem", { name: "8 hours" }).click();
    await page.getByText("Keeping the sandbox awake for 8 hours").waitFor();
    expect(calls("UpdateSandbox").map((call) => call.request)).toEqual([expect.objectContaining({ sandboxId: "sbx-menu", keepAwakeSeconds: 28800n })]);
  });

  it("asks before a fork starts the stopped sandbox, and Cancel sends nothing", async () => {
    await openMenu("r-asleep");
    await page.getByRole("menuitem", { name: "Fork session" }).click();
    const dialog = page.locator("[data-handoff-dialog]");
    await dialog.getByText("This session's sandbox is stopped. Forking starts it again and runs the new session on it.").waitFor();
    await expect.poll(() => dialog.getByText("Fork this session?").count()).toBe(1);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(calls("CreateRun")).toHaveLength(0);
  });

  it("forks a session whose sandbox runs at once, without a dialog", async () => {
    await openMenu("r-menu");
    await page.getByRole("menuitem", { name: "Fork session" }).click();
    await expect.poll(() => calls("CreateRun").length).toBe(1);
    expect(calls("CreateRun")[0]!.request).toMatchObject({ projectId: "p1", forkFrom: { runId: "r-menu" } });
    expect(await page.locator("[data-handoff-dialog]").count()).toBe(0);
  });

  it("archives at once without a turn, and Undo unarchives and wakes the sandbox the archive stopped", async () => {
    await openMenu("r-menu");
    await page.getByRole("menuitem", { name: "Archive" }).click();
    await page.getByText("Session archived").waitFor();
    await page.getByText("Its sandbox went to sleep.").waitFor();
    expect(calls("ArchiveRun")).toHaveLength(1);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByText("Its sandbox is waking up").waitFor();
    expect(calls("UnarchiveRun")).toHaveLength(1);
    expect(calls("ResumeSandbox").map((call) => call.request)).toEqual([expect.objectContaining({ sandboxId: "sbx-menu", reason: "archive_undone", expectedVersion: 6n })]);
    expect(world.runs.find((run) => run.id === "r-menu")!.archivedAt).toBe("");
  });

  it("forks a session whose sandbox is stopped once confirmed, and opens the new run", async () => {
    const created = calls("CreateRun").length;
    await openMenu("r-asleep");
    await page.getByRole("menuitem", { name: "Fork session" }).click();
    const dialog = page.locator("[data-handoff-dialog]");
    await dialog.getByRole("button", { name: "Start sandbox and fork" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(calls("CreateRun").slice(created).map((call) => call.request)).toEqual([expect.objectContaining({ projectId: "p1", forkFrom: expect.objectContaining({ runId: "r-asleep" }) })]);
    await page.getByText("Forked from the sleeping session").first().waitFor();
    // The new run's page may show its title from the start before it asks for the run.
    await expect.poll(() => calls("GetRun").map((call) => (call.request as { runId: string }).runId)).toContain("r-forked");
  });
});
