// The update toasts in the real shell, from the real updater's events: the launch check finds
// nothing newer; then "Check for Updates…" finds a new package, whose toasts go checking →
// downloading → ready, and the ready toast's "Restart" runs the staged executable.
import { execFileSync } from "node:child_process";
import { readFileSync, readlinkSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startUpdateHost, type UpdateHost } from "../../testing/update-host/update-host.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { installTestShell, nameOwner, testShell } from "./installed-shell.ts";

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
    const installed = installTestShell(host);
    prefix = installed.prefix;
    // Nothing newer at launch, so the check asked for from the menu is the one that stages.
    host.serveManifest(host.publish({ version: "0.13.0" }).manifest);
    shell = await launchShell({ binary: installed.executable, profile: installed.profile });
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
    await expect.poll(() => shell.session.execute<string[]>("return window.__toasts")).toEqual([
      "Checking for updates…",
      "Downloading Mirtolex Console 0.14.0…",
      ready,
    ]);
    // The status toast leaves once the ready toast takes its place.
    const titles = "return [...document.querySelectorAll('[data-slot=toast-title]')].map((t) => t.textContent)";
    await poll(async () => ((await shell.session.execute<string[]>(titles)).join() === ready ? true : undefined), "only the ready toast");

    // Restart ends this process and starts the staged executable in its place.
    const pid = nameOwner();
    expect(pid).toBeGreaterThan(0);
    await shell.session
      .execute("[...document.querySelectorAll('[data-slot=toast-action]')].find((b) => b.textContent === 'Restart').click(); return null;")
      .catch(() => null);
    const newExecutable = join(prefix, "versions", "0.14.0", "mirtolex-console");
    await poll(() => (readlinkSync(`/proc/${pid}/exe`) === newExecutable ? true : undefined), "the new executable");
  });
});
