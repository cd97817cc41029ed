// The terminal panel in headless Chromium on the attach harness page: real xterm, the real
// client, the control-plane stand-in and a real shell on a PTY behind the sandbox stand-in.
import { resolve } from "node:path";

import { Code } from "@connectrpc/connect";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, type AttachSessionScript } from "../../testing/control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { startTerminalSandbox, type TerminalSandbox } from "../../testing/sandbox/terminal-sandbox";
import { serveFolder, type StaticServer } from "../ui/static-server";

const harnessFolder = resolve("dist-chat-harness");
const POLICY =
  "default-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src 'self' https://127.0.0.1:* ws://127.0.0.1:*";

let browser: Browser;
let context: BrowserContext;
let page: Page;
let server: StaticServer;
let plane: ControlPlane;
let sandbox: TerminalSandbox | undefined;
let script: AttachSessionScript;
const violations: string[] = [];
const dialogs: string[] = [];

beforeAll(async () => {
  server = await serveFolder(harnessFolder, POLICY);
  plane = await startControlPlane({ allowedOrigins: [server.origin] });
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
  context = await browser.newContext({ ignoreHTTPSErrors: true });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
  page = await context.newPage();
  page.on("console", (message) => {
    if (message.type() === "error" && message.text().includes("Content Security Policy")) violations.push(message.text());
  });
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await plane?.close();
});

afterEach(async () => {
  await context.setOffline(false);
  await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness?.unmount());
  await sandbox?.close();
  sandbox = undefined;
  plane.reset();
});

interface HarnessWindow {
  terminalHarness: {
    mount(config: Record<string, unknown>): void;
    unmount(): void;
    lines(index?: number): string[];
    viewportTop(index?: number): number;
    selection(index?: number): string;
    input(text: string, index?: number): void;
    write(text: string, index?: number): void;
    options(index?: number): { fontSize: number; lineHeight: number; screenReaderMode: boolean } | null;
    emulatorCount(): number;
    links: string[];
    windowOpens: string[];
    recoveries: string[];
    colours(colours: string[]): [string | undefined, string][];
  };
}

async function mount(config: Record<string, unknown> = {}, prepare?: (s: TerminalSandbox) => void) {
  sandbox = await startTerminalSandbox();
  prepare?.(sandbox);
  script = scriptAttachSessions(plane, { terminal: sandbox });
  await page.goto(`${server.origin}/terminal.html`);
  await page.evaluate((value) => (window as unknown as HarnessWindow).terminalHarness.mount(value), {
    baseUrl: plane.origin,
    runId: "run_1",
    allowInsecureLocalhost: true,
    ...config,
  });
  return sandbox;
}

async function until<T>(probe: () => Promise<T | undefined | false>, what: string, withinMs = 8_000): Promise<T> {
  const deadline = Date.now() + withinMs;
  let last: unknown;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    last = value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (${String(last)})`);
    await new Promise((done) => setTimeout(done, 25));
  }
}

const shellView = (shell: number) => page.locator(`.mzx-terminal[data-shell="${shell}"]`);
const phaseOf = (shell = 1) => shellView(shell).getAttribute("data-phase");
const waitForPhase = (phase: string, shell = 1) => until(async () => (await phaseOf(shell)) === phase, `phase ${phase} of shell ${shell}`);
const screen = (index = 0) => page.evaluate((i) => (window as unknown as HarnessWindow).terminalHarness.lines(i), index);
const waitForLine = (pattern: RegExp, index = 0) =>
  until(async () => (await screen(index)).find((line) => pattern.test(line)), `a line ${pattern}`);
const harnessValue = <T>(read: (harness: HarnessWindow["terminalHarness"]) => T) =>
  page.evaluate(`(${read.toString()})(window.terminalHarness)`) as Promise<Awaited<T>>;

/** Moves onto a cell of the first shell's screen and clicks it, as a user follows a link. */
async function clickCell(row: number, column: number) {
  const box = await page.locator(".mzx-terminal__host .xterm-screen").first().boundingBox();
  const [cols, rows] = ((await page.locator('[data-slot="terminal-size"]').first().textContent()) ?? "").split("×").map(Number);
  if (!box || !cols || !rows) throw new Error("no screen");
  const x = box.x + (column + 0.5) * (box.width / cols);
  const y = box.y + (row + 0.5) * (box.height / rows);
  await page.mouse.move(x - 5, y);
  await page.mouse.move(x, y, { steps: 3 });
  await page.mouse.click(x, y);
}

describe("a live shell in Chromium", () => {
  it("echoes, reports its size to the shell and exits without reconnecting", async () => {
    await mount();
    await waitForPhase("connected");
    await page.locator(".mzx-terminal__host .xterm").first().click();
    await page.keyboard.type("echo hi-$((6*7))\n");
    await waitForLine(/^hi-42$/);
    const size = await page.locator('[data-slot="terminal-size"]').first().textContent();
    const [cols, rows] = (size ?? "").split("×");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("stty size\r"));
    await waitForLine(new RegExp(`^${rows} ${cols}$`));
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.evaluate(() => {
      const root = document.getElementById("root");
      if (root) root.style.width = "600px";
    });
    await until(async () => (await page.locator('[data-slot="terminal-size"]').first().textContent()) !== size, "a refit");
    const [newCols, newRows] = ((await page.locator('[data-slot="terminal-size"]').first().textContent()) ?? "").split("×");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("clear; stty size\r"));
    await waitForLine(new RegExp(`^${newRows} ${newCols}$`));
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("exit\r"));
    await waitForPhase("error");
    await expect.poll(() => shellView(1).getAttribute("data-message")).toBe("Runtime terminal exited.");
    await expect.poll(() => page.locator('[data-slot="terminal-overlay"]').textContent()).toContain("The terminal isn't available right now");
    await new Promise((done) => setTimeout(done, 800));
    expect(sandbox?.connections).toBe(1);
    expect(violations).toEqual([]);
  });

  it("draws a character split across two data frames whole", async () => {
    const s = await mount();
    await waitForPhase("connected");
    s.sendOutput("rt_1", Buffer.from("\r\nsplit:<€😀>\r\n"), [10, 14, 15]);
    expect(await waitForLine(/^split:.*>$/)).toBe("split:<€😀>");
  });

  // The engine's own decoder is lenient about these; the channel's base64 is not.
  it.each([
    ["unpadded", "YWI"],
    ["with a line break", "YWJj\nZGVm"],
  ])("refuses %s base64 in a data frame as an invalid frame", async (_, data) => {
    const s = await mount();
    await waitForPhase("connected");
    s.sendRaw(JSON.stringify({ ch: "terminal", type: "data", id: "rt_1", data }));
    await waitForPhase("error");
    await expect.poll(() => shellView(1).getAttribute("data-message")).toBe("Attach stream sent an invalid frame.");
  });

  it("refuses a binary message and keeps what the screen showed", async () => {
    const s = await mount();
    await waitForPhase("connected");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("echo kept-$((6*7))\r"));
    await waitForLine(/^kept-42$/);
    s.sendRaw(Buffer.from("binary"));
    await waitForPhase("error");
    await expect.poll(() => shellView(1).getAttribute("data-message")).toBe("Attach transport sent a prohibited binary message.");
    await expect.poll(() => screen()).toContain("kept-42");
  });

  it("resumes after a drop with nothing lost or doubled", async () => {
    const s = await mount();
    await waitForPhase("connected");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("for i in $(seq 1 150); do echo L$i; sleep 0.004; done; echo DONE\r"));
    await waitForLine(/^L10$/);
    s.drop();
    await waitForLine(/^DONE$/).catch(async (error: unknown) => {
      throw new Error(`${String(error)}; ${await shellView(1).getAttribute("data-message")}; ${(await screen()).slice(-8).join(" / ")}`);
    });
    const lines = (await screen()).filter((line) => /^L\d+$/.test(line));
    expect(lines).toEqual(Array.from({ length: 150 }, (_, i) => `L${i + 1}`));
    expect(s.connections).toBe(2);
  });

  it("resets the screen and says so after a resync", async () => {
    const s = await mount();
    await waitForPhase("connected");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.input("echo before\r"));
    await waitForLine(/^before$/);
    s.resyncNextResume();
    s.drop(4000, "moved");
    await until(async () => (await screen())[0] === "[Mirtolex] Reconnected.", "the reconnect notice");
    await waitForPhase("connected");
    expect(await screen()).not.toContain("before");
  });
});

describe("the terminal theme in Chromium", () => {
  it("reads the page's colours as the engine draws them", async () => {
    await page.goto(`${server.origin}/terminal.html`);
    // Opaque ones: a canvas keeps alpha in 8 bits and reads translucent colours back premultiplied.
    const colours = ["#0a0a0a", "#ffffff1a", "#abc", "rgb(10 20 30)", "rgb(100% 50% 0%)", "lab(2.742% 0 0)", "lab(98.272% 0 0)", "lab(46.032% 0 0)", "lab(7.74% 0 0)", "lab(54.3 80.8 69.9)", "lab(60% -40 30)", "lab(30% 20 -60)", "oklch(0.7 0.1 200)", "rebeccapurple"];
    const read = await page.evaluate((list) => (window as unknown as HarnessWindow).terminalHarness.colours(list), colours);
    expect(Object.fromEntries(read.map(([theme], index) => [colours[index], theme]))).toEqual(Object.fromEntries(read.map(([, drawn], index) => [colours[index], drawn])));
  });
});

describe("the terminal panel in Chromium", () => {
  const tabNames = () => page.getByRole("tab").allTextContents();
  const selectedTab = () => page.locator('[role="tab"][aria-selected="true"]').textContent();

  it("numbers tabs, selects after closing and stops at eight", async () => {
    await mount();
    const newTerminal = page.getByRole("button", { name: "New terminal" });
    await newTerminal.click();
    await newTerminal.click();
    await expect.poll(() => tabNames()).toEqual(["Terminal 1", "Terminal 2", "Terminal 3"]);
    await expect.poll(() => selectedTab()).toBe("Terminal 3");
    await page.getByRole("tab", { name: "Terminal 2" }).click();
    await page.getByRole("button", { name: "Close Terminal 2" }).click();
    await expect.poll(() => tabNames()).toEqual(["Terminal 1", "Terminal 3"]);
    await expect.poll(() => selectedTab()).toBe("Terminal 3");
    await newTerminal.click();
    await expect.poll(() => selectedTab()).toBe("Terminal 2");
    for (let i = 0; i < 5; i += 1) await newTerminal.click();
    await expect.poll(() => tabNames()).toHaveLength(8);
    await expect.poll(() => newTerminal.isDisabled()).toBe(true);
    await expect.poll(() => newTerminal.getAttribute("title")).toBe("A sandbox serves up to 8 terminals");
    await waitForPhase("connected", 8);
    await page.getByRole("button", { name: "Close Terminal 8" }).click();
    await expect.poll(() => selectedTab()).toBe("Terminal 7");
    for (let shell = 1; shell <= 7; shell += 1) await page.getByRole("button", { name: `Close Terminal ${shell}` }).click();
    await expect.poll(() => page.locator('[data-slot="terminal-empty"]').textContent()).toContain("No terminals open");
    await page.getByRole("button", { name: "New terminal" }).click();
    await expect.poll(() => tabNames()).toEqual(["Terminal 1"]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a paused run", { runStatus: "paused" }, "The session is paused"],
    ["an ended run", { runStatus: "succeeded" }, "The session has ended"],
  ])("shows the empty state of %s", async (_, config, title) => {
    await mount(config);
    await expect.poll(() => page.locator('[data-slot="terminal-empty"]').textContent()).toContain(title);
  });

  it("shows an unknown region as an alert", async () => {
    await mount({ region: "zz" });
    await expect.poll(() => page.getByRole("alert").textContent()).toContain('Unknown Mirtolex region "zz"');
  });

  it.each<[string, (s: TerminalSandbox) => void, string, string]>([
    ["an auth_error", (s) => s.refuseAuth(), "authentication_failed", "Sign in again to use the terminal"],
    ["a refused mint", () => script.failNext("create", Code.PermissionDenied), "permission_denied", "You don't have access to this terminal"],
    ["an expired sign-in", () => script.failNext("create", Code.Unauthenticated), "authentication_required", "Sign in again to use the terminal"],
  ])("titles the overlay after %s", async (_, breakIt, code, title) => {
    await mount({}, (s) => setTimeout(() => breakIt(s)));
    await new Promise((done) => setTimeout(done, 0));
    await waitForPhase("error");
    await expect.poll(() => shellView(1).getAttribute("data-code")).toBe(code);
    const overlay = page.locator('[data-slot="terminal-overlay"][data-kind="error"]');
    await expect.poll(() => overlay.textContent()).toContain(title);
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.recoveries.length)).toBe(0);
    await overlay.getByRole("button", { name: "Reconnect" }).click();
    await waitForPhase("connected");
  });

  it("watches the run after a rejected request and reconnects once it runs", async () => {
    await mount({}, () => setTimeout(() => script.failNext("create", Code.InvalidArgument)));
    // The watch asks about the run at once and reconnects: the failure shows only briefly.
    await waitForPhase("connected", 1);
    expect(script.created).toBe(2);
    await expect.poll(() => page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.recoveries)).toContain("run_1");
  });

  it("shows loading after 700 ms, then offline", async () => {
    await mount({}, (s) => s.delayNextFrame(2_500));
    await waitForPhase("authenticating");
    const overlay = page.locator('[data-slot="terminal-overlay"][data-kind="loading"]');
    await until(async () => (await overlay.count()) > 0 && (await overlay.textContent())?.includes("Reaching the sandbox…"), "the loading overlay");
    await waitForPhase("connected");
    await context.setOffline(true);
    await waitForPhase("offline");
    await expect.poll(() => page.locator('[data-slot="terminal-overlay"][data-kind="offline"]').textContent()).toContain("You're offline");
    await context.setOffline(false);
    await waitForPhase("connected");
  });

  it("reports a library that cannot load as a renderer failure", async () => {
    await mount({ failLibrary: true });
    await waitForPhase("error");
    await expect.poll(() => shellView(1).getAttribute("data-message")).toBe("Terminal renderer unavailable.");
    await expect.poll(() => page.locator('[data-slot="terminal-overlay"]').textContent()).toContain("Reload the page to try again.");
  });

  it("finds text, keeps the screen-reader setting and opens links through the command", async () => {
    await mount();
    await waitForPhase("connected");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.write("\r\nalpha beta gamma https://example.test/docs\r\n"));
    await page.locator(".mzx-terminal__host .xterm").first().click();
    await page.keyboard.press("Control+f");
    const find = page.getByRole("textbox", { name: "Find in terminal" });
    await find.fill("gamma");
    await until(async () => (await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.selection())) === "gamma", "the match selected");
    await find.press("Escape");
    expect(await find.count()).toBe(0);

    const line = (await screen()).findIndex((text) => text.includes("https://example.test/docs"));
    await clickCell(line, "alpha beta gamma ".length + 4);
    await until(async () => (await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.links)).length > 0, "a link opened");
    await expect.poll(() => page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.links)).toEqual(["https://example.test/docs"]);
    expect(await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.windowOpens)).toEqual([]);

    await page.getByRole("button", { name: "Terminal font settings" }).click();
    await page.getByRole("slider", { name: "Font size" }).fill("16");
    await until(async () => (await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.options()))?.fontSize === 16, "the font size applied");
    await expect.poll(() => page.getByRole("dialog", { name: "Terminal font settings" }).textContent()).toContain("16px");
    await page.getByRole("switch", { name: "Screen reader mode" }).check();
    await expect.poll(() => page.evaluate(() => localStorage.getItem("mzx.terminal.screenReader"))).toBe("1");
    await until(async () => (await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.options()))?.screenReaderMode === true, "the reader mode applied");
    await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.unmount());
    await page.evaluate((value) => (window as unknown as HarnessWindow).terminalHarness.mount(value), { baseUrl: plane.origin, runId: "run_1", allowInsecureLocalhost: true });
    await until(async () => (await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.emulatorCount())) > 0, "a new emulator");
    expect((await page.evaluate(() => (window as unknown as HarnessWindow).terminalHarness.options()))?.screenReaderMode).toBe(true);
    await page.evaluate(() => localStorage.removeItem("mzx.terminal.screenReader"));
  });
});

describe("links and the clipboard from the sandbox in Chromium", () => {
  const links = () => harnessValue((h) => h.links);
  const windowOpens = () => harnessValue((h) => h.windowOpens);
  const input = (text: string) => page.evaluate((typed) => (window as unknown as HarnessWindow).terminalHarness.input(typed), text);

  it("opens an OSC 8 https link through the opener without a dialog, and leaves a javascript: one inert", async () => {
    await mount();
    await waitForPhase("connected");
    dialogs.length = 0;
    await input("printf '\\e]8;;https://example.test/osc8\\e\\\\osc8-https\\e]8;;\\e\\\\ then \\e]8;;javascript:window.__pwned=1\\e\\\\osc8-script\\e]8;;\\e\\\\\\n'\r");
    await waitForLine(/^osc8-https then osc8-script$/);
    const row = (await screen()).lastIndexOf("osc8-https then osc8-script") - (await harnessValue((h) => h.viewportTop()));

    await clickCell(row, 2);
    await until(async () => (await links()).length === 1, "the https link opened");
    // The https link again after the javascript: one: once it is there, the click between was handled.
    await clickCell(row, "osc8-https then ".length + 2);
    await clickCell(row, 2);
    await until(async () => (await links()).length === 2, "the https link opened again");

    await expect.poll(() => links()).toEqual(["https://example.test/osc8", "https://example.test/osc8"]);
    expect(await windowOpens()).toEqual([]);
    expect(dialogs).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
  });

  it("ignores an OSC 52 clipboard write from the sandbox unless copy was just pressed in that terminal", async () => {
    await mount();
    await waitForPhase("connected");
    await page.evaluate(async () => {
      const clipboard = navigator.clipboard;
      const writes: string[] = [];
      (window as unknown as { clipboardWrites: string[] }).clipboardWrites = writes;
      const write = clipboard.writeText.bind(clipboard);
      clipboard.writeText = (text: string) => {
        writes.push(text);
        return write(text);
      };
      await write("before");
    });
    const clipboardWrites = () => page.evaluate(() => (window as unknown as { clipboardWrites: string[] }).clipboardWrites);
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    const osc52 = (text: string) => `\x1b]52;c;${Buffer.from(text).toString("base64")}\x07`;

    // The sequence comes before the marker in one stream: once the marker shows, it was handled.
    await input("printf '\\e]52;c;%s\\a' \"$(printf sandbox-wrote | base64)\"; echo osc52-done\r");
    await waitForLine(/^osc52-done$/);
    expect(await clipboardWrites()).toEqual([]);
    expect(await clipboard()).toBe("before");

    // Copy pressed in the terminal with nothing selected: the program may answer it, once.
    await page.locator(".mzx-terminal__host .xterm").first().click();
    await page.keyboard.press("Control+c");
    await page.evaluate((text) => (window as unknown as HarnessWindow).terminalHarness.write(text), `${osc52("answered")}${osc52("again")}\r\nosc52-second\r\n`);
    await waitForLine(/^osc52-second$/);
    await until(async () => (await clipboard()) === "answered", "the answer on the clipboard");
    await expect.poll(() => clipboardWrites()).toEqual(["answered"]);
  });
});
