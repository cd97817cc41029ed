// The session view in Chromium on the console's routes under the product's policy: the
// control-plane stand-in serves the run, its stored thread, attach sessions and run actions, and
// the sandbox stand-in runs the ACP SDK agent behind the chat channel.
import { rmSync } from "node:fs";
import { resolve } from "node:path";

import { Code, ConnectError } from "@connectrpc/connect";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import {
  scriptAttachSessions,
  scriptRunActions,
  startControlPlane,
  type AttachSessionScript,
  type ControlPlane,
  type RunActionScript,
} from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { launchChromiumProfile } from "../support/chromium.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { buildTestPage } from "../support/test-page-build.ts";

const pageFolder = resolve("build/sidebar-page");

/** Records each status word the header's live copy shows, and the placeholder when it shows. */
function recordStatuses() {
  const seen: string[] = [];
  (window as unknown as { __statuses: string[] }).__statuses = seen;
  const note = () => {
    const placeholder = document.querySelector("[data-slot=session-placeholder]") ? "placeholder" : undefined;
    const word = placeholder ?? document.querySelector("[data-status-live]")?.textContent ?? undefined;
    if (word !== undefined && seen.at(-1) !== word) seen.push(word);
  };
  new MutationObserver(note).observe(document, { subtree: true, childList: true, characterData: true });
}

describe("the session view in Chromium", () => {
  let plane: ControlPlane;
  let server: StaticServer;
  let sandbox: ChatSandbox;
  let actions: RunActionScript;
  let attach: AttachSessionScript;
  let profile: string;
  let context: BrowserContext;
  let page: Page;
  const consoleErrors: string[] = [];

  const statuses = () => page.evaluate(() => (window as unknown as { __statuses: string[] }).__statuses);
  const statusText = () => page.locator("[data-status-text]").textContent();
  const composer = () => page.getByRole("textbox", { name: "Message" });
  const announced = () => page.locator("[data-turn-announcer]").textContent();
  /** The transcript's messages in order, as author and text. */
  const shownMessages = () =>
    page.locator("[data-chat-row][data-message-role=user], [data-chat-row][data-message-role=assistant]").evaluateAll((rows) =>
      rows.map((row) => {
        const bodies = [...row.querySelectorAll("[aria-label='Your message'], [data-slot=markdown-view]")].map((body) => body.textContent);
        return `${row.getAttribute("data-message-role")}: ${bodies.join("")}`;
      }),
    );
  const open = (runId: string) =>
    page.goto(consoleAddress(server, plane, `/projects/p1/runs/${runId}`));

  beforeAll(async () => {
    await buildTestPage("e2e/sidebar/page/vite.config.ts");
    ({ server, plane } = await serveConsolePage(pageFolder));
    const world = newWorld();
    world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
    world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
    addRun(world, { id: "r-live", projectId: "p1", title: "Tidy the release notes", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
    addRun(world, { id: "r-ended", projectId: "p1", title: "Ended long ago", status: RunStatus.SUCCEEDED, primaryThreadId: "th_lost" });
    addRun(world, { id: "r-failed", projectId: "p1", title: "Never started", status: RunStatus.FAILED, failureReason: "insufficient_capacity" });
    addRun(world, { id: "r-asleep", projectId: "p1", title: "Sleeping sandbox", status: RunStatus.PAUSED, failureReason: "sandbox_stopped", sandboxId: "sb_1" });
    serveWorld(plane, world);
    sandbox = await startChatSandbox({ loadSession: true });
    attach = scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    actions = scriptRunActions(plane, { runtime: sandbox });
    // Wide enough that the run page's context panel leaves the header its status words.
    ({ profile, context, page } = await launchChromiumProfile("mzx-session-", { width: 1600, height: 800 }));
    await page.addInitScript(recordStatuses);
    page.on("console", (message) => {
      if (message.type() === "error" && message.text().includes("Content Security Policy")) consoleErrors.push(message.text());
    });
    page.on("pageerror", (error) => consoleErrors.push(String(error)));
  });

  afterAll(async () => {
    await context?.close();
    await server?.close();
    await sandbox?.close();
    await plane?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("opens a run: the placeholder, then Connecting, then Ready", async () => {
    // The stored thread answers only when the test lets it, so the placeholder can be seen.
    let release!: () => void;
    const gate = new Promise<void>((done) => (release = done));
    plane.handle(ThreadService, {
      getThreadMessages: async () => {
        await gate;
        return { messages: [] };
      },
    });
    await open("r-live");
    await page.locator("[data-slot=session-placeholder] header", { hasText: "Tidy the release notes" }).waitFor();
    release();
    await expect.poll(statusText, { timeout: 15_000 }).toBe("Ready");
    const seen = await statuses();
    expect(seen[0]).toBe("placeholder");
    expect(seen.indexOf("Connecting")).toBeGreaterThan(0);
    expect(seen.indexOf("Ready")).toBeGreaterThan(seen.indexOf("Connecting"));
    await expect.poll(() => page.locator("[data-empty-hint]").textContent()).toBe("Enter to send · Shift+Enter for a new line");
    expect(consoleErrors).toEqual([]);
  });

  it("sends on Enter as a run action the sandbox echoes, and announces the reply", async () => {
    await composer().fill("hello there");
    await composer().press("Enter");
    await expect.poll(() => actions.actions.map((action) => action.prompt)).toEqual(["hello there"]);
    await page.locator("[data-message-role=user]", { hasText: "hello there" }).waitFor();
    await page.locator("[data-message-role=assistant]", { hasText: "echo: hello there" }).waitFor();
    await expect.poll(announced).toBe("Agent replied: echo: hello there");
    await expect.poll(() => composer().inputValue()).toBe("");
  });

  it("shows Working with the turn's elapsed time while it streams", async () => {
    sandbox.agent.holdTurns(true);
    await composer().fill("a long task");
    await composer().press("Enter");
    await expect.poll(statusText, { timeout: 10_000 }).toMatch(/^Working\u00a0— [1-9]\d*s$/);
    await expect.poll(() => page.locator("[data-session-status]").getAttribute("title")).toMatch(/^Working — \d+s$/);
    sandbox.agent.holdTurns(false);
    sandbox.agent.finishTurn();
    await expect.poll(announced).toBe("Agent replied: echo: a long task");
    await expect.poll(statusText).toBe("Ready");
  });

  it("notifies once when a turn finishes while the window is in the background", async () => {
    await context.grantPermissions(["notifications"], { origin: server.origin });
    await page.evaluate(() => {
      const shown: Array<{ title: string; body: string; tag: string }> = [];
      (window as unknown as { __shown: typeof shown }).__shown = shown;
      const Real = window.Notification;
      window.Notification = class extends Real {
        constructor(title: string, options: NotificationOptions = {}) {
          super(title, options);
          shown.push({ title, body: options.body ?? "", tag: options.tag ?? "" });
        }
      } as typeof Notification;
      localStorage.setItem("mzx:browser-notifications", "on");
    });
    // The turn starts while the user is here and ends once another page is in front.
    sandbox.agent.holdTurns(true);
    await composer().click();
    await composer().fill("while I am away");
    await composer().press("Enter");
    await expect.poll(statusText, { timeout: 10_000 }).toMatch(/^Working/);
    const cdp = await context.newCDPSession(page);
    const other = await context.newPage();
    try {
      await other.bringToFront();
      await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
      await expect.poll(() => page.evaluate(() => document.hasFocus())).toBe(false);
      sandbox.agent.holdTurns(false);
      sandbox.agent.finishTurn();
      await expect.poll(announced).toBe("Agent replied: echo: while I am away");
      const shown = () => page.evaluate(() => (window as unknown as { __shown: unknown[] }).__shown);
      await expect.poll(shown).toEqual([{ title: "Agent finished", body: "Tidy the release notes: echo: while I am away", tag: "mzx:r-live:finished" }]);
      // Later renders of the same finished state raise nothing more.
      await new Promise((done) => setTimeout(done, 500));
      await expect.poll(() => shown()).toHaveLength(1);
    } finally {
      await other.close();
      await page.bringToFront();
      await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: true });
      await cdp.detach();
      await page.evaluate(() => localStorage.removeItem("mzx:browser-notifications"));
    }
  });

  it("shows Reconnecting when the sandbox drops, and comes back", async () => {
    const before = (await statuses()).length;
    sandbox.drop();
    await expect.poll(async () => (await statuses()).slice(before)).toContain("Reconnecting");
    await expect.poll(statusText, { timeout: 15_000 }).toBe("Ready");
  });

  it("keeps the unsent prompt when the agent's channel sends a malformed frame", async () => {
    await composer().fill("keep this draft");
    const before = (await statuses()).length;
    sandbox.sendRaw(Buffer.from([0xde, 0xad]));
    await expect.poll(async () => (await statuses()).slice(before).some((word) => word !== "Ready"), { timeout: 10_000 }).toBe(true);
    await expect.poll(statusText, { timeout: 15_000 }).toBe("Ready");
    await expect.poll(() => composer().inputValue()).toBe("keep this draft");
  });

  it("shows a prompt sent while the channel reconnects at once, and after the reply the channel missed once it is back", async () => {
    const sessionId = sandbox.agent.sessionIds.at(-1)!;
    sandbox.agent.holdTurns(true);
    try {
      await composer().fill("tell me a story");
      await composer().press("Enter");
      await sandbox.agent.streamChunks(sessionId, 1, "seen");
      await expect.poll(() => shownMessages().then((shown) => shown.at(-1))).toBe("assistant: echo: tell me a storyseen 0");
      // The channel stays down until the test lets it back.
      sandbox.refuseUpgrades(503);
      sandbox.drop();
      await expect.poll(statusText).toMatch(/^Reconnecting/);
      // The turn goes on and ends while the page cannot hear it.
      await sandbox.agent.streamChunks(sessionId, 1, "missed");
      const finished = sandbox.finishedTurns.length;
      sandbox.agent.holdTurns(false);
      sandbox.agent.finishTurn();
      await expect.poll(() => sandbox.finishedTurns.length).toBe(finished + 1);

      await expect.poll(statusText).toMatch(/^Reconnecting/);
      await composer().fill("and then?");
      await composer().press("Enter");
      await expect.poll(() => shownMessages().then((shown) => shown.slice(-2))).toEqual(["assistant: echo: tell me a storyseen 0", "user: and then?"]);
      // Shown while every upgrade is still refused: the channel has not come back.
      expect(await statusText()).not.toBe("Ready");
    } finally {
      sandbox.agent.holdTurns(false);
      sandbox.refuseUpgrades(undefined);
    }
    await expect.poll(statusText, { timeout: 15_000 }).toBe("Ready");
    await expect
      .poll(() => shownMessages().then((shown) => shown.slice(-4)))
      .toEqual(["user: tell me a story", "assistant: echo: tell me a storyseen 0missed 0", "user: and then?", "assistant: echo: and then?"]);
    expect((await shownMessages()).filter((message) => message === "user: and then?")).toHaveLength(1);
    expect(sandbox.agent.prompts.map((prompt) => prompt.text).slice(-2)).toEqual(["tell me a story", "and then?"]);
  });

  it("shows Observing with Take control once another client takes the session, and takes it back", async () => {
    // "Observing" stands in for the people list, so the sandbox here reports nobody present.
    sandbox.reportPresence(false);
    try {
      await open("r-live");
      await expect.poll(statusText, { timeout: 15_000 }).toBe("Ready");
      const observing = page.locator("[data-observing]");
      sandbox.emit("$/mzx/controller_replaced", { reason: "controller_replaced" });
      await observing.waitFor();
      await expect.poll(() => observing.getAttribute("title")).toBe("Observing this session");
      await expect.poll(() => observing.textContent()).toBe("ObservingTake control");
      await page.getByRole("button", { name: "Take control" }).click();
      await expect.poll(() => sandbox.received.some((frame) => frame.message.method === "$/mzx/take_control")).toBe(true);
      await observing.waitFor({ state: "detached" });
      await expect.poll(() => statusText()).toBe("Ready");
    } finally {
      sandbox.reportPresence(true);
    }
  });

  it("shows the boot alert for a failed run with no transcript", async () => {
    await open("r-failed");
    const alert = page.locator("[data-boot-failure]");
    await alert.waitFor();
    await expect.poll(() => alert.getAttribute("role")).toBe("alert");
    await expect.poll(() => alert.locator("[data-slot=alert-title]").textContent()).toBe("This session failed before the agent started");
    await expect.poll(() => alert.textContent()).toContain("No capacity was available to start the sandbox. Try again in a few minutes.");
    await expect.poll(() => alert.getByRole("link", { name: "New session" }).getAttribute("href")).toBe("/projects/p1");
    await expect.poll(() => statusText()).toBe("Failed\u00a0— No capacity was available to start the sandbox. Try again in a few minutes.");
    // The header's attention tab marks the window's title.
    await expect.poll(() => page.title()).toMatch(/^Failed · /);
  });

  it("leaves an ended run with an empty transcript when its stored thread cannot be read", async () => {
    plane.handle(ThreadService, {
      getThreadMessages: () => {
        throw new ConnectError("thread store unavailable", Code.Unavailable);
      },
    });
    await open("r-ended");
    await expect.poll(() => page.locator("[data-empty-text]").textContent()).toBe("This session has no messages.");
    await expect.poll(() => statusText()).toBe("Completed");
    expect(await composer().count()).toBe(0);
  });

  it("shows an asleep run as Asleep, then Waking… once a message is sent", async () => {
    // A sleeping sandbox takes no attach; the run's status alone speaks. Last, as the refusals stay scripted.
    attach.failNext("create", Code.FailedPrecondition, 50);
    await open("r-asleep");
    await expect.poll(statusText, { timeout: 15_000 }).toBe("Asleep\u00a0— your message wakes it");
    await expect.poll(() => page.locator("[data-session-status]").getAttribute("title")).toBe("Asleep — your message wakes it");
    await composer().fill("wake up please");
    await composer().press("Enter");
    await expect.poll(() => actions.actions.map((action) => action.prompt)).toContain("wake up please");
    await expect.poll(statusText).toBe("Waking…");
    await expect.poll(() => page.locator("[data-status-live]").textContent()).toBe("Waking…");
    await expect.poll(() => page.locator("[data-session-status] [data-slot=spinner]").count()).toBe(1);
  });
});
