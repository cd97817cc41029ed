// The update toasts in the real shell, from the real updater's events: the launch check finds
// nothing newer; then "Check for Updates…" finds a new package, whose toasts go checking →
// downloading → ready, and the ready toast's "Restart" runs the staged executable.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startUpdateHost, type UpdateHost } from "../../testing/update-host/update-host.ts";
import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, type RunningShell } from "../support/shell.ts";

const testShell = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/update_shell/mzx-update-shell`);
const busHelper = resolve("e2e/shell/menu_bus.py");

/** Records each toast title the first time it shows, in order. */
const RECORD_TOASTS = `
  window.__toasts = [];
  const seen = () => {
    for (const title of document.querySelectorAll("[data-slot=toast-title]")) {
      const text = title.textContent;
      if (text && !window.__toasts.includes(text)) window.__toasts.push(text);
    }
  };
  new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  return null;`;

describe("update notices in the real shell", () => {
  let host: UpdateHost;
  let prefix: string;
  let shell: RunningShell;

  beforeAll(async () => {
    host = await startUpdateHost();
    prefix = mkdtempSync(join(tmpdir(), "mzx-install-"));
    mkdirSync(join(prefix, "versions", "0.13.0"), { recursive: true });
    copyFileSync(testShell, join(prefix, "versions", "0.13.0", "mirtolex-console"));
    symlinkSync("versions/0.13.0", join(prefix, "current"));
    // Nothing newer at launch, so the check asked for from the menu is the one that stages.
    host.serveManifest(host.publish({ version: "0.13.0" }).manifest);
    const profile = makeProfile();
    Object.assign(profile.env, {
      MZX_TEST_UPDATE_PORT: String(host.port),
      MZX_TEST_UPDATE_CA: host.ca.caFile,
      MZX_TEST_UPDATE_KEY: host.configuredKey,
    });
    shell = await launchShell({ binary: join(prefix, "current", "mirtolex-console"), profile });
  });

  afterAll(async () => {
    await shell?.close();
    await host?.close();
    rmSync(prefix, { recursive: true, force: true });
  });

  it("shows checking, downloading and ready, and Restart runs the new version", async () => {
    await poll(async () => ((await shell.session.execute<string>("return document.documentElement.dataset.boot")) === "ready" ? true : undefined), "the page ready");
    await poll(() => (host.log.some((entry) => entry.path === "/desktop/latest.json") ? true : undefined), "the launch check");
    await shell.session.execute(RECORD_TOASTS);
    host.serveManifest(host.publish({ version: "0.14.0", bytes: readFileSync(testShell) }).manifest);
    execFileSync("/usr/bin/python3", [busHelper, "activate", "check-updates"], { encoding: "utf8" });

    const ready = "Mirtolex Console 0.14.0 is ready";
    await poll(async () => ((await shell.session.execute<string[]>("return window.__toasts")).includes(ready) ? true : undefined), "the ready toast", 60_000);
    expect(await shell.session.execute<string[]>("return window.__toasts")).toEqual([
      "Checking for updates…",
      "Downloading Mirtolex Console 0.14.0…",
      ready,
    ]);
    // The status toast leaves once the ready toast takes its place.
    const titles = "return [...document.querySelectorAll('[data-slot=toast-title]')].map((t) => t.textContent)";
    await poll(async () => ((await shell.session.execute<string[]>(titles)).join() === ready ? true : undefined), "only the ready toast");

    // Restart ends this process and starts the staged executable in its place.
    const pid = Number(/uint32 (\d+)/.exec(execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus",
      "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", "io.mirtolex.console"], { encoding: "utf8" }))?.[1]);
    await shell.session
      .execute("[...document.querySelectorAll('[data-slot=toast-action]')].find((b) => b.textContent === 'Restart').click(); return null;")
      .catch(() => null);
    const newExecutable = join(prefix, "versions", "0.14.0", "mirtolex-console");
    await poll(() => (readlinkSync(`/proc/${pid}/exe`) === newExecutable ? true : undefined), "the new executable");
  });
});
