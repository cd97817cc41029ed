// Delegated tasks in Chromium on the session route: the ACP SDK agent's tool output carries a
// task marker, the control-plane stand-in lists the task and takes the cancel. The polling's
// bounds run under page.clock, in a profile of their own.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import * as acp from "@agentclientprotocol/sdk";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { DelegatedTaskStatus } from "../../web/api/gen/mirtolex/run/v1/delegation_pb.ts";
import { RunService, RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");
const TASK = "dtk_0123456789abcdef";
const CHILD = "run_fedcba9876543210";
const DOCS = "dtk_00000000000000d0";
const GHOST = "dtk_00000000000000f0";
const BUSY = "dtk_00000000000000b0";
const childOf = (taskId: string) => (taskId === TASK ? CHILD : `run_${taskId.slice(4)}`);
const marker = (taskId: string) => `mirtolex-delegated-task:${taskId}:${childOf(taskId)}`;
// Which tasks each prompt delegates, one tool call each.
const DELEGATIONS: Readonly<Record<string, readonly string[]>> = {
  "delegate please": [TASK],
  "delegate docs": [DOCS],
  "delegate a ghost": [GHOST],
  "delegate a ghost and a busy one": [GHOST, BUSY],
};
const PUBLICATIONS = [
  { url: "https://github.com/acme/web/pull/7", number: 7n, link: true },
  { url: "https://ada:secret@github.com/acme/web/pull/8", number: 8n, link: false },
  { url: "http://github.com/acme/web/pull/9", number: 9n, link: false },
  { url: "javascript:alert(document.domain)", number: 10n, link: false },
  { url: "not a url at all", number: 11n, link: false },
];

/** Keeps every text the polite announcer is given, in order. */
function recordAnnouncements() {
  const said: string[] = [];
  (window as unknown as { __said: string[] }).__said = said;
  new MutationObserver(() => {
    const text = document.querySelector("[data-delegated-announcer]")?.textContent ?? "";
    if (text !== "" && said.at(-1) !== text) said.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

describe("delegated tasks in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let sandbox: ChatSandbox;
  let actions: RunActionScript;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const statuses = new Map<string, DelegatedTaskStatus>([
    [TASK, DelegatedTaskStatus.RUNNING],
    [DOCS, DelegatedTaskStatus.RUNNING],
    [BUSY, DelegatedTaskStatus.RUNNING],
  ]);
  // The tasks the stand-in lists for each run; GHOST is never listed.
  const listed: Readonly<Record<string, readonly string[]>> = { "r-live": [TASK, DOCS], "r-ghost": [], "r-busy": [BUSY] };
  const titles: Readonly<Record<string, string>> = { [TASK]: "Port the parser", [DOCS]: "Write the docs", [BUSY]: "Keep going" };
  const pageErrors: string[] = [];
  const listCalls = (runId: string) => plane.calls.filter((call) => call.method === "ListDelegatedTasks" && (call.request as { runId: string }).runId === runId).length;

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    ({ server, plane } = await serveConsolePage(pageFolder));
    const world = newWorld();
    world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
    world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
    for (const id of ["r-live", "r-ghost", "r-busy"]) {
      addRun(world, { id, projectId: "p1", title: "Split the work", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
    }
    serveWorld(plane, world);
    plane.handle(RunService, {
      listDelegatedTasks: (request) => ({
        tasks: (listed[request.runId] ?? []).map((taskId) => ({
          taskId,
          childRunId: childOf(taskId),
          parentRunId: request.runId,
          title: titles[taskId],
          harness: "codex",
          model: "gpt-5",
          status: statuses.get(taskId),
          createdAt: minutesAgo(1),
          publications:
            taskId === TASK
              ? PUBLICATIONS.map((publication) => ({ repository: "acme/web", branch: "main", pullRequestNumber: publication.number, pullRequestUrl: publication.url, status: "open" }))
              : [],
        })),
      }),
      cancelRun: (request) => {
        if (request.runId === CHILD) statuses.set(TASK, DelegatedTaskStatus.CANCELLED);
        return { run: { id: request.runId } };
      },
    });
    sandbox = await startChatSandbox({
      loadSession: true,
      agent: {
        prompt: async (turn) => {
          for (const taskId of DELEGATIONS[turn.text] ?? []) {
            await turn.client.notify(acp.methods.client.session.update, {
              sessionId: turn.sessionId,
              update: {
                sessionUpdate: "tool_call",
                toolCallId: taskId === TASK ? "d-1" : `d-${taskId}`,
                title: "mcp__mzx-orchestrate__delegate_task",
                kind: "other",
                status: "completed",
                rawOutput: `Delegated.\n${marker(taskId)}`,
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
    await page.addInitScript(recordAnnouncements);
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
    await expect.poll(() => row.locator("[data-task-title]").textContent()).toBe("Port the parser");
    await expect.poll(() => row.locator("[data-task-status]").textContent()).toBe("Working");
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

  it("links a publication only for https without credentials; the others stay plain words", async () => {
    const row = page.locator(`[data-task-row="${TASK}"]`);
    await row.locator("[data-task-title]").focus();
    const card = row.locator("[data-task-details]");
    await card.waitFor();
    const shown = await card.locator("[data-publication]").evaluateAll((lines) =>
      lines.map((line) => ({ words: line.textContent, kind: line.getAttribute("data-publication"), href: line.getAttribute("href") })),
    );
    expect(shown).toEqual(
      PUBLICATIONS.map((publication) => ({
        words: `Published acme/web#${publication.number}`,
        kind: publication.link ? "link" : "text",
        href: publication.link ? publication.url : null,
      })),
    );
    await expect.poll(() => card.locator("a").count()).toBe(1);
    // The harness by its label, never its id.
    await expect.poll(() => card.getByText(/^Codex · /).count()).toBe(1);
    expect(await card.getByText(/^codex\b/).count()).toBe(0);
  });

  it("announces each status change of a task once, in order", async () => {
    const said = () => page.evaluate(() => (window as unknown as { __said: string[] }).__said);
    const before = (await said()).length;
    const composer = page.getByRole("textbox", { name: "Message" });
    await composer.fill("delegate docs");
    await composer.press("Enter");
    const row = page.locator(`[data-task-row="${DOCS}"]`);
    await row.waitFor({ timeout: 15_000 });
    await expect.poll(() => row.locator("[data-task-status]").textContent()).toBe("Working");

    statuses.set(DOCS, DelegatedTaskStatus.WAITING);
    await expect.poll(() => row.locator("[data-task-status]").textContent(), { timeout: 15_000 }).toBe("Needs you");
    // Further lists with the same status say nothing new.
    const lists = listCalls("r-live");
    await expect.poll(() => listCalls("r-live"), { timeout: 15_000 }).toBeGreaterThanOrEqual(lists + 2);
    statuses.set(DOCS, DelegatedTaskStatus.COMPLETED);
    await expect.poll(() => row.locator("[data-task-status]").textContent(), { timeout: 15_000 }).toBe("Done");
    await expect.poll(async () => (await said()).slice(before)).toEqual(["Delegated task Write the docs: Needs you.", "Delegated task Write the docs: Done."]);
    expect(pageErrors).toEqual([]);
  });

  describe("polling, under page.clock", () => {
    let clockProfile: string;
    let clockContext: BrowserContext;
    let clockPage: Page;

    /**
     * Moves the page's time on in jumps of one polling period (each fires what is due once, and
     * skips the animation frames between), letting each list call come back before the next.
     */
    const advance = async (ms: number) => {
      for (let elapsed = 0; elapsed < ms; elapsed += 5_000) {
        await clockPage.clock.fastForward(5_000);
        await new Promise((done) => setTimeout(done, 150));
      }
    };
    const delegate = async (runId: string, text: string, shown: string) => {
      await clockPage.clock.resume();
      await clockPage.goto(consoleAddress(server, plane, `/projects/p1/runs/${runId}`));
      await clockPage.locator("[data-status-text]", { hasText: /^Ready$/ }).waitFor({ timeout: 20_000 });
      const composer = clockPage.getByRole("textbox", { name: "Message" });
      await composer.fill(text);
      await composer.press("Enter");
      await expect.poll(() => listCalls(runId), { timeout: 15_000 }).toBeGreaterThan(0);
      await clockPage.locator(shown).first().waitFor({ timeout: 15_000 });
      await clockPage.clock.pauseAt((await clockPage.evaluate(() => Date.now())) + 500);
    };

    beforeAll(async () => {
      ({ profile: clockProfile, context: clockContext, page: clockPage } = await launchChromiumProfile("mzx-delegated-clock-", { width: 1200, height: 900 }));
      await clockPage.clock.install();
    });
    afterAll(async () => {
      await clockContext?.close();
      if (clockProfile) rmSync(clockProfile, { recursive: true, force: true });
    });

    it("stops asking after two minutes for a task id the list never shows, and the row stops loading", async () => {
      const ghostRow = `[data-task-row=loading]:has(a[href*="${childOf(GHOST)}"])`;
      await delegate("r-ghost", "delegate a ghost", ghostRow);
      const row = clockPage.locator(ghostRow);
      await expect.poll(() => row.getAttribute("aria-label")).toBe("Delegated task, loading");
      const atStart = listCalls("r-ghost");
      await advance(100_000);
      // Every 5 seconds while the id is awaited.
      expect(listCalls("r-ghost") - atStart).toBeGreaterThanOrEqual(15);
      await advance(30_000);
      const afterBound = listCalls("r-ghost");
      await advance(60_000);
      expect(listCalls("r-ghost")).toBe(afterBound);
      await expect.poll(() => row.getAttribute("aria-label")).toBe("Delegated task");
      await expect.poll(() => row.getAttribute("aria-busy")).toBe("false");
    }, 180_000);

    it("keeps asking past the bound while a listed task is unfinished", async () => {
      await delegate("r-busy", "delegate a ghost and a busy one", "[data-task-group], [data-task-row]");
      await advance(150_000);
      const afterBound = listCalls("r-busy");
      await advance(30_000);
      expect(listCalls("r-busy") - afterBound).toBeGreaterThanOrEqual(4);
    }, 180_000);
  });
});
