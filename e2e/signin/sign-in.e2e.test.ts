// The whole sign-in loop in the real shell: the sign-in screen's button opens the system's default
// browser (a test browser), which goes to the identity stand-in and hands the callback link to the
// running instance through the desktop; the session lands in the real keyring and the console
// shows; a restart opens signed in, and signing out removes the keyring item.
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { IdentityService } from "../../web/api/gen/mirtolex/identity/v1/identity_pb.ts";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startIdentityStandIn, type IdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { flavours } from "../support/flavours.ts";
import { startApiTunnel, type ApiTunnel } from "../support/api-tunnel.ts";
import { launchShell, makeProfile, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { registerTestBrowser, type BrowserSetup } from "./desktop-setup.ts";
import { poll } from "../support/poll.ts";

const binary = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/sign_in_shell/mzx-sign-in-shell`);
const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };
const keyringItem = ["service", flavours.production.bundleIdentifier, "account", "console.auth.session.v1"];

function storedSecret(): string | null {
  const lookup = spawnSync("secret-tool", ["lookup", ...keyringItem], { encoding: "utf8" });
  return lookup.status === 0 && lookup.stdout !== "" ? lookup.stdout : null;
}

/** Which of the root's screens the page shows. */
async function screenOf(shell: RunningShell): Promise<string | undefined> {
  const shown = await shell.session.execute<string | null>(`
    if (document.querySelector("[data-slot=projects-shell]")) return "console";
    if (document.querySelector("[data-sign-in-screen]")) return "sign-in";
    return null;`);
  return shown ?? undefined;
}

async function waitForScreen(shell: RunningShell, wanted: string, browser?: BrowserSetup): Promise<void> {
  try {
    await poll(async () => ((await screenOf(shell)) === wanted ? wanted : undefined), `the ${wanted} screen`);
  } catch (failure) {
    // Say what the window showed and what the browser saw instead.
    const text = await shell.session.execute<string>("return document.body.innerText").catch(String);
    const records = browser ? JSON.stringify(browserRecords(browser)) : "";
    throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)} ${records}`);
  }
}

async function clickButton(shell: RunningShell, label: string): Promise<void> {
  await poll(
    () =>
      shell.session.execute<boolean>(
        `const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
         if (!button) return undefined;
         button.click();
         return true;`,
        [label],
      ),
    `the button "${label}"`,
  );
}

/** The web view's helper processes outlive the shell for a moment, still writing their caches. */
async function removeWhenQuiet(folder: string): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      rmSync(folder, { recursive: true, force: true });
      return;
    } catch (failure) {
      if (attempt >= 50) throw failure;
      await new Promise((wait) => setTimeout(wait, 200));
    }
  }
}

function browserRecords(setup: BrowserSetup): Array<Record<string, unknown>> {
  if (!existsSync(setup.recordFile)) return [];
  return readFileSync(setup.recordFile, "utf8")
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line) as Record<string, unknown>);
}

describe("sign-in in the real shell", () => {
  let identity: IdentityStandIn;
  let profile: ShellProfile;
  let browser: BrowserSetup;
  let shell: RunningShell | null = null;
  let plane: ControlPlane;
  let tunnel: ApiTunnel;

  beforeAll(async () => {
    expect(existsSync(binary), `${binary} is missing: build the native half first`).toBe(true);
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    identity = await startIdentityStandIn({
      clients: { [deployment.authClientId]: {} },
      serverNames: ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"],
    });
    // The console lists the project that the launch link of a test opens.
    plane = await startControlPlane();
    plane.handle(IdentityService, {
      listProjects: () => ({ projects: [{ id: "p_cold", name: "Cold", regionCode: "us" }] }),
      resolveSession: () => ({ user: { workosUserId: "user_1", email: "ada@example.com" } }),
    });
    tunnel = await startApiTunnel(Number(new URL(plane.origin).port));
    profile = makeProfile();
    await tunnel.routeShell(profile);
    profile.env.MZX_TEST_IDENTITY_PORT = String(identity.port);
    profile.env.MZX_TEST_IDENTITY_CA = identity.ca.caFile;
    browser = registerTestBrowser(profile, {
      shellBinary: binary,
      identityPort: identity.port,
      identityCaFile: identity.ca.caFile,
    });
  });

  afterAll(async () => {
    await shell?.close();
    spawnSync("secret-tool", ["clear", ...keyringItem]);
    if (profile) await removeWhenQuiet(profile.root);
    await identity?.close();
    tunnel?.close();
    await plane?.close();
  });

  it("signs in through the default browser and the callback link, into the keyring and the console", async () => {
    shell = await launchShell({ binary, profile });
    await waitForScreen(shell, "sign-in");
    expect(storedSecret()).toBeNull();

    await clickButton(shell, "Continue in browser");
    await waitForScreen(shell, "console", browser);

    const records = browserRecords(browser);
    const opened = new URL(String(records[0]?.opened));
    expect(`${opened.origin}${opened.pathname}`).toBe("https://auth.mirtolex.com/user_management/authorize");
    expect(opened.searchParams.get("client_id")).toBe(deployment.authClientId);
    expect(opened.searchParams.get("redirect_uri")).toBe("mirtolex-console://auth/callback");
    const redirect = new URL(String(records[1]?.redirect));
    expect(redirect.searchParams.get("state")).toBe(opened.searchParams.get("state"));
    expect(records[2]).toEqual({ handedOver: 0 });

    const authenticate = identity.requests.filter((request) => request.path === "/user_management/authenticate");
    expect(authenticate.map((request) => (request.body as { grant_type?: string }).grant_type)).toEqual([
      "authorization_code",
    ]);
    const stored = JSON.parse(storedSecret() ?? "null") as { accessToken?: string; refreshToken?: string } | null;
    expect(stored?.accessToken?.split(".")).toHaveLength(3);
    expect(stored?.refreshToken).toMatch(/^refresh_/);
  });

  it("opens signed in after a restart", async () => {
    await shell?.close();
    shell = await launchShell({ binary, profile });
    await waitForScreen(shell, "console");
    expect(storedSecret()).not.toBeNull();
  });

  it("opens the project of a link that launched it", async () => {
    await shell?.close();
    shell = await launchShell({ binary, profile, args: ["mirtolex-console://projects/p_cold/runs/r_cold/terminal"] });
    await waitForScreen(shell, "console");
    const run = await poll(
      () => shell!.session.execute<string | null>(`return document.querySelector("[data-slot=run-detail]")?.dataset.runId ?? null`).then((id) => id ?? undefined),
      "the run of the launch link",
    );
    expect(run).toBe("r_cold");
  });

  it("signs out to the sign-in screen and removes the keyring item", async () => {
    // The account menu shows once the identity has loaded.
    await poll(
      () =>
        shell!.session.execute<boolean>(
          `const item = [...document.querySelectorAll("[role=menuitem]")].find((element) => element.textContent.trim() === "Sign out");
           if (!item) {
             document.querySelector("[data-account-menu]:not([data-popup-open])")?.click();
             return null;
           }
           item.click();
           return true;`,
        ).then((clicked) => clicked ?? undefined),
      "the account menu's Sign out",
    );
    await waitForScreen(shell!, "sign-in");
    await poll(() => (storedSecret() === null ? true : undefined), "the keyring item to go");
  });
});
