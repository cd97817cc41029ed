import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, type RunningShell, shellBinary, shellFlavour } from "../support/shell.ts";

// A loopback server outside the page's policy; it counts what reaches it.
async function startOutsideServer() {
  let hits = 0;
  const server: Server = createServer((_request, response) => {
    hits += 1;
    response.writeHead(200, { "content-type": "text/html", "access-control-allow-origin": "*" });
    response.end("<!doctype html><title>outside</title>");
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const port = typeof address === "object" && address ? address.port : 0;
  return {
    origin: `http://127.0.0.1:${port}`,
    hits: () => hits,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

describe("the shell's window and page", () => {
  let shell: RunningShell;
  let outside: Awaited<ReturnType<typeof startOutsideServer>>;

  beforeAll(async () => {
    outside = await startOutsideServer();
    shell = await launchShell();
  });
  afterAll(async () => {
    await shell?.close();
    await outside?.close();
  });

  it("opens window main at 1280 × 832 on the app's own page", async () => {
    await expect.poll(() => shell.session.url()).toBe("mzx://localhost/index.html");
    await expect.poll(() => shell.session.title()).toBe("Mirtolex Console");
    const size = await shell.session.execute<number[]>("return [innerWidth, innerHeight]");
    expect(size).toEqual([1280, 832]);
    const root = await shell.session.execute<string[]>(
      "return [document.documentElement.className, String(!!document.getElementById('root'))]",
    );
    expect(root).toEqual(["mzx dark", "true"]);
  });

  it("publishes the bridge before the page's scripts run", async () => {
    const bridge = await shell.session.execute<unknown[]>(
      "const b = window.__MZX__; return [b.desktop, b.platform, typeof b.osVersion, typeof b.invoke, typeof b.listen]",
    );
    expect(bridge).toEqual([true, "linux", "string", "function", "function"]);
  });

  it("answers plug-in commands in the permission set and refuses the rest", async () => {
    const cases: Array<[string, Record<string, unknown>, { ok?: unknown; err?: unknown }]> = [
      ["plugin:os|platform", {}, { ok: "linux" }],
      ["plugin:deep-link|get_current", {}, { ok: null }],
      ["plugin:window|set_badge_count", { count: 2 }, { ok: null }],
      ["plugin:log|log", { level: 4, message: "from the page" }, { ok: null }],
      ["plugin:shell|open", { path: "https://example.invalid" }, { err: "Command plugin:shell|open not allowed by ACL" }],
      ["plugin:updater|check", {}, { err: "Command plugin:updater|check not allowed by ACL" }],
      ["Secret_get", { key: "k" }, { err: "Command Secret_get not found" }],
    ];
    for (const [name, args, expected] of cases) {
      const result = await shell.session.evaluate(
        `window.__MZX__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`,
      );
      expect(result, name).toEqual(expected);
    }
  });

  it("writes the page's log records to the log file under the target webview", async () => {
    const marker = `warned-${Date.now()}`;
    for (const [level, message] of [[4, marker], [3, `${marker}-info`]] as const) {
      await shell.session.evaluate(`window.__MZX__.invoke("plugin:log|log", { level: ${level}, message: "${message}" })`);
    }
    const log = readFileSync(join(shell.profile.stateDir, "logs", "mirtolex-console.log"), "utf8");
    const lines = log.split("\n").filter((line) => line.includes(marker));
    expect(lines).toHaveLength(1);
    expect(lines[0]).toContain("webview");
  });

  it("keeps each page message one record of the page's target and refuses levels outside 1 to 5", async () => {
    const marker = `forged-${Date.now()}`;
    const forged = `${marker}\n[2026-01-01][00:00:00.000][mirtolex_console::secure_storage][ERROR] x\r\u0085\u001b[2J`;
    const invokeLog = (level: unknown, message: string) =>
      shell.session.evaluate(`window.__MZX__.invoke("plugin:log|log", ${JSON.stringify({ level, message })})`);
    expect(await invokeLog(5, forged)).toEqual({ ok: null });
    for (const level of [0, 4.5, 6, "4"]) {
      expect(await invokeLog(level, `${marker}-level-${String(level)}`), String(level)).toEqual({
        err: "invalid args `level` for command `plugin:log|log`: level must be an integer from 1 to 5",
      });
    }

    const lines = readFileSync(join(shell.profile.stateDir, "logs", "mirtolex-console.log"), "utf8").split("\n");
    const record = /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\.\d{3}\]\[([^\]]+)\]\[([A-Z]+)\] /;
    const ours = lines.filter((line) => line.includes(marker));
    expect(ours).toHaveLength(1);
    expect(ours[0]?.match(record)?.slice(1)).toEqual(["webview", "ERROR"]);
    expect(ours[0]).toContain(
      `${marker}\\n[2026-01-01][00:00:00.000][mirtolex_console::secure_storage][ERROR] x\\r\\u0085\\u001b[2J`,
    );
    expect(lines.filter((line) => line.startsWith("[2026-01-01]"))).toEqual([]);
  });

  it("delivers events the page emits to its listeners, and stops after unlisten", async () => {
    const seen = await shell.session.evaluate(`(async () => {
      const got = [];
      const stop = await window.__MZX__.listen("mzx-test", (e) => got.push(e.payload));
      await window.__MZX__.invoke("plugin:event|emit", { event: "mzx-test", payload: { n: 1 } });
      await new Promise((r) => setTimeout(r, 200));
      await stop();
      await window.__MZX__.invoke("plugin:event|emit", { event: "mzx-test", payload: { n: 2 } });
      await new Promise((r) => setTimeout(r, 200));
      return got;
    })()`);
    expect(seen).toEqual({ ok: [{ n: 1 }] });
  });

  it("carries a byte body to the shell and back through the app scheme", async () => {
    // The command's own checks answer, so the bytes and the header reached its body; nothing
    // is uploaded for a target without a URL.
    const malformed = await shell.session.evaluate(
      `window.__MZX__.invoke("attachment_put", new Uint8Array([1, 2, 3]), { headers: { "x-mzx-attachment-target": "{}" } })`,
    );
    expect(malformed).toEqual({ err: "The upload target is malformed." });
    const missing = await shell.session.evaluate(
      `window.__MZX__.invoke("attachment_put", new Uint8Array([1, 2, 3]))`,
    );
    expect(missing).toEqual({ err: "The upload target is missing." });
    const named = await shell.session.evaluate(
      `window.__MZX__.invoke("attachment_put", {}, { headers: { "x-mzx-attachment-target": JSON.stringify({ url: "https://bucket.storage.mirtolex.com/o", headers: {} }) } })`,
    );
    expect(named).toEqual({ err: "The upload body must be raw bytes." });
  });

  it("refuses calls that lack the launch key", async () => {
    const direct = await shell.session.evaluate(
      `window.webkit.messageHandlers.mzx.postMessage({ key: "guess", cmd: "plugin:os|platform", args: {} })`,
    );
    expect(direct.ok).toBeUndefined();
    expect(String(direct.err)).toContain("Forbidden");
    const raw = await shell.session.evaluate(
      `fetch("mzx://localhost/__mzx/ipc/plugin%3Aos%7Cplatform", { method: "POST", body: "x" }).then((r) => r.status)`,
    );
    expect(raw).toEqual({ ok: 403 });
  });

  it("enforces the content-security policy", async () => {
    const fetchOutside = await shell.session.evaluate(`fetch(${JSON.stringify(outside.origin + "/data")})`);
    expect(fetchOutside.err).toBeDefined();

    const inline = await shell.session.evaluate(`(async () => {
      const s = document.createElement("script");
      s.textContent = "window.__inlineRan = true";
      document.head.append(s);
      await new Promise((r) => setTimeout(r, 100));
      return window.__inlineRan === true;
    })()`);
    expect(inline).toEqual({ ok: false });

    const evaluated = await shell.session.evaluate(`(() => { try { return eval("1 + 1"); } catch (e) { return e.name; } })()`);
    expect(evaluated).toEqual({ ok: "EvalError" });

    const images = await shell.session.evaluate(`Promise.all([
      "data:image/gif;base64,R0lGODlhAQABAAAAACw=",
      ${JSON.stringify(outside.origin + "/pixel.gif")},
    ].map((src) => new Promise((done) => {
      const img = new Image();
      img.onload = () => done("loaded");
      img.onerror = () => done("refused");
      img.src = src;
    })))`);
    expect(images).toEqual({ ok: ["loaded", "refused"] });
    expect(outside.hits()).toBe(0);
  });

  it("keeps the page on the app's origin", async () => {
    await shell.session.execute(`location.href = ${JSON.stringify(outside.origin + "/")}; return null`);
    await new Promise((r) => setTimeout(r, 500));
    // A driver navigation is refused as well; it ends by timing out its load.
    await shell.session.setTimeouts({ pageLoad: 1_500 });
    await shell.session.navigate(outside.origin + "/again").catch(() => null);
    await expect.poll(() => shell.session.url()).toBe("mzx://localhost/index.html");
    const opened = await shell.session.execute(`return window.open(${JSON.stringify(outside.origin)}) === null`);
    expect(opened).toBe(true);
    expect(outside.hits()).toBe(0);
    const stillBridged = await shell.session.evaluate(`window.__MZX__.invoke("plugin:os|platform")`);
    expect(stillBridged).toEqual({ ok: "linux" });
  });

  it("moves the window from a drag area while the button is held, and not after a click there", async () => {
    // Two spots of drag areas outside their controls, as the page marks them, far enough apart
    // that the second press is not taken for a double click.
    const spots = await shell.session.execute<[number, number][]>(`
      const control = "button, a, input, textarea, select, label, [contenteditable], [role=button]";
      const found = [];
      for (const area of document.querySelectorAll("[data-mzx-drag-region]")) {
        const box = area.getBoundingClientRect();
        for (let y = box.top + 4; y < box.bottom; y += 8)
          for (let x = box.left + 4; x < box.right; x += 8) {
            const at = document.elementFromPoint(x, y);
            if (!at || !at.closest("[data-mzx-drag-region]") || at.closest(control)) continue;
            if (found.every(([fx, fy]) => Math.hypot(fx - x, fy - y) > 40)) found.push([Math.round(x), Math.round(y)]);
            if (found.length === 2) return found;
          }
      }
      return found;`);
    expect(spots).toHaveLength(2);
    const [[x, y], [heldX, heldY]] = spots as [[number, number], [number, number]];
    const [pid] = processesOf(shellBinary);
    const [window] = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean);
    const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" });
    const position = () => /Position: (-?\d+),(-?\d+)/.exec(xdotool("getwindowgeometry", window!))!.slice(1).map(Number);
    // A bridge command answered after the press: the shell has handled the page's drag request by then.
    const handled = () => shell.session.evaluate("window.__MZX__.invoke('plugin:os|platform', {})");

    const before = position();
    xdotool("mousemove", "--window", window!, "--sync", String(x), String(y));
    xdotool("click", "1");
    await handled();
    xdotool("mousemove", "--window", window!, "--sync", String(x + 60), String(y + 40));
    await handled();
    expect(position()).toEqual(before);

    xdotool("mousemove", "--window", window!, "--sync", String(heldX), String(heldY));
    xdotool("mousedown", "1");
    try {
      // The move begins once the shell has the page's request; the pointer's later steps carry the window.
      await poll(async () => {
        await handled();
        xdotool("mousemove_relative", "--sync", "6", "4");
        return position()[0]! > before[0]! ? true : undefined;
      }, "the window moving with the held button", 10_000);
    } finally {
      xdotool("mouseup", "1");
    }
  });

  it("cannot be made smaller than 640 × 480", async () => {
    await shell.session.setWindowRect({ width: 300, height: 200 });
    // The page hears of the new size after the window has taken it.
    const size = await poll(async () => {
      const now = await shell.session.execute<number[]>("return [innerWidth, innerHeight]");
      return now[0]! < 1280 ? now : undefined;
    }, "the window made smaller");
    expect(size[0]).toBeGreaterThanOrEqual(640);
    expect(size[1]).toBeGreaterThanOrEqual(480);
    expect(size[0]).toBeLessThan(1280);
  });

  it("lets a second launch only focus the running window and pass on its deep link", async () => {
    const before = processesOf(shellBinary);
    expect(before).toHaveLength(1);
    await shell.session.evaluate(`(async () => {
      window.__links = [];
      await window.__MZX__.listen("deep-link://new-url", (e) => window.__links.push(e.payload));
    })()`);
    const link = `${shellFlavour.deepLinkScheme}://auth/callback?code=c1&state=s1`;
    expect(await shell.launchAgain([link])).toBe(0);
    expect(processesOf(shellBinary)).toEqual(before);
    await new Promise((r) => setTimeout(r, 300));
    await expect.poll(() => shell.session.execute("return window.__links")).toEqual([[link]]);
    expect(await shell.session.evaluate(`window.__MZX__.invoke("plugin:deep-link|get_current")`)).toEqual({
      ok: [link],
    });
    await expect.poll(() => shell.session.execute("return document.hasFocus()")).toBe(true);
  });
});

describe("a deep link on a cold start", () => {
  it("is kept for the page to ask for", async () => {
    const link = `${shellFlavour.deepLinkScheme}://project/p1?x=1`;
    const shell = await launchShell({ args: [link, "https://not-our-scheme.invalid/"] });
    try {
      const current = await shell.session.evaluate(`window.__MZX__.invoke("plugin:deep-link|get_current")`);
      expect(current).toEqual({ ok: [link] });
    } finally {
      await shell.close();
    }
  });
});

describe("a page process that dies", () => {
  // WebDriver's session ends with the page it drove, so the window is watched from outside:
  // its title follows the page's, and the log says what the shell did.
  const comm = (pid: number) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    } catch {
      return "";
    }
  };
  const ticks = 100;
  const ageMs = (pid: number) => {
    const started = Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1]!.split(" ")[19]) / ticks;
    const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
    return (uptime - started) * 1000;
  };
  const pageProcess = (shell: RunningShell) => shell.processes().find((pid) => comm(pid) === "WebKitWebProces");
  const windowTitle = (shell: RunningShell) => {
    const [pid] = processesOf(shellBinary);
    const [window] = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean);
    return execFileSync("xdotool", ["getwindowname", window!], { encoding: "utf8" }).trim();
  };
  const logLines = (shell: RunningShell) =>
    readFileSync(join(shell.profile.stateDir, "logs", "mirtolex-console.log"), "utf8")
      .split("\n")
      .filter((line) => line.includes("web process"));

  it("is loaded again, and left alone after its fourth loss within a minute", async () => {
    const shell = await launchShell();
    try {
      await shell.session.execute("document.title = 'before the crash'; return null");
      await poll(async () => (windowTitle(shell) === "before the crash" ? true : undefined), "the page's title on the window");
      let dying = pageProcess(shell)!;
      for (let loss = 1; loss <= 3; loss += 1) {
        process.kill(dying, "SIGKILL");
        const next = await poll(async () => {
          const now = pageProcess(shell);
          return now !== undefined && now !== dying ? now : undefined;
        }, `a new page process after loss ${loss}`);
        await poll(async () => (windowTitle(shell) === "Mirtolex Console" ? true : undefined), `the page loaded again after loss ${loss}`);
        // The title stays the same from one reload to the next, so give the new process time to
        // finish its launch: killed during it, WebKit's launcher aborts the whole shell.
        await poll(async () => (ageMs(next) > 3_000 ? true : undefined), `page process ${next} settled`);
        dying = next;
      }
      expect(logLines(shell).map((line) => line.replace(/^.*\]\s*/, ""))).toEqual(Array(3).fill("The page's web process crashed; loading the page again."));

      process.kill(dying, "SIGKILL");
      await poll(async () => (logLines(shell).length === 4 ? true : undefined), "the fourth loss logged");
      expect(logLines(shell)[3]).toContain("[mirtolex_console::platform][ERROR] The page's web process crashed again; the page is left as it is.");
      await new Promise((settle) => setTimeout(settle, 2_000));
      expect(pageProcess(shell)).toBeUndefined();
    } finally {
      await shell.close();
    }
  });
});

describe("window-state persistence", () => {
  it("reopens window main at the size the user left it", async () => {
    const profile = makeProfile(shellFlavour);
    try {
      const first = await launchShell({ profile });
      await first.session.setWindowRect({ width: 900, height: 700 });
      const left = await poll(async () => {
        const now = await first.session.execute<number[]>("return [innerWidth, innerHeight]");
        return now[0] !== 1280 || now[1] !== 832 ? now : undefined;
      }, "the window at its new size");
      await first.close();
      expect(existsSync(join(profile.configDir, "window-state.json"))).toBe(true);

      const second = await launchShell({ profile });
      const reopened = await second.session.execute<number[]>("return [innerWidth, innerHeight]");
      await second.close();
      expect(left).not.toEqual([1280, 832]);
      expect(reopened).toEqual(left);
    } finally {
      profile.remove();
    }
  });
});

describe("the autofill default", () => {
  const key = "NSAutoFillHeuristicControllerEnabled";
  const cases: Array<[string, Record<string, unknown> | undefined, boolean]> = [
    ["first launch stores NO", undefined, false],
    ["a user's YES stays", { [key]: true }, true],
  ];
  for (const [label, before, expected] of cases) {
    it(label, async () => {
      const profile = makeProfile(shellFlavour);
      const file = join(profile.configDir, "defaults.json");
      if (before) {
        mkdirSync(profile.configDir, { recursive: true });
        writeFileSync(file, JSON.stringify(before));
      }
      const shell = await launchShell({ profile });
      try {
        expect(existsSync(file)).toBe(true);
        expect(JSON.parse(readFileSync(file, "utf8"))[key]).toBe(expected);
      } finally {
        await shell.close();
        profile.remove();
      }
    });
  }
});

describe("start-up without a home folder", () => {
  it("stops in the setup hook with status 101", async () => {
    const profile = makeProfile(shellFlavour);
    const env = { ...profile.env };
    delete env.HOME;
    delete env.XDG_STATE_HOME;
    const { code, stderr } = await new Promise<{ code: number | null; stderr: string }>((done) => {
      const child = spawn(shellBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
      let stderr = "";
      child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
      child.on("exit", (exitCode) => done({ code: exitCode, stderr }));
    });
    profile.remove();
    expect(code).toBe(101);
    expect(stderr).toContain("Mirtolex console could not start:");
    expect(processesOf(shellBinary)).toEqual([]);
  });
});
