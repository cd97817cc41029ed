// The session dock in headless Chromium under the product's policy, with the real session
// controller attached to the sandbox stand-in (whose ACP agent records what it receives) and
// the control-plane stand-in recording SubmitRunAction.
import { resolve } from "node:path";

import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { scriptRunActions, type RunActionScript } from "../../testing/control-plane/run-actions";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox";
import { contentSecurityPolicy } from "../ui/policy";
import { serveFolder, type StaticServer } from "../ui/static-server";

const pageFolder = resolve("dist-composer-page");

let browser: Browser;
let server: StaticServer;
let plane: ControlPlane;
let context: BrowserContext | undefined;
let sandbox: ChatSandbox | undefined;

beforeAll(async () => {
  const productPolicy = contentSecurityPolicy(pageFolder);
  // The stand-ins listen on ephemeral loopback ports the product's policy cannot name.
  server = await serveFolder(pageFolder, () => productPolicy.replace("connect-src ", `connect-src ${plane.origin} ws://127.0.0.1:* `));
  plane = await startControlPlane({ allowedOrigins: [server.origin] });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await plane?.close();
});

afterEach(async () => {
  await context?.close();
  context = undefined;
  await sandbox?.close();
  sandbox = undefined;
  plane.reset();
});

const MODES = {
  currentModeId: "default",
  availableModes: [
    { id: "default", name: "Default" },
    { id: "acceptEdits", name: "Accept edits" },
  ],
};

interface Opened {
  page: Page;
  sandbox: ChatSandbox;
  actions: RunActionScript;
  box: ReturnType<Page["getByRole"]>;
}

async function open(options: BrowserContextOptions = {}, beforeLoad?: (page: Page) => Promise<void>): Promise<Opened> {
  sandbox = await startChatSandbox({
    loadSession: true,
    agent: { session: () => ({ modes: MODES }), setMode: () => ({}) },
  });
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  const actions = scriptRunActions(plane, { runtime: sandbox });
  context = await browser.newContext({ ignoreHTTPSErrors: true, ...options });
  const page = await context.newPage();
  await beforeLoad?.(page);
  await page.goto(`${server.origin}/index.html?baseUrl=${encodeURIComponent(plane.origin)}&runId=run_1&copy=${encodeURIComponent("text from the copy button")}`);
  await expect.poll(() => page.evaluate(() => (window as unknown as PageWindow).composerPage.phase()), { timeout: 10_000 }).toBe("ready");
  await sandbox.agent.update(sandbox.agent.sessionIds[0] ?? "sess-1", {
    sessionUpdate: "available_commands_update",
    availableCommands: [
      { name: "compact", description: "Compact the conversation" },
      { name: "review", description: "Review the changes", input: { hint: "what to review" } },
    ],
  });
  const box = page.getByRole("textbox", { name: "Message" });
  await box.focus();
  return { page, sandbox, actions, box };
}

interface PageWindow {
  composerPage: { phase(): string; turnActive(): boolean; userPrompts(): string[] };
}

const turnActive = (page: Page) => page.evaluate(() => (window as unknown as PageWindow).composerPage.turnActive());
const clientMethods = (s: ChatSandbox) => s.received.map((frame) => frame.message.method).filter((method): method is string => typeof method === "string");
const prompts = (a: RunActionScript) => a.actions.map((action) => action.prompt);

async function sendAndFinish(opened: Opened, text: string) {
  await opened.box.fill(text);
  await opened.page.keyboard.press("Enter");
  await expect.poll(() => opened.sandbox.agent.prompts.map((p) => p.text)).toContain(text);
  // The agent can be done before the page has even seen the turn: wait for the prompt to reach
  // the transcript, where prompt history reads it.
  await expect.poll(() => opened.page.evaluate(() => (window as unknown as PageWindow).composerPage.userPrompts())).toContain(text);
  await expect.poll(() => turnActive(opened.page)).toBe(false);
}

describe("the session dock in Chromium", () => {
  it("Tab completes a partial command; Enter on the exact command runs it", async () => {
    const { page, box, actions, sandbox } = await open();
    await page.keyboard.type("/com");
    await page.getByRole("listbox", { name: "Available slash commands" }).waitFor();
    await page.keyboard.press("Tab");
    await expect.poll(() => box.inputValue()).toBe("/compact ");
    expect(actions.actions).toEqual([]);
    await box.fill("");
    await page.keyboard.type("/compact");
    await page.keyboard.press("Enter");
    await expect.poll(() => prompts(actions)).toEqual(["/compact"]);
    await expect.poll(() => sandbox.agent.prompts.map((p) => p.text)).toEqual(["/compact"]);
    await expect.poll(() => box.inputValue()).toBe("");
  });

  it("Escape during a turn: with text nothing is sent and the text stays; an empty box sends session/cancel", async () => {
    const opened = await open();
    const { page, box, sandbox } = opened;
    sandbox.agent.holdTurns(true);
    await box.fill("start working");
    await page.keyboard.press("Enter");
    await expect.poll(() => turnActive(page)).toBe(true);
    await page.keyboard.type("keep this");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(300);
    expect(clientMethods(sandbox)).not.toContain("session/cancel");
    await expect.poll(() => box.inputValue()).toBe("keep this");
    await box.fill("");
    await page.keyboard.press("Escape");
    await expect.poll(() => clientMethods(sandbox)).toContain("session/cancel");
  });

  it("recalls history only from the start of the box, and ArrowDown restores the draft", async () => {
    const opened = await open();
    const { page, box } = opened;
    await sendAndFinish(opened, "first prompt");
    await sendAndFinish(opened, "second prompt");
    await page.keyboard.type("my draft");
    // Caret in the middle of a one-line draft: nothing.
    for (let step = 0; step < 3; step += 1) await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => box.inputValue()).toBe("my draft");
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => box.inputValue()).toBe("second prompt");
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => box.inputValue()).toBe("first prompt");
    await page.keyboard.press("End");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => box.inputValue()).toBe("second prompt");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => box.inputValue()).toBe("my draft");
  });

  it("Enter while an IME composes does not submit", async () => {
    const { page, box, actions } = await open();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "にほん", selectionStart: 3, selectionEnd: 3 });
    await page.keyboard.press("Enter");
    await page.waitForTimeout(200);
    expect(actions.submits).toBe(0);
    await cdp.send("Input.insertText", { text: "日本" });
    await expect.poll(() => box.inputValue()).toContain("日本");
    expect(actions.submits).toBe(0);
  });

  it("Shift+Tab moves to the next mode", async () => {
    const { page, sandbox } = await open();
    await page.keyboard.press("Shift+Tab");
    await expect
      .poll(() => sandbox.received.filter((frame) => frame.message.method === "session/set_mode").map((frame) => (frame.message.params as { modeId: string }).modeId))
      .toEqual(["acceptEdits"]);
  });

  it("on a coarse pointer Enter is a new line", async () => {
    const { page, box, actions } = await open({ hasTouch: true, isMobile: true });
    await expect.poll(() => page.evaluate(() => matchMedia("(pointer: coarse)").matches)).toBe(true);
    await page.keyboard.type("one");
    await page.keyboard.press("Enter");
    await page.keyboard.type("two");
    await expect.poll(() => box.inputValue()).toBe("one\ntwo");
    expect(actions.submits).toBe(0);
  });

  it("copy feedback is idle again 1,600 ms later", async () => {
    const start = new Date("2026-01-05T10:00:00Z");
    const { page } = await open({ permissions: ["clipboard-read", "clipboard-write"] }, (p) => p.clock.install({ time: start }));
    // From here on only the test moves the page's time.
    await page.clock.pauseAt(new Date(Math.max(Date.now(), start.getTime()) + 60_000));
    const button = page.getByRole("button", { name: "Copy" });
    await button.click();
    await expect.poll(() => button.getAttribute("data-state")).toBe("copied");
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("text from the copy button");
    await page.clock.runFor(1_599);
    await expect.poll(() => button.getAttribute("data-state")).toBe("copied");
    await page.clock.runFor(1);
    await expect.poll(() => button.getAttribute("data-state")).toBe("idle");
  });
});
