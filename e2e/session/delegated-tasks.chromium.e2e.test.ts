// Delegated tasks in Chromium on the session route: the ACP SDK agent's tool output carries a
// task marker, the control-plane stand-in lists the task and takes the cancel.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import * as acp from "@agentclientprotocol/sdk";
import type { BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { DelegatedTaskStatus } from "../../web/api/gen/mirtolex/run/v1/delegation_pb.ts";
import { RunService, RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";

const pageFolder = resolve("build/sidebar-page");
const TASK = "dtk_0123456789abcdef";
const CHILD = "run_fedcba9876543210";

describe("delegated tasks in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let sandbox: ChatSandbox;
  let actions: RunActionScript;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  let status = DelegatedTaskStatus.RUNNING;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    await build({ configFile: resolve("e2e/sidebar/page/vite.config.ts"), logLevel: "warn" });
    ({ server, plane } = await serveConsolePage(pageFolder));
    const world = newWorld();
    world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
    world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
    addRun(world, { id: "r-live", projectId: "p1", title: "Split the work", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
    serveWorld(plane, world);
    plane.handle(RunService, {
      listDelegatedTasks: (request) => ({
        tasks:
          request.runId === "r-live"
            ? [{ taskId: TASK, childRunId: CHILD, parentRunId: "r-live", title: "Port the parser", harness: "codex", model: "gpt-5", status, createdAt: minutesAgo(1) }]
            : [],
      }),
      cancelRun: (request) => {
        if (request.runId === CHILD) status = DelegatedTaskStatus.CANCELLED;
        return { run: { id: request.runId } };
      },
    });
    sandbox = await startChatSandbox({
      loadSession: true,
      agent: {
        prompt: async (turn) => {
          if (turn.text === "delegate please") {
            await turn.client.notify(acp.methods.client.session.update, {
              sessionId: turn.sessionId,
              update: {
                sessionUpdate: "tool_call",
                toolCallId: "d-1",
                title: "mcp__mzx-orchestrate__delegate_task",
                kind: "other",
                status: "completed",
                rawOutput: `Delegated.\nmirtolex-delegated-task:${TASK}:${CHILD}`,
              },
            } as unknown as acp.SessionNotification);
          }
          return { stopReason: "end_turn" };
        },
      },
    });
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    actions = scriptRunActions(plane, { runtime: sandbox });
    ({ profile, context, page } = await launchChromiumProfile("mzx-delegated-", { width: 1200, height: 900 }));
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    await page.goto(consoleAddress(server, plane, "/projects/p1/runs/r-live"));
    await page.locator("[data-status-text]", { hasText: /^Ready$/ }).waitFor({ timeout: 20_000 });
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await sandbox?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("shows the task a tool output names, cancels its child run and announces the new status", async () => {
    expect(plane.calls.some((call) => call.method === "ListDelegatedTasks")).toBe(false);
    const composer = page.getByRole("textbox", { name: "Message" });
    await composer.fill("delegate please");
    await composer.press("Enter");
    await expect.poll(() => actions.actions.map((action) => action.prompt)).toContain("delegate please");

    const row = page.locator(`[data-task-row="${TASK}"]`);
    await row.waitFor({ timeout: 15_000 });
    expect(await row.locator("[data-task-title]").textContent()).toBe("Port the parser");
    expect(await row.locator("[data-task-status]").textContent()).toBe("Working");
    expect(await page.locator("[data-tool-card=d-1]").count()).toBe(0);
    const listed = plane.calls.find((call) => call.method === "ListDelegatedTasks");
    expect(listed?.request).toMatchObject({ runId: "r-live", pageSize: 200 });

    await row.getByRole("button", { name: "Cancel" }).click();
    await expect.poll(() => plane.calls.filter((call) => call.method === "CancelRun").map((call) => call.request)).toEqual([
      expect.objectContaining({ runId: CHILD, reason: "cancelled_from_console", expectedVersion: 0n }),
    ]);
    await expect.poll(() => row.locator("[data-task-status]").textContent()).toBe("Stopped");
    await expect.poll(() => page.locator("[data-delegated-announcer]").textContent()).toBe("Delegated task Port the parser: Stopped.");
    expect(await row.getByRole("button", { name: "Cancel" }).count()).toBe(0);
    expect(pageErrors).toEqual([]);
  });
});
