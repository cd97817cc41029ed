// The picture docs/take-local-console-screenshot takes: a fresh local run in a world folder of its
// own, the live session "Tidy the release notes" after "/demo help" (the list of what its agent shows), then Ctrl+C.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { runnerImport } from "vite";

const root = resolve(import.meta.dirname, "..");
const load = async (path) => (await runnerImport(join(root, path), { root, configFile: false, logLevel: "error" })).module;
const { WebDriverSession } = await load("e2e/support/webdriver.ts");
const { poll } = await load("e2e/support/poll.ts");
const { press } = await load("e2e/ui/webdriver-keys.ts");

const world = mkdtempSync(join(tmpdir(), "mzx-local-screenshot-"));
const run = spawn("local-cloud/start", [], { cwd: root, env: { ...process.env, MZX_LOCAL_WORLD: world }, stdio: "inherit", detached: true });
const exited = new Promise((done) => run.once("exit", done));
try {
  const ready = await poll(() => (existsSync(join(world, "console.json")) ? JSON.parse(readFileSync(join(world, "console.json"), "utf8")) : undefined), "the console to sign in", 120_000);
  const session = WebDriverSession.attach(ready.driverUrl, ready.sessionId);
  const shows = (selector, text) => poll(async () => ((await session.execute("const e = document.querySelector(arguments[0]); return e ? e.innerText : ''", [selector])).includes(text) ? true : undefined), `${selector} to show ${text}`, 60_000);
  await session.setWindowRect({ width: 1280, height: 800 });
  await shows('[data-session-row="r-notes"]', "Tidy the release notes");
  await session.click('[data-session-row="r-notes"] a');
  await shows("[data-status-text]", "Ready");
  await session.execute("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
  await press(ready.driverUrl, ready.sessionId, "/demo help");
  await press(ready.driverUrl, ready.sessionId, "Enter");
  await shows('[data-slot="session-view"]', "Anything else I only echo back.");
  await shows("[data-status-text]", "Ready");
  // The reply's last words and the row's "now" settle.
  await new Promise((wait) => setTimeout(wait, 1_500));
  await session.execute("document.activeElement?.blur()");
  writeFileSync(join(root, "docs/local-console.png"), await session.screenshot());
  console.log("wrote docs/local-console.png");
} finally {
  process.kill(-run.pid, "SIGINT");
  await exited;
  rmSync(world, { recursive: true, force: true });
}
