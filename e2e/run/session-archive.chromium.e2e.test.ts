// Archiving from the session menu in Chromium, against the control-plane stand-in and the sandbox
// stand-in with the ACP SDK agent: a live turn is stopped before the archive, a turn that cannot
// be stopped keeps the session, and Undo's wake waits out a sandbox still going to sleep (under
// page.clock, so its three-minute limit is reached without waiting for it).
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import { Code } from "@connectrpc/connect";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld, type SidebarWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");

let plane: ControlPlane;
let server: StaticServer;
let sandbox: ChatSandbox;
let world: SidebarWorld;
/** ArchiveRun calls the stand-in had seen each time the agent heard "session/cancel". */
const archivesWhenCancelled: number[] = [];

const calls = (method: string) => plane.calls.filter((call) => call.method === method);
const sandboxReads = (sandboxId: string) => calls("GetSandbox").filter((call) => (call.request as { sandboxId: string }).sandboxId === sandboxId).length;
const runOf = (runId: string) => world.runs.find((run) => run.id === runId)!;

const GAVE_UP = "It is still going to sleep. Open the session to wake it.";

/** Keeps every text the toaster shows, as toasts come, change and time out. */
function recordToasts() {
  const seen: string[] = [];
  (window as unknown as { __toasts: string[] }).__toasts = seen;
  new MutationObserver(() => {
    for (const node of document.querySelectorAll("[data-slot=toaster] *")) {
      const text = node.childElementCount === 0 ? (node.textContent ?? "").trim() : "";
      if (text !== "" && !seen.includes(text)) seen.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function openMenu(page: Page) {
  const trigger = page.locator("[data-session-menu-host] [data-session-menu]");
  await trigger.waitFor({ timeout: 20_000 });
  await trigger.click();
  await page.locator("[data-session-menu-content]").waitFor();
}

beforeAll(async () => {
  await buildTestPage("e2e/sidebar/page/vite.config.ts");
  ({ server, plane } = await serveConsolePage(pageFolder));
  world = newWorld();
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  addRun(world, { id: "r-turn", projectId: "p1", title: "Long refactor", status: RunStatus.RUNNING, primaryThreadId: "th_1", sandboxId: "sbx-turn", createdAt: minutesAgo(3) });
  world.sandboxes.set("sbx-turn", { id: "sbx-turn", status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: 3n });
  for (const [runId, sandboxId, version] of [["r-slow", "sbx-slow", 5n], ["r-stuck", "sbx-stuck", 7n]] as const) {
    addRun(world, { id: runId, projectId: "p1", title: `Paused ${runId}`, status: RunStatus.PAUSED, sandboxId });
    world.sandboxes.set(sandboxId, { id: sandboxId, status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version });
  }
  serveWorld(plane, world);
  sandbox = await startChatSandbox({
    loadSession: true,
    agent: {
      cancel: () => {
        archivesWhenCancelled.push(calls("ArchiveRun").length);
        sandbox.agent.finishTurn("cancelled");
      },
    },
  });
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  scriptRunActions(plane, { runtime: sandbox });
});

afterAll(async () => {
  await server?.close();
  await sandbox?.close();
  await plane?.close();
});

describe("archiving a session during a turn", () => {
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const statusText = () => page.locator("[data-status-text]").textContent();

  const startTurn = async (text: string) => {
    await page.goto(consoleAddress(server, plane, "/projects/p1/runs/r-turn"));
    await expect.poll(statusText, { timeout: 20_000 }).toBe("Ready");
    sandbox.agent.holdTurns(true);
    const composer = page.getByRole("textbox", { name: "Message" });
    await composer.fill(text);
    await composer.press("Enter");
    await expect.poll(statusText, { timeout: 15_000 }).toMatch(/^Working/);
  };
  const askToArchive = async () => {
    await openMenu(page);
    await page.getByRole("menuitem", { name: "Archive", exact: true }).click();
    const dialog = page.locator("[data-archive-dialog]");
    await dialog.getByText("The agent is working. Archiving stops its turn and hides the session.", { exact: false }).waitFor();
    return dialog;
  };

  beforeAll(async () => {
    ({ profile, context, page } = await launchChromiumProfile("mzx-archive-", { width: 1400, height: 900 }));
  });
  afterAll(async () => {
    sandbox.agent.holdTurns(false);
    while (sandbox.agent.heldTurns > 0) sandbox.agent.finishTurn();
    await context?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("stops the turn, so the agent hears session/cancel before the stand-in gets ArchiveRun", async () => {
    await startTurn("rename every module");
    const dialog = await askToArchive();
    expect(calls("ArchiveRun")).toHaveLength(0);
    await dialog.getByRole("button", { name: "Stop and archive" }).click();
    await page.getByText("Session archived").waitFor();
    await dialog.waitFor({ state: "detached" });
    expect(archivesWhenCancelled).toEqual([0]);
    expect(calls("ArchiveRun").map((call) => call.request)).toEqual([expect.objectContaining({ runId: "r-turn" })]);
    expect(runOf("r-turn").archivedAt).not.toBe("");
  });

  it("keeps the session when its turn cannot be stopped, and says so in the dialog", async () => {
    runOf("r-turn").archivedAt = "";
    await startTurn("migrate the database");
    const dialog = await askToArchive();
    // Then the chat channel goes and cannot come back, so nothing can carry the stop.
    const attach = scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    attach.failNext("create", Code.Unavailable, 100);
    sandbox.drop();
    await expect.poll(statusText, { timeout: 15_000 }).toMatch(/^Reconnecting/);
    const archivesBefore = calls("ArchiveRun").length;
    const cancelsBefore = archivesWhenCancelled.length;

    await dialog.getByRole("button", { name: "Stop and archive" }).click();
    await dialog.getByText("The agent's turn could not be stopped, so the session was not archived.").waitFor();
    await expect.poll(() => dialog.getByRole("alert").count()).toBeGreaterThan(0);
    await page.waitForTimeout(500);
    expect(calls("ArchiveRun")).toHaveLength(archivesBefore);
    expect(archivesWhenCancelled).toHaveLength(cancelsBefore);
    expect(runOf("r-turn").archivedAt).toBe("");
    await dialog.getByRole("button", { name: "Keep working" }).click();
    await dialog.waitFor({ state: "detached" });
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  });
});

describe("Undo waking the sandbox the archive stopped, under page.clock", () => {
  let profile: string;
  let context: BrowserContext;
  let page: Page;

  /** Archives a paused run and brings it back, with its sandbox reported as still stopping. */
  const archiveThenUndo = async (runId: string, sandboxId: string) => {
    await page.goto(consoleAddress(server, plane, `/projects/p1/runs/${runId}`));
    await openMenu(page);
    await page.getByRole("menuitem", { name: "Archive", exact: true }).click();
    await page.getByText("Its sandbox went to sleep.").waitFor();
    const asleep = world.sandboxes.get(sandboxId)!;
    asleep.status = SandboxStatus.STOPPING;
    // From here the page's time moves only when the test moves it.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);
    const readsBefore = sandboxReads(sandboxId);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByText("Waking its sandbox…").waitFor();
    await expect.poll(() => sandboxReads(sandboxId)).toBeGreaterThan(readsBefore);
    return asleep;
  };
  /** Jumps the page's clock on in steps until the stand-in has answered `sandboxId` again. */
  const untilReadAgain = async (sandboxId: string, step = 500) => {
    const reads = sandboxReads(sandboxId);
    await expect.poll(async () => {
      await page.clock.fastForward(step);
      return sandboxReads(sandboxId);
    }, { timeout: 10_000 }).toBeGreaterThan(reads);
  };
  const toasted = () => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
  const resumes = (sandboxId: string) => calls("ResumeSandbox").filter((call) => (call.request as { sandboxId: string }).sandboxId === sandboxId);

  // A profile per case, so each starts from a clock that runs with real time.
  beforeEach(async () => {
    ({ profile, context, page } = await launchChromiumProfile("mzx-undo-", { width: 1400, height: 900 }));
    await page.clock.install();
    await page.addInitScript(recordToasts);
  });
  afterEach(async () => {
    await context?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("asks again while the sandbox is stopping, then resumes it with archive_undone and its version", async () => {
    const asleep = await archiveThenUndo("r-slow", "sbx-slow");
    await untilReadAgain("sbx-slow");
    expect(resumes("sbx-slow")).toHaveLength(0);

    asleep.status = SandboxStatus.STOPPED;
    await untilReadAgain("sbx-slow");
    await expect.poll(() => resumes("sbx-slow").map((call) => call.request)).toEqual([
      expect.objectContaining({ sandboxId: "sbx-slow", reason: "archive_undone", expectedVersion: 6n }),
    ]);
    await page.getByText("Its sandbox is waking up").waitFor();
    expect(calls("UnarchiveRun").map((call) => call.request)).toContainEqual(expect.objectContaining({ runId: "r-slow" }));
    expect(runOf("r-slow").archivedAt).toBe("");
  });

  it("gives up after three minutes of a sandbox that stays stopping", async () => {
    await archiveThenUndo("r-stuck", "sbx-stuck");
    const readsAtStart = sandboxReads("sbx-stuck");
    await untilReadAgain("sbx-stuck");
    await untilReadAgain("sbx-stuck");
    // Close to the limit in one jump, then a second at a time; the toaster's log keeps what was
    // said even once a later jump has timed the toast out.
    await page.clock.fastForward(170_000);
    await expect.poll(async () => {
      await page.clock.fastForward(1_000);
      return toasted();
    }, { timeout: 30_000, interval: 300 }).toContain(GAVE_UP);
    await expect.poll(() => toasted()).toContain("Its sandbox did not wake");
    expect(sandboxReads("sbx-stuck") - readsAtStart).toBeGreaterThanOrEqual(3);
    expect(resumes("sbx-stuck")).toHaveLength(0);
  });
});
