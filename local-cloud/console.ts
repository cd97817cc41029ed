// The console against the local cloud: the local build in a profile of its own in the world
// folder, whose desktop settings make the local sign-in browser the default browser and the
// console the handler of its own links, started under WebKitWebDriver so the run can sign in
// through the real sign-in loop and tests can drive it; the session is left open for them.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdirSync, openSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { flavours, type Flavour } from "../e2e/support/flavours.ts";
import { poll } from "../e2e/support/poll.ts";
import { endProcesses, processTree } from "../e2e/support/processes.ts";
import { freePort } from "../e2e/support/shell.ts";
import { WebDriverSession } from "../e2e/support/webdriver.ts";

export const LOCAL_FLAVOUR: Flavour = flavours.development;
const SESSION_ITEM = ["service", LOCAL_FLAVOUR.bundleIdentifier, "account", "console.auth.session.v1"];
const IDENTITY_HOSTS = ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com", "auth-dev.mirtolex.com"];
const USER_DESKTOP = ["XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"] as const;

export interface ConsoleOptions {
  readonly binary: string;
  /** The profile's folder: the console's XDG folders, desktop settings and logs. */
  readonly folder: string;
  /** The local cloud's variables, on top of this process's environment. */
  readonly env: Readonly<Record<string, string>>;
  readonly identityPort: number;
  readonly identityCa: string;
  /** Starts signed out: the session a previous run kept in the keyring goes. */
  readonly signedOut: boolean;
}

export interface RunningConsole {
  readonly driverUrl: string;
  readonly session: WebDriverSession;
  /** Settles when the console's program has ended, by a quit or otherwise. */
  readonly ended: Promise<void>;
  /** The console's process and the WebKit processes under it. */
  processes(): number[];
  /** Signs in through the default browser unless already signed in; answers whether it had to. */
  signIn(): Promise<boolean>;
  close(): Promise<void>;
}

const desktopEntry = (name: string, exec: string[], mimeTypes: string[]) =>
  ["[Desktop Entry]", "Type=Application", `Name=${name}`, "NoDisplay=true", `Exec=${exec.map((part) => (part === "%u" ? part : `"${part}"`)).join(" ")}`, `MimeType=${mimeTypes.join(";")};`, ""].join("\n");

/** The profile's XDG folders, with the local sign-in browser and the console as its handlers. */
function prepareProfile(options: ConsoleOptions): NodeJS.ProcessEnv {
  const folder = (name: string) => {
    const path = join(options.folder, name);
    mkdirSync(path, { recursive: true });
    return path;
  };
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    ...options.env,
    XDG_CONFIG_HOME: folder("config"),
    XDG_DATA_HOME: folder("data"),
    XDG_CACHE_HOME: folder("cache"),
    XDG_STATE_HOME: folder("state"),
  };
  const applications = folder("data/applications");
  const settings = join(options.folder, "sign-in-browser.json");
  writeFileSync(
    settings,
    JSON.stringify({
      identityPort: options.identityPort,
      identityCa: options.identityCa,
      identityHosts: IDENTITY_HOSTS,
      log: join(options.folder, "sign-in-browser.log"),
      userDesktop: Object.fromEntries(USER_DESKTOP.map((name) => [name, process.env[name] ?? null])),
    }),
  );
  writeFileSync(
    join(applications, "mzx-local-sign-in.desktop"),
    desktopEntry("Local sign-in browser", [process.execPath, resolve("local-cloud/sign-in-browser.mjs"), settings, "%u"], ["x-scheme-handler/http", "x-scheme-handler/https"]),
  );
  const consoleEntry = `${LOCAL_FLAVOUR.bundleIdentifier}.desktop`;
  writeFileSync(join(applications, consoleEntry), desktopEntry(LOCAL_FLAVOUR.desktopName, [options.binary, "%u"], [`x-scheme-handler/${LOCAL_FLAVOUR.deepLinkScheme}`]));
  writeFileSync(
    join(env.XDG_CONFIG_HOME!, "mimeapps.list"),
    [
      "[Default Applications]",
      "x-scheme-handler/http=mzx-local-sign-in.desktop",
      "x-scheme-handler/https=mzx-local-sign-in.desktop",
      `x-scheme-handler/${LOCAL_FLAVOUR.deepLinkScheme}=${consoleEntry}`,
      "",
    ].join("\n"),
  );
  return env;
}

const SIGN_IN_STATE = `return document.querySelector("[data-slot=projects-shell]") ? "in" : document.querySelector("[data-sign-in-screen]") ? "out" : ""`;
const CONTINUE_BUTTON = `
  const button = [...document.querySelectorAll("[data-sign-in-screen] button")].find((candidate) => candidate.textContent.includes("Continue in browser") && !candidate.disabled);
  if (!button) return null;
  const box = button.getBoundingClientRect();
  return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`;

/**
 * Whether a program of the flavour already runs in this desktop session (another local run's, or
 * a development build's): a second launch would only hand over to it.
 */
export function flavourRunning(): boolean {
  const answer = spawnSync(
    "gdbus",
    ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", LOCAL_FLAVOUR.bundleIdentifier],
    { encoding: "utf8" },
  );
  return answer.status === 0 && answer.stdout.includes("true");
}

export async function launchConsole(options: ConsoleOptions): Promise<RunningConsole> {
  if (options.signedOut) spawnSync("secret-tool", ["clear", ...SESSION_ITEM], { stdio: "ignore" });
  const env = prepareProfile(options);
  const port = await freePort();
  const output = openSync(join(options.folder, "console.log"), "a");
  // A process group of its own: Ctrl+C reaches the run, which quits the console in order.
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=local"], { env, stdio: ["ignore", output, output], detached: true });
  const driverEnded = new Promise<void>((done) => {
    driver.once("exit", () => done());
    driver.once("error", () => done());
  });
  const processes = () => (driver.pid === undefined ? [] : processTree(driver.pid).slice(1));
  let session: WebDriverSession | undefined;
  let launched: number[] = [];

  const close = async () => {
    launched = [...new Set([...launched, ...processes()])];
    await session?.delete().catch(() => null);
    driver.kill("SIGTERM");
    await Promise.race([driverEnded, new Promise((wait) => setTimeout(wait, 3_000))]);
    if (driver.exitCode === null && driver.signalCode === null) driver.kill("SIGKILL");
    // What the console started, found again though its parent is gone.
    await endProcesses([...new Set(launched.flatMap((pid) => processTree(pid)))], 5_000);
  };

  try {
    const driverUrl = `http://127.0.0.1:${port}`;
    await poll(async () => {
      if (driver.exitCode !== null || driver.signalCode !== null) throw new Error("WebKitWebDriver ended before it answered");
      return (await fetch(`${driverUrl}/status`)).ok ? true : undefined;
    }, "WebKitWebDriver", 15_000);
    const started = await WebDriverSession.create(driverUrl, { "webkitgtk:browserOptions": { binary: options.binary, args: ["--automation"] } });
    session = started;
    launched = processes();
    await poll(async () => ((await started.execute<boolean>('return document.readyState === "complete"')) ? true : undefined), "the console's page to load", 60_000);

    // Ended once the console's processes are gone (the driver stays behind them).
    const ended = new Promise<void>((done) => {
      const watch = setInterval(() => {
        if (processes().length > 0 && driver.exitCode === null) return;
        clearInterval(watch);
        done();
      }, 500);
    });

    return {
      driverUrl,
      session: started,
      ended,
      processes,
      async signIn() {
        const state = await poll(async () => (await started.execute<string>(SIGN_IN_STATE)) || undefined, "the console's first screen", 60_000);
        if (state === "in") return false;
        const [x, y] = await poll(async () => (await started.execute<[number, number] | null>(CONTINUE_BUTTON)) ?? undefined, "the Continue in browser button", 30_000);
        await started.clickAt(x, y);
        await poll(async () => ((await started.execute<string>(SIGN_IN_STATE)) === "in" ? true : undefined), "the sign-in to come back from the browser", 60_000);
        return true;
      },
      close,
    };
  } catch (failure) {
    await close();
    throw failure;
  }
}
