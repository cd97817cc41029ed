// Launches the real shell under WebKitWebDriver, each launch with its own home and XDG
// folders so no state leaks between tests. Needs a desktop session (scripts/with-desktop-session).

import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { WebDriverSession } from "./webdriver.ts";

export const shellBinary = resolve(
  process.env.MZX_SHELL_BINARY ?? "build/dev/shell/mirtolex-console",
);

export interface ShellProfile {
  root: string;
  env: NodeJS.ProcessEnv;
  configDir: string;
  stateDir: string;
  remove(): void;
}

/** Fresh HOME and XDG folders for one launch (the D-Bus session and display stay shared). */
export function makeProfile(): ShellProfile {
  const root = mkdtempSync(join(tmpdir(), "mzx-shell-"));
  const env = {
    ...process.env,
    HOME: join(root, "home"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_STATE_HOME: join(root, "state"),
  };
  return {
    root,
    env,
    configDir: join(root, "config", "io.mirtolex.console"),
    stateDir: join(root, "state", "io.mirtolex.console"),
    // Best effort: WebKit's helper processes may still be writing their caches as they exit.
    remove: () => {
      try {
        rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch {
        // a temporary folder left behind is harmless
      }
    },
  };
}

export async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

async function waitFor<T>(probe: () => Promise<T | undefined>, timeoutMs: number, what: string) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Process ids whose executable is `binary`, read from /proc. */
export function processesOf(binary: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0")[0] ?? "";
      const state = readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1]?.[0];
      if (resolve(argv0) === binary && state !== "Z") found.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  return found;
}

export interface RunningShell {
  session: WebDriverSession;
  profile: ShellProfile;
  driver: ChildProcess;
  /** Runs the shell binary once more in the same profile, as a user's second launch would. */
  launchAgain(args?: string[]): Promise<number | null>;
  /** Ends the session, the shell and the driver, and removes the profile. */
  close(): Promise<void>;
}

export interface LaunchOptions {
  binary?: string;
  args?: string[];
  profile?: ShellProfile;
  /** Waits for the page's load event before returning (default true). */
  waitForLoad?: boolean;
}

export async function launchShell(options: LaunchOptions = {}): Promise<RunningShell> {
  const binary = options.binary ?? shellBinary;
  const profile = options.profile ?? makeProfile();
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=local"], {
    env: profile.env,
    stdio: ["ignore", "inherit", "inherit"],
  });
  const driverUrl = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => ((await fetch(`${driverUrl}/status`)).ok ? true : undefined),
    10_000,
    "WebKitWebDriver",
  );
  const session = await WebDriverSession.create(driverUrl, {
    "webkitgtk:browserOptions": { binary, args: ["--automation", ...(options.args ?? [])] },
  });
  if (options.waitForLoad !== false) {
    await waitFor(
      async () =>
        (await session.execute<string>("return document.readyState")) === "complete"
          ? true
          : undefined,
      20_000,
      "the page to load",
    );
  }

  const launchAgain = (args: string[] = []) =>
    new Promise<number | null>((done) => {
      const second = spawn(binary, args, { env: profile.env, stdio: "ignore" });
      second.on("exit", (code) => done(code));
    });

  const close = async () => {
    await session.delete().catch(() => null);
    const exited = new Promise((r) => driver.once("exit", r));
    driver.kill("SIGTERM");
    await Promise.race([exited, new Promise((r) => setTimeout(r, 3_000))]);
    for (const pid of processesOf(binary)) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    }
    await waitFor(
      async () => (processesOf(binary).length === 0 ? true : undefined),
      5_000,
      "the shell to end",
    ).catch(() => processesOf(binary).forEach((pid) => process.kill(pid, "SIGKILL")));
    if (!options.profile) profile.remove();
  };

  return { session, profile, driver, launchAgain, close };
}
