// `scripts/run-console --local`: the local cloud, then the console signed in to it; quitting the
// console or a signal stops both. The world folder is build/local-cloud unless MZX_LOCAL_WORLD
// names another; --keep carries on from the world the last run left there.
import { appendFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { startLocalCloud, type LocalCloud } from "./cloud.ts";
import { flavourRunning, launchConsole, LOCAL_FLAVOUR, type RunningConsole } from "./console.ts";

const USAGE = `Usage: scripts/run-console --local [--keep]

Starts a local cloud on 127.0.0.1 with a demo organisation, and the console (${LOCAL_FLAVOUR.name}
build) signed in to it. Quit the console or press Ctrl+C to stop everything.

  --keep   carry on from the sessions, conversations and sign-in the last run left

The world lives in build/local-cloud (MZX_LOCAL_WORLD names another folder).`;

/** What a test needs to drive the running console and check the run ended cleanly. */
export interface ReadyFile {
  readonly driverUrl: string;
  readonly sessionId: string;
  /** The marker every process of the run carries in its environment. */
  readonly marker: string;
  /** The loopback ports the run listened on once signed in. */
  readonly ports: readonly number[];
  readonly consoleFolder: string;
  readonly applicationId: string;
}

export const READY_FILE = "console.json";

const SHUTDOWN_LIMIT_MS = 15_000;

export async function main(argv: readonly string[]): Promise<number> {
  if (argv.includes("--help") || argv.includes("-h")) {
    console.log(USAGE);
    return 0;
  }
  const unknown = argv.filter((argument) => argument !== "--keep");
  if (unknown.length > 0) {
    console.error(`Unknown argument ${unknown[0]}.\n\n${USAGE}`);
    return 2;
  }
  const keep = argv.includes("--keep");
  const folder = resolve(process.env.MZX_LOCAL_WORLD ?? "build/local-cloud");
  const binary = resolve(process.env.MZX_LOCAL_BINARY ?? "build/local/shell/testing/local_shell/mzx-local-console");
  const marker = process.env.MZX_LOCAL_RUN ?? `local-${process.pid}`;
  const wordPauseMs = Number(process.env.MZX_LOCAL_WORD_PAUSE_MS ?? 45);

  let cloud: LocalCloud | undefined;
  let running: RunningConsole | undefined;
  // Lines from before the world folder is made are kept until it is.
  let logFile: string | undefined;
  const early: string[] = [];
  const log = (line: string) => {
    const stamped = `${new Date().toISOString()} ${line}\n`;
    if (logFile) appendFileSync(logFile, stamped);
    else early.push(stamped);
  };
  const say = (line: string) => {
    console.log(`local cloud: ${line}`);
    log(line);
  };

  // The handlers stay while the run stops: a second Ctrl+C does not cut the stopping short.
  let stoppedBy: NodeJS.Signals | undefined;
  const stopping = new Promise<void>((done) => {
    for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"] as const) {
      process.on(signal, () => {
        stoppedBy ??= signal;
        done();
      });
    }
  });

  const shutDown = async () => {
    const limit = setTimeout(() => {
      console.error("local cloud: stopping took too long; ending now");
      process.exit(1);
    }, SHUTDOWN_LIMIT_MS);
    await running?.close().catch((failure: unknown) => log(`closing the console: ${String(failure)}`));
    await cloud?.close().catch((failure: unknown) => log(`closing the cloud: ${String(failure)}`));
    rmSync(join(folder, READY_FILE), { force: true });
    clearTimeout(limit);
  };

  if (!existsSync(binary)) {
    console.error(`local cloud: ${binary} is missing; scripts/run-console --local builds it.`);
    return 1;
  }
  // Checked before the world folder is touched: it may be the running one's.
  if (flavourRunning()) {
    console.error(`local cloud: a ${LOCAL_FLAVOUR.name} console is already running in this desktop session (${LOCAL_FLAVOUR.bundleIdentifier}), another local run's or a development build's; quit it first.`);
    return 1;
  }

  try {
    cloud = await Promise.race([
      startLocalCloud({ folder, keep, wordPauseMs, shellEnv: { MZX_LOCAL_RUN: marker }, log }),
      stopping.then(() => undefined),
    ]);
    if (!cloud) return 130;
    mkdirSync(join(folder, "logs"), { recursive: true });
    logFile = join(folder, "logs", "local-cloud.log");
    appendFileSync(logFile, early.join(""));
    say(`serving the demo organisation from ${folder}`);
    const consoleFolder = join(folder, "console");
    running = await launchConsole({
      binary,
      folder: consoleFolder,
      env: { ...cloud.consoleEnv, MZX_LOCAL_RUN: marker },
      identityPort: cloud.identity.port,
      identityCa: cloud.identity.ca.caFile,
      signedOut: !keep,
    });
    say("the console is up; signing in");
    const signedIn = await Promise.race([running.signIn(), stopping.then(() => undefined)]);
    if (signedIn === undefined) return 130;
    say(signedIn ? "signed in through the browser as Ada Lovelace" : "signed in with the kept session");
    const ready: ReadyFile = {
      driverUrl: running.driverUrl,
      sessionId: running.session.id,
      marker,
      ports: cloud.ports(),
      consoleFolder,
      applicationId: LOCAL_FLAVOUR.bundleIdentifier,
    };
    writeFileSync(join(folder, READY_FILE), JSON.stringify(ready));
    say(`ready. Logs are in ${join(folder, "logs")} and ${consoleFolder}. Quit the console or press Ctrl+C to stop.`);
    await Promise.race([running.ended, stopping]);
    say(stoppedBy ? `${stoppedBy}: stopping` : "the console has quit; stopping");
    return 0;
  } catch (failure) {
    console.error(`local cloud: ${failure instanceof Error ? failure.message : String(failure)}`);
    log(`failed: ${failure instanceof Error ? (failure.stack ?? failure.message) : String(failure)}`);
    return 1;
  } finally {
    await shutDown();
  }
}
