// The desktop install into a temporary prefix, seen as the desktop sees it: the entry is the
// default handler of the build's scheme, opening a link of that scheme reaches the running
// instance, and the window's class is the one the entry names.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, type RunningShell, shellBinary, shellFlavour } from "../support/shell.ts";

const buildFolder = dirname(dirname(shellBinary));
const sizes = [16, 24, 32, 48, 64, 128, 256, 512];

/** The value of `key` in the [Desktop Entry] group of an entry's text. */
const entryValue = (text: string, key: string) => new RegExp(`^${key}=(.*)$`, "m").exec(text)?.[1];

describe(`the desktop install of the ${shellFlavour.name} build`, () => {
  const root = mkdtempSync(join(tmpdir(), "mzx-install-"));
  const prefix = join(root, "prefix");
  const profile = makeProfile(shellFlavour);
  // The desktop knows only what this install put there.
  profile.env.XDG_DATA_DIRS = join(prefix, "share");
  profile.env.GSETTINGS_SCHEMA_DIR = "/usr/share/glib-2.0/schemas";
  const entryName = `${shellFlavour.bundleIdentifier}.desktop`;
  const entryFile = join(prefix, "share", "applications", entryName);
  const program = join(prefix, "bin", shellFlavour.programName);
  let shell: RunningShell;

  const run = (command: string, args: string[]) => execFileSync(command, args, { encoding: "utf8", env: profile.env }).trim();

  beforeAll(async () => {
    execFileSync("cmake", ["--install", buildFolder, "--prefix", prefix], { stdio: "ignore" });
    shell = await launchShell({ binary: program, profile, loadedWhen: 'document.documentElement.dataset.boot === "ready"' });
  });
  afterAll(async () => {
    await shell?.close();
    profile.remove();
    rmSync(root, { recursive: true, force: true });
  });

  it("installs an entry that launches the program and its icons at every size", () => {
    const entry = readFileSync(entryFile, "utf8");
    expect(entryValue(entry, "Exec")).toBe(`"${program}" %u`);
    expect(entryValue(entry, "Icon")).toBe(shellFlavour.bundleIdentifier);
    expect(entryValue(entry, "Name")).toBe(shellFlavour.desktopName);
    expect(entryValue(entry, "MimeType")).toBe(`x-scheme-handler/${shellFlavour.deepLinkScheme};`);
    for (const size of sizes) {
      const icon = readFileSync(join(prefix, "share", "icons", "hicolor", `${size}x${size}`, "apps", `${shellFlavour.bundleIdentifier}.png`));
      // The PNG header's width and height.
      expect([icon.readUInt32BE(16), icon.readUInt32BE(20)], `${size} px`).toEqual([size, size]);
    }
  });

  it("is the default handler of its scheme", () => {
    expect(run("xdg-mime", ["query", "default", `x-scheme-handler/${shellFlavour.deepLinkScheme}`])).toBe(entryName);
  });

  it("hands a link opened by the desktop to the running instance", async () => {
    await shell.session.evaluate(`(async () => {
      window.__links = [];
      await window.__MZX__.listen("deep-link://new-url", (e) => window.__links.push(e.payload));
    })()`);
    const link = `${shellFlavour.deepLinkScheme}://projects/p/runs/r`;
    run("gio", ["open", link]);
    await expect.poll(() => shell.session.execute("return window.__links")).toEqual([[link]]);
    expect(await shell.session.evaluate(`window.__MZX__.invoke("plugin:deep-link|get_current")`)).toEqual({ ok: [link] });
    await expect.poll(() => processesOf(program).length).toBe(1);
  });

  it("shows a window whose class is the entry's StartupWMClass", async () => {
    const wmClass = entryValue(readFileSync(entryFile, "utf8"), "StartupWMClass");
    expect(wmClass).toBe(shellFlavour.bundleIdentifier);
    const [pid] = processesOf(program);
    const window = await poll(
      () => run("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).split("\n")[0] || undefined,
      "the program's window",
    );
    expect(run("xprop", ["-id", window, "WM_CLASS"])).toBe(`WM_CLASS(STRING) = "${wmClass}", "${wmClass}"`);
  });
});
