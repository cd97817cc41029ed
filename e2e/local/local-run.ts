// One run of `scripts/run-console --local` after its build (local-cloud/start), in a world folder
// of the test's, with the console it signed in driven through the WebDriver session it left open.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { connect } from "node:net";
import { join, resolve } from "node:path";

import type { ReadyFile } from "../../local-cloud/main.ts";
import { xdotool } from "../sidebar/world-shell.ts";
import { poll } from "../support/poll.ts";
import { processesWithEnvironment } from "../support/processes.ts";
import { processesOf, type ShellProfile } from "../support/shell.ts";
import { WebDriverSession } from "../support/webdriver.ts";
import { shellDriver, type WalkDriver } from "../walk/driver.ts";

export const localConsoleBinary = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/local_shell/mzx-local-console`);

export interface LocalRun {
  readonly ready: ReadyFile;
  readonly user: WalkDriver;
  /** What the run printed. */
  output(): string;
  /** Settles with the run's exit code once it has ended. */
  readonly exited: Promise<number | null>;
  /** Ctrl+C in the run's terminal: SIGINT to its whole process group. */
  interrupt(): void;
  /** Quit from the console's application menu, through its actions on the session bus. */
  quit(): void;
  /** Ends the run however it is, for a test that failed half-way. */
  kill(): Promise<void>;
}

/** Starts the run and waits until it has signed the console in. */
export async function startLocalRun(world: string, args: readonly string[] = []): Promise<LocalRun> {
  const readyFile = join(world, "console.json");
  let printed = "";
  // A process group of its own, as a terminal gives a command it runs.
  const run: ChildProcess = spawn("local-cloud/start", args, {
    env: { ...process.env, MZX_LOCAL_WORLD: world, MZX_LOCAL_BINARY: localConsoleBinary, MZX_LOCAL_WORD_PAUSE_MS: "40" },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  run.stdout?.on("data", (chunk: Buffer) => (printed += chunk.toString()));
  run.stderr?.on("data", (chunk: Buffer) => (printed += chunk.toString()));
  const exited = new Promise<number | null>((done) => run.once("exit", (code) => done(code)));
  let ended = false;
  void exited.then(() => (ended = true));
  const signalGroup = (signal: NodeJS.Signals) => {
    try {
      if (run.pid !== undefined) process.kill(-run.pid, signal);
    } catch {
      // Already gone.
    }
  };

  const ready = await poll(() => {
    if (ended) throw new Error(`the run ended before the console was signed in: ${printed}`);
    return existsSync(readyFile) ? (JSON.parse(readFileSync(readyFile, "utf8")) as ReadyFile) : undefined;
  }, "the run to sign the console in", 120_000).catch((failure: unknown) => {
    signalGroup("SIGKILL");
    throw new Error(`${String(failure)}; the run printed ${JSON.stringify(printed)}`);
  });

  const session = WebDriverSession.attach(ready.driverUrl, ready.sessionId);
  const profile: ShellProfile = {
    root: ready.consoleFolder,
    env: { XDG_DATA_HOME: join(ready.consoleFolder, "data") },
    configDir: join(ready.consoleFolder, "config", ready.applicationId),
    stateDir: join(ready.consoleFolder, "state", ready.applicationId),
    remove: () => undefined,
  };
  const window = () => {
    const pid = processesOf(localConsoleBinary)[0];
    const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
    if (!main) throw new Error("the console's window is not showing");
    return main;
  };
  const user = await shellDriver(async () => ({ session, profile, driverUrl: ready.driverUrl, close: async () => undefined }), window);
  return {
    ready,
    user,
    output: () => printed,
    exited,
    interrupt: () => signalGroup("SIGINT"),
    quit: () => {
      execFileSync("/usr/bin/python3", [resolve("e2e/shell/menu_bus.py"), "activate", "shell-quit"], { env: { ...process.env, MZX_APPLICATION_ID: ready.applicationId } });
    },
    async kill() {
      if (ended) return;
      signalGroup("SIGTERM");
      await Promise.race([exited, new Promise((wait) => setTimeout(wait, 20_000))]);
      if (!ended) signalGroup("SIGKILL");
    },
  };
}

/** Processes still alive that carry the run's marker. */
export function processesOfRun(ready: ReadyFile): number[] {
  return processesWithEnvironment(`MZX_LOCAL_RUN=${ready.marker}`);
}

/** Whether something still accepts connections on the loopback port. */
export function listening(port: number): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });
}
