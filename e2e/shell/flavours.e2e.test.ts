// The three build flavours side by side, each as its own product binary: its sign-in redirect,
// its keychain item, whether it checks for updates, and the per-user folders it writes.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { type Flavour, type FlavourName, flavours } from "../support/flavours.ts";
import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, type RunningShell, shellBinary, shellFlavour } from "../support/shell.ts";

const busHelper = resolve("e2e/shell/menu_bus.py");
const SESSION_KEY = "console.auth.session.v1";

/** The product as `name`: the build's own binary, or the one linked beside it for the others. */
const binaryOf = (name: FlavourName) =>
  name === shellFlavour.name ? shellBinary : join(dirname(shellBinary), "flavours", name, "mirtolex-console");

const keyringLookup = (service: string): string | null => {
  const lookup = spawnSync("secret-tool", ["lookup", "service", service, "account", SESSION_KEY], { encoding: "utf8" });
  return lookup.status === 0 ? lookup.stdout : null;
};

/** The entries of `folder` that belong to some build of the console. */
const consoleFolders = (folder: string) => (existsSync(folder) ? readdirSync(folder).filter((name) => name.includes("mirtolex")) : []);

/** Records each toast title the first time it shows, in order. */
const RECORD_TOASTS = `
  window.__toasts = [];
  const seen = () => {
    for (const toast of document.querySelectorAll("[data-slot=toast-title]")) {
      const text = toast.textContent;
      if (text && !window.__toasts.includes(text)) window.__toasts.push(text);
    }
  };
  seen();
  new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  return null;`;

const rows: Array<{ flavour: Flavour; updates: boolean }> = [
  { flavour: flavours.production, updates: true },
  { flavour: flavours.staging, updates: true },
  { flavour: flavours.development, updates: false },
];

describe.each(rows)("the $flavour.name build", ({ flavour, updates }) => {
  const profile = makeProfile(flavour);
  let shell: RunningShell;

  const invoke = (name: string, args: Record<string, unknown> = {}) =>
    shell.session.evaluate(`window.__MZX__.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)})`);
  const toasts = () => shell.session.execute<string[]>("return window.__toasts");

  beforeAll(async () => {
    shell = await launchShell({
      binary: binaryOf(flavour.name),
      profile,
      loadedWhen: 'document.documentElement.dataset.boot === "ready"',
    });
  });
  afterAll(async () => {
    await shell?.close();
    profile.remove();
  });

  it("signs in through its own scheme", async () => {
    expect(await invoke("auth_redirect_uri")).toEqual({ ok: `${flavour.deepLinkScheme}://auth/callback` });
  });

  it("keeps the session in a keychain item of its own", async () => {
    const value = `{"accessToken":"${flavour.name}"}`;
    expect(await invoke("secret_set", { key: SESSION_KEY, value })).toEqual({ ok: null });
    expect(keyringLookup(flavour.bundleIdentifier)).toBe(value);
    for (const other of Object.values(flavours).filter((f) => f !== flavour))
      expect(keyringLookup(other.bundleIdentifier)).not.toBe(value);
    expect(await invoke("secret_delete", { key: SESSION_KEY })).toEqual({ ok: null });
    expect(keyringLookup(flavour.bundleIdentifier)).toBeNull();
  });

  it(updates ? "checks for updates when asked" : "says that it doesn't update itself", async () => {
    await shell.session.execute(RECORD_TOASTS);
    execFileSync("/usr/bin/python3", [busHelper, "activate", "check-updates"], {
      encoding: "utf8",
      env: { ...process.env, MZX_APPLICATION_ID: flavour.bundleIdentifier },
    });
    if (updates) {
      await expect.poll(toasts).toContain("Checking for updates…");
      return;
    }
    await expect.poll(toasts).toEqual(["This build doesn't update itself"]);
    const description = "return [...document.querySelectorAll('[data-slot=toast-description]')].map((d) => d.textContent)";
    expect(await shell.session.execute<string[]>(description)).toContain("Development builds are updated from source.");
    expect(await invoke("update_staged")).toEqual({ ok: null });
    // No check ran at launch either.
    const log = readFileSync(join(profile.stateDir, "logs", "mirtolex-console.log"), "utf8");
    expect(log).not.toContain("update check failed");
    expect(await toasts()).toEqual(["This build doesn't update itself"]);
  });

  it("names every per-user folder by its bundle identifier", async () => {
    const needle = `flavour-${flavour.name}`;
    await shell.session.execute(`localStorage.setItem("mzx-flavour-probe", ${JSON.stringify(needle)}); return null;`);
    const env = profile.env;
    const localStorage = join(env.XDG_DATA_HOME!, flavour.bundleIdentifier, "localstorage");
    const bytes = Buffer.from(needle, "utf16le");
    await poll(
      () => (readdirSync(localStorage).some((file) => readFileSync(join(localStorage, file)).includes(bytes)) ? true : undefined),
      "the page's local storage in the flavour's data folder",
    );
    expect(existsSync(join(profile.stateDir, "logs", "mirtolex-console.log"))).toBe(true);
    expect(existsSync(join(profile.configDir, "defaults.json"))).toBe(true);
    for (const home of [env.XDG_CONFIG_HOME!, env.XDG_STATE_HOME!, env.XDG_DATA_HOME!, env.XDG_CACHE_HOME!])
      expect(consoleFolders(home), home).toEqual([flavour.bundleIdentifier]);
  });
});
