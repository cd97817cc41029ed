import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import {
  launchShell,
  makeProfile,
  processesOf,
  type RunningShell,
  shellBinary,
  shellFlavour,
  type ShellProfile,
} from "../support/shell.ts";

/** Waits until `check` holds. */
const until = (check: () => boolean | Promise<boolean>, timeoutMs = 20_000) =>
  poll(async () => ((await check()) ? true : undefined), String(check), timeoutMs);

const busHelper = resolve("e2e/shell/menu_bus.py");

function bus<T>(...args: string[]): T {
  const env = { ...process.env, MZX_APPLICATION_ID: shellFlavour.bundleIdentifier };
  return JSON.parse(execFileSync("/usr/bin/python3", [busHelper, ...args], { encoding: "utf8", env })) as T;
}

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

/** The visible X windows of the running shell. */
function shellWindows(): string[] {
  const pid = processesOf(shellBinary)[0];
  if (pid === undefined) return [];
  try {
    return xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool fails when nothing matches
  }
}

/** Types keys into window "main" as the user would (XTEST, not synthetic events). */
function press(...keys: string[]) {
  const [main] = shellWindows();
  if (!main) throw new Error("window main is not showing");
  xdotool("windowfocus", "--sync", main);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

/** An https handler that records the URLs it is given, and no other desktop applications. */
function registerHttpsRecorder(profile: ShellProfile, register: boolean): string {
  const applications = join(profile.env.XDG_DATA_HOME!, "applications");
  mkdirSync(applications, { recursive: true });
  mkdirSync(profile.env.XDG_CONFIG_HOME!, { recursive: true });
  // The system's own browsers stay out of reach.
  profile.env.XDG_DATA_DIRS = join(profile.root, "no-system-data");
  profile.env.GSETTINGS_SCHEMA_DIR = "/usr/share/glib-2.0/schemas";
  const record = join(profile.root, "opened.txt");
  if (!register) return record;
  const handler = join(profile.root, "record-url.sh");
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(handler, 0o755);
  writeFileSync(
    join(applications, "mzx-url-recorder.desktop"),
    ["[Desktop Entry]", "Type=Application", "Name=Recorder", `Exec=${handler} %u`,
     "MimeType=x-scheme-handler/https;", ""].join("\n"),
  );
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME!, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=mzx-url-recorder.desktop\n",
  );
  return record;
}

const menuEvents = [
  "new-session",
  "import-session",
  "new-tab",
  "close-tab",
  "reopen-tab",
  "report-problem",
  "keyboard-shortcuts",
];

// Counts the menu's events and the keys that reach the page, and gives it two inputs.
const pageProbe = `
  window.__probe = { events: {}, plain: true, keys: [] };
  for (const name of ${JSON.stringify(menuEvents)}) {
    addEventListener("mzx:" + name, (event) => {
      __probe.events[name] = (__probe.events[name] || 0) + 1;
      if (event.constructor !== Event || "detail" in event) __probe.plain = false;
    });
  }
  addEventListener("keydown", (event) => {
    if (event.ctrlKey) __probe.keys.push(event.key);
  }, true);
  for (const id of ["first", "second"]) {
    const input = document.createElement("input");
    input.id = id;
    document.body.append(input);
  }
  return true;
`;

const item = (label: string, action: string) => ({ label, action: `app.${action}` });
const expectedBar = [
  {
    label: "Mirtolex Console",
    submenu: [
      item("About Mirtolex Console", "shell-about"),
      item("Check for Updates\u2026", "check-updates"),
      "---",
      item("Quit", "shell-quit"),
    ],
  },
  {
    label: "File",
    submenu: [
      item("New Session", "new-session"),
      item("Import Claude Code Session\u2026", "import-session"),
      item("New Tab", "new-tab"),
      item("Close Tab", "close-tab"),
      item("Reopen Closed Tab", "reopen-tab"),
      item("Close Window", "close-window"),
    ],
  },
  {
    label: "Edit",
    submenu: [
      item("Undo", "shell-undo"),
      item("Redo", "shell-redo"),
      "---",
      item("Cut", "shell-cut"),
      item("Copy", "shell-copy"),
      item("Paste", "shell-paste"),
      item("Select All", "shell-select-all"),
    ],
  },
  { label: "View", submenu: [item("Full Screen", "shell-fullscreen")] },
  { label: "Window", submenu: [item("Minimize", "shell-minimize")] },
  {
    label: "Help",
    submenu: [
      item("Mirtolex Documentation", "documentation"),
      item("Keyboard Shortcuts", "keyboard-shortcuts"),
      "---",
      item("Report a Problem\u2026", "report-problem"),
    ],
  },
  { label: "Developer", submenu: [item("Toggle Developer Tools", "toggle-devtools")] },
];

describe("the menu bar in the real shell", () => {
  let shell: RunningShell;
  let profile: ShellProfile;
  let opened: string;

  const probe = () =>
    shell.session.execute<{ events: Record<string, number>; plain: boolean; keys: string[] }>(
      "return window.__probe",
    );
  const resetProbe = () =>
    shell.session.execute("__probe.events = {}; __probe.keys = []; return true");

  beforeAll(async () => {
    profile = makeProfile(shellFlavour);
    opened = registerHttpsRecorder(profile, true);
    shell = await launchShell({ profile });
    await shell.session.execute(pageProbe);
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
  });

  it("exports the assembled bar and its actions on the session bus", () => {
    expect(bus("menu")).toEqual(expectedBar);
    const actions = bus<string[]>("actions");
    for (const id of [...menuEvents, "close-window", "documentation", "toggle-devtools"]) {
      expect(actions).toContain(id);
    }
  });

  it("sends each own item's plain event when its action is activated", async () => {
    await resetProbe();
    for (const name of menuEvents) bus("activate", name);
    await until(async () => Object.keys((await probe()).events).length === menuEvents.length);
    const seen = await probe();
    expect(seen.events).toEqual(Object.fromEntries(menuEvents.map((name) => [name, 1])));
    expect(seen.plain).toBe(true);
  });

  it("opens the configured documentation through the desktop's https handler", async () => {
    bus("activate", "documentation");
    await until(() => existsSync(opened) && readFileSync(opened, "utf8").length > 0);
    expect(readFileSync(opened, "utf8")).toBe("https://docs.mirtolex.com/\n");
  });

  it("turns the tab keys into exactly one menu event each", async () => {
    const cases: Array<[string, string]> = [
      ["ctrl+t", "new-tab"],
      ["ctrl+w", "close-tab"],
      ["ctrl+shift+t", "reopen-tab"],
      ["ctrl+n", "new-session"],
    ];
    for (const [key, event] of cases) {
      await resetProbe();
      press(key);
      await until(async () => ((await probe()).events[event] ?? 0) > 0);
      await new Promise((r) => setTimeout(r, 300));
      expect((await probe()).events, key).toEqual({ [event]: 1 });
    }
    await expect.poll(() => shell.session.title()).toBe("Mirtolex Console");
  });

  it("keeps copy, paste, cut and undo working in the page's fields", async () => {
    const value = () =>
      shell.session.execute<string>("return document.getElementById('second').value");
    // The X selection changes hands asynchronously, and a key can land before the window has the
    // focus: copy and paste again into an emptied field until the copied text arrives.
    await until(async () => {
      await shell.session.execute(
        "const a = document.getElementById('first'); a.value = 'copied by the menu'; a.focus(); return true",
      );
      press("ctrl+a", "ctrl+c");
      await new Promise((r) => setTimeout(r, 200));
      await shell.session.execute("const b = document.getElementById('second'); b.value = ''; b.focus(); return true");
      press("ctrl+v");
      await new Promise((r) => setTimeout(r, 300));
      return (await value()) === "copied by the menu";
    });
    press("ctrl+a", "ctrl+x");
    await until(async () => (await value()) === "");
    press("ctrl+z");
    await until(async () => (await value()) === "copied by the menu");
  });

  it("lets keys the menu does not bind reach the page", async () => {
    await resetProbe();
    press("ctrl+k", "ctrl+Tab", "ctrl+1");
    await until(async () => (await probe()).keys.length >= 3);
    expect((await probe()).keys.filter((key) => key !== "Control")).toEqual(["k", "Tab", "1"]);
  });

  it("toggles the developer tools with Ctrl+Alt+I", async () => {
    // The tools open in a window of their own, or attached to window main, where they take
    // room from the page.
    const windows = shellWindows().length;
    const pageHeight = () => shell.session.execute<number>("return innerHeight");
    const height = await pageHeight();
    const showing = async () => shellWindows().length > windows || (await pageHeight()) < height;
    press("ctrl+alt+i");
    await until(showing, 10_000);
    press("ctrl+alt+i");
    await until(async () => !(await showing()), 10_000);
  });

  it("closes window main on Ctrl+Shift+W, which ends the application", async () => {
    press("ctrl+shift+w");
    await until(() => processesOf(shellBinary).length === 0, 10_000);
  });
});

describe("the documentation item without an https handler", () => {
  it("leaves one Warn line in the log and shows nothing", async () => {
    const profile = makeProfile(shellFlavour);
    registerHttpsRecorder(profile, false);
    const shell = await launchShell({ profile });
    try {
      bus("activate", "documentation");
      const log = join(profile.stateDir, "logs", "mirtolex-console.log");
      const lines = () =>
        existsSync(log)
          ? readFileSync(log, "utf8").split("\n").filter((l) => l.includes("could not open the documentation"))
          : [];
      await until(() => lines().length > 0, 10_000);
      expect(lines()).toHaveLength(1);
      expect(lines()[0]).toMatch(/WARN/);
      expect(lines()[0]).toContain("mirtolex_console::app_setup");
      await expect.poll(() => shell.session.title()).toBe("Mirtolex Console");
    } finally {
      await shell.close();
      profile.remove();
    }
  });
});
