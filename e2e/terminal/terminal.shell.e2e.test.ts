// The terminal panel in the real shell (WebKitGTK under Xvfb): the attach harness page served
// from the app's own scheme under the shipped policy, a live shell behind the stand-ins, the
// system clipboard through real keys, the Edit menu's keys in the terminal and in a text field,
// the renderer WebGL gives or its DOM fallback, the fonts.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { testCertificates } from "../../testing/control-plane/certificates";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { startTerminalSandbox, type TerminalSandbox } from "../../testing/sandbox/terminal-sandbox";
import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, type RunningShell } from "../support/shell.ts";
import { systemClipboard } from "../sidebar/world-shell.ts";

const harnessShell = resolve(process.env.MZX_CHAT_HARNESS_SHELL ?? "build/dev/shell/testing/chat_harness_shell/mzx-chat-harness-shell");
const until = (check: () => Promise<boolean>, what: string, timeoutMs = 15_000) => poll(async () => ((await check()) ? true : undefined), what, timeoutMs);

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

/** Real key presses into window main: they pass the shell's menu accelerators as a user's do. */
function press(...keys: string[]) {
  const pid = processesOf(harnessShell)[0];
  const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  if (!main) throw new Error("window main is not showing");
  xdotool("windowfocus", "--sync", main);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

/** Activates one of the application's actions, as choosing its menu item does. */
function menuAction(name: string) {
  execFileSync("/usr/bin/python3", [resolve("e2e/shell/menu_bus.py"), "activate", name], { encoding: "utf8", timeout: 5_000 });
}

describe("the terminal in the real shell", () => {
  let shell: RunningShell;
  let plane: ControlPlane;
  let sandbox: TerminalSandbox;
  const harness = <T>(body: string, args: unknown[] = []) => shell.session.execute<T>(`const h = window.terminalHarness; ${body}`, args);
  const screen = () => harness<string[]>("return h.lines(0)");
  const phase = () => harness<string | null>('return document.querySelector(".mzx-terminal")?.getAttribute("data-phase") ?? null');

  beforeAll(async () => {
    plane = await startControlPlane();
    sandbox = await startTerminalSandbox();
    scriptAttachSessions(plane, { terminal: sandbox });
    const profile = makeProfile();
    const certificateFile = join(profile.root, "control-plane.pem");
    writeFileSync(certificateFile, (await testCertificates()).serverCertificate);
    profile.env.MZX_TEST_TRUSTED_CERTIFICATE = certificateFile;
    shell = await launchShell({ binary: harnessShell, profile });
    await shell.session.execute("location.href = 'mzx://localhost/terminal.html'; return true");
    await until(async () => (await shell.session.execute<boolean>("return Boolean(window.terminalHarness)").catch(() => false)) === true, "the terminal harness");
    await harness("h.mount(arguments[0]); return true", [{ baseUrl: plane.origin, runId: "run_1", allowInsecureLocalhost: true }]);
    await until(async () => (await phase()) === "connected", "a connected shell");
  });
  afterAll(async () => {
    await shell?.close();
    shell?.profile.remove();
    await sandbox?.close();
    await plane?.close();
  });

  it("runs a live shell from the app's own scheme", async () => {
    await harness('h.input("echo live-$((6*7))\\r"); return true');
    await until(async () => (await screen()).includes("live-42"), "the echo");
  });

  it("opens an OSC 8 https link through the opener with no dialog, and leaves a javascript: one inert", async () => {
    await harness("h.input(arguments[0]); return true", [
      "printf '\\e]8;;https://example.test/osc8\\e\\\\osc8-https\\e]8;;\\e\\\\ then \\e]8;;javascript:window.__pwned=1\\e\\\\osc8-script\\e]8;;\\e\\\\\\n'\r",
    ]);
    await until(async () => (await screen()).includes("osc8-https then osc8-script"), "the hyperlinks");
    const cell = (column: number) =>
      harness<[number, number]>(
        `const lines = h.lines(0); const row = lines.lastIndexOf("osc8-https then osc8-script") - h.viewportTop(0);
         const box = document.querySelector(".mzx-terminal__host .xterm-screen").getBoundingClientRect();
         const [cols, rows] = document.querySelector('[data-slot="terminal-size"]').textContent.split("×").map(Number);
         return [box.x + (arguments[0] + 0.5) * (box.width / cols), box.y + (row + 0.5) * (box.height / rows)];`,
        [column],
      );
    const opened = () => harness<string[]>("return h.links");
    const before = (await opened()).length;
    const https = await cell(2);
    await shell.session.clickAt(...https);
    await until(async () => (await opened()).length === before + 1, "the https link opened");
    // The https link again after the javascript: one: once it is there, the click between was handled.
    await shell.session.clickAt(...(await cell("osc8-https then ".length + 2)));
    await shell.session.clickAt(...https);
    await until(async () => (await opened()).length === before + 2, "the https link opened again");

    expect((await opened()).slice(before)).toEqual(["https://example.test/osc8", "https://example.test/osc8"]);
    expect(await shell.session.dialogText()).toBeNull();
    expect(await harness<string[]>("return h.windowOpens")).toEqual([]);
    expect(await harness<unknown>("return window.__pwned ?? null")).toBeNull();
  });

  it("copies a selection and pastes it back through the system clipboard", async () => {
    const command = "echo pasted-$((2+3))";
    // The X selection changes hands asynchronously, and a key can land before the window has the
    // focus: select, copy and read again until the desktop has the text.
    await until(async () => {
      await harness(`h.write("\\r\\n${command}\\r\\n"); return true`);
      await new Promise((done) => setTimeout(done, 100));
      const row = (await harness<string[]>("return h.lines(0)")).lastIndexOf(command);
      await harness("h.select(0, arguments[0], arguments[1]); h.focus(); return true", [row, command.length]);
      press("ctrl+c");
      await new Promise((done) => setTimeout(done, 300));
      return systemClipboard() === command;
    }, "the copied selection on the system clipboard");
    press("ctrl+v");
    await until(async () => (await harness<string>("return h.typed()")).includes(command), "the pasted text sent to the shell", 5_000);
    await harness('h.input("\\r"); return true');
    await until(async () => (await screen()).includes("pasted-5"), "the pasted command's output");
    const typed = await harness<string>("return h.typed()");
    expect(typed.split(command).length - 1).toBe(1);

    // The toolbar's Paste reads the clipboard through the page's own clipboard access.
    await harness('[...document.querySelectorAll("button")].find((b) => b.textContent === "Paste").focus(); return true');
    press("Return");
    await until(async () => (await harness<string>("return h.typed()")).split(command).length - 1 === 2, "the toolbar's paste", 5_000);
    await harness('h.input("\\x15"); return true');
  });

  it("sends Ctrl+C without a selection to the shell as an interrupt", async () => {
    await harness('h.input("sleep 30; echo not-interrupted\\r"); return true');
    await new Promise((done) => setTimeout(done, 300));
    await harness("h.focus(); return true");
    press("ctrl+c");
    await harness('h.input("echo after-$((1+1))\\r"); return true');
    await until(async () => (await screen()).includes("after-2"), "the prompt back after the interrupt", 5_000);
    expect(await screen()).not.toContain("not-interrupted");
  });

  // The Edit menu binds these keys; in the terminal they are the shell's, each sent once.
  it.each([
    ["ctrl+a", "\x01"],
    ["ctrl+x", "\x18"],
    ["ctrl+z", "\x1a"],
    ["ctrl+c", "\x03"],
  ])("passes %s to the shell, not to the Edit menu", async (key, control) => {
    await harness("h.focus(); return true");
    const before = await harness<string>("return h.typed()");
    press(key);
    await until(async () => (await harness<string>("return h.typed()")).length > before.length, `${key} sent to the shell`, 5_000);
    await new Promise((done) => setTimeout(done, 200));
    expect((await harness<string>("return h.typed()")).slice(before.length)).toBe(control);
  });

  it("suspends a job with Ctrl+Z", async () => {
    await harness('h.input("sleep 30\\r"); return true');
    await new Promise((done) => setTimeout(done, 300));
    await harness("h.focus(); return true");
    press("ctrl+z");
    await until(async () => (await screen()).some((line) => /Stopped\s+sleep 30/.test(line)), "the stopped job", 5_000);
    await harness('h.input("kill %1\\r"); return true');
  });

  it("keeps the Edit items working in a text field, by key and from the menu", async () => {
    const field = () => harness<{ value: string; start: number | null; end: number | null; focused: boolean }>(
      'const f = document.querySelector("input[aria-label=\'Find in terminal\']"); return f ? { value: f.value, start: f.selectionStart, end: f.selectionEnd, focused: document.activeElement === f } : { value: "", start: null, end: null, focused: false }',
    );
    await harness("h.focus(); return true");
    press("ctrl+f");
    await until(async () => (await field()).focused, "the search field focused", 5_000);
    xdotool("type", "--delay", "20", "needle");
    await until(async () => (await field()).value === "needle", "the typed search");
    press("ctrl+a", "ctrl+x");
    await until(async () => (await field()).value === "" && systemClipboard() === "needle", "the field cut to the clipboard");
    press("ctrl+z");
    await until(async () => (await field()).value === "needle", "the cut undone");

    // The same items chosen from the menu, as its actions.
    menuAction("shell-select-all");
    await until(async () => {
      const { start, end } = await field();
      return start === 0 && end === "needle".length;
    }, "the field selected from the menu");
    menuAction("shell-cut");
    await until(async () => (await field()).value === "", "the field cut from the menu");
    press("Escape");
  });

  it("draws with WebGL, or records its absence and draws with the DOM renderer", async () => {
    const renderer = await harness<{ webgl: boolean; canvas: number; rows: number; webglContext: boolean }>(
      "const r = h.renderer(0); const c = document.createElement('canvas'); return { webgl: h.webglActive(0), canvas: r.canvas, rows: r.rows, webglContext: Boolean(c.getContext('webgl2')) }",
    );
    console.info(`terminal renderer in the real shell: ${renderer.webgl ? "WebGL" : `DOM (webgl2 context available: ${renderer.webglContext})`}`);
    if (renderer.webgl) expect(renderer.canvas).toBeGreaterThan(0);
    else expect(renderer.rows).toBeGreaterThan(0);
  });

  it("resolves the mono fonts", async () => {
    // A face that resolves draws the probe at another width than the serif fallback does.
    const fonts = await shell.session.evaluate<Record<string, unknown>>(`(async () => {
      await document.fonts.ready;
      const context = document.createElement("canvas").getContext("2d");
      const width = (family) => { context.font = "13px " + family; return context.measureText("mmmmiiiillll0O").width; };
      const serif = width("serif");
      return { jetbrains: width("'JetBrains Mono', serif") !== serif, fira: width("'Fira Code', serif") !== serif, family: window.terminalHarness.options(0).fontFamily };
    })()`);
    expect(fonts.ok).toMatchObject({ jetbrains: true, fira: true });
    expect(String(fonts.ok?.family)).toContain("'JetBrains Mono', 'Cascadia Code', 'Fira Code'");
  });
});
