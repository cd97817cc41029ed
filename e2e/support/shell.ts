// Launches the real shell under WebKitWebDriver, each launch with its own home and XDG
// folders so no state leaks between tests. Needs a desktop session (scripts/with-desktop-session).

import { type ChildProcess, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { type Flavour, flavours, productFlavour } from "./flavours.ts";
import { poll } from "./poll.ts";
import { endProcesses, processTree } from "./processes.ts";
import { WebDriverSession } from "./webdriver.ts";

export const shellBinary = resolve(
  process.env.MZX_SHELL_BINARY ?? "build/dev/shell/mirtolex-console",
);

/** The flavour the product binary was built as; the test shells are production. */
export const shellFlavour = productFlavour(shellBinary);

export interface ShellProfile {
  root: string;
  env: NodeJS.ProcessEnv;
  configDir: string;
  stateDir: string;
  remove(): void;
}

/**
 * Fresh HOME and XDG folders for one launch (the D-Bus session and display stay shared), with the
 * per-user folders of `flavour` named.
 */
export function makeProfile(flavour: Flavour = flavours.production): ShellProfile {
  const root = mkdtempSync(join(tmpdir(), "mzx-shell-"));
  const env = {
    ...process.env,
    HOME: join(root, "home"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_STATE_HOME: join(root, "state"),
  };
  // Mesa's shader cache complains on every start when its folder cannot be made.
  for (const folder of [env.HOME, env.XDG_CACHE_HOME]) mkdirSync(folder, { recursive: true });
  return {
    root,
    env,
    configDir: join(root, "config", flavour.bundleIdentifier),
    stateDir: join(root, "state", flavour.bundleIdentifier),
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

/**
 * Waits until WebKit has written `needle` into the profile's local-storage files. It writes them
 * on a timer after the change, so a shell closed right after a change can lose it. Keep the
 * needle short: a long value can straddle the database's pages.
 */
export async function localStorageOnDisk(profile: ShellProfile, needle: string): Promise<void> {
  const bytes = Buffer.from(needle, "utf16le");
  const data = profile.env.XDG_DATA_HOME!;
  const written = () => {
    for (const app of readdirSync(data)) {
      const folder = join(data, app, "localstorage");
      let files: string[];
      try {
        files = readdirSync(folder);
      } catch {
        continue;
      }
      for (const file of files) {
        if (/\.localstorage(-wal)?$/.test(file) && readFileSync(join(folder, file)).includes(bytes)) return true;
      }
    }
    return undefined;
  };
  await poll(written, `WebKit to write ${JSON.stringify(needle)} to the profile's local storage`);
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
  /** The driver's address, "http://127.0.0.1:<port>". */
  driverUrl: string;
  /** When the driver was asked to start the browser (epoch milliseconds). */
  launchedAt: number;
  /** The shell's process and the WebKit processes under it, as they are now. */
  processes(): number[];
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
  /** What "loaded" means: a script expression polled in the page (default the load event). */
  loadedWhen?: string;
  /** How long the page may take to load (default 20 s). */
  loadTimeoutMs?: number;
  /** Further WebDriver capabilities of the session. */
  capabilities?: Record<string, unknown>;
  /** Told the driver's process id as soon as it is spawned. */
  onDriverSpawned?: (pid: number) => void;
}

export async function launchShell(options: LaunchOptions = {}): Promise<RunningShell> {
  const binary = options.binary ?? shellBinary;
  const profile = options.profile ?? makeProfile(binary === shellBinary ? shellFlavour : flavours.production);
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=local"], {
    env: profile.env,
    stdio: ["ignore", "inherit", "inherit"],
  });
  if (driver.pid !== undefined) options.onDriverSpawned?.(driver.pid);
  const driverEnded = new Promise<void>((done) => {
    driver.once("exit", () => done());
    driver.once("error", () => done());
  });
  // The browser the driver started, and what that browser started in turn.
  const shellProcesses = () => (driver.pid === undefined ? [] : processTree(driver.pid).slice(1));
  let session: WebDriverSession | undefined;
  let launchedAt = 0;

  const end = async () => {
    const started = shellProcesses();
    await session?.delete().catch(() => null);
    driver.kill("SIGTERM");
    await Promise.race([driverEnded, new Promise((r) => setTimeout(r, 3_000))]);
    if (driver.exitCode === null && driver.signalCode === null) driver.kill("SIGKILL");
    // Processes reparented when the driver ended are found again through the launch's own tree.
    const left = started.flatMap((pid) => processTree(pid));
    await endProcesses([...new Set(left)], 5_000);
    if (!options.profile) profile.remove();
  };

  const driverUrl = `http://127.0.0.1:${port}`;
  try {
    let driverGone = false;
    void driverEnded.then(() => (driverGone = true));
    const answered = await waitFor(
      async () => (driverGone ? "gone" : (await fetch(`${driverUrl}/status`)).ok ? "up" : undefined),
      10_000,
      "WebKitWebDriver",
    );
    if (answered === "gone") throw new Error("WebKitWebDriver ended before it answered");
    launchedAt = Date.now();
    session = await WebDriverSession.create(driverUrl, {
      ...options.capabilities,
      "webkitgtk:browserOptions": { binary, args: ["--automation", ...(options.args ?? [])] },
    });
    if (options.waitForLoad !== false) {
      const ready = session;
      const loaded = `return Boolean(${options.loadedWhen ?? 'document.readyState === "complete"'})`;
      await waitFor(
        async () => ((await ready.execute<boolean>(loaded)) ? true : undefined),
        options.loadTimeoutMs ?? 20_000,
        "the page to load",
      );
    }
  } catch (error) {
    await end();
    throw error;
  }

  const launchAgain = (args: string[] = []) =>
    new Promise<number | null>((done) => {
      const second = spawn(binary, args, { env: profile.env, stdio: "ignore" });
      second.on("exit", (code) => done(code));
    });

  return { session, profile, driver, driverUrl, launchedAt, processes: shellProcesses, launchAgain, close: end };
}
