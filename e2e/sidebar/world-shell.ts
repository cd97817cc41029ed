// A stand-in control plane serving a world, a shell profile whose API hosts tunnel to it, and a
// session of the world's first organisation in the real keyring: what a test shell needs to boot
// signed in against the stand-in.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

import { startControlPlane, type ControlPlane, type ControlPlaneOptions } from "../../testing/control-plane/index.ts";
import type { IdentityStandIn } from "../../testing/identity/identity-stand-in.ts";
import { flavours } from "../support/flavours.ts";
import { startApiTunnel, type ApiTunnel } from "../support/api-tunnel.ts";
import { poll } from "../support/poll.ts";
import { clickUntilReached } from "../support/reached-click.ts";
import { makeProfile, processesOf, type ShellProfile } from "../support/shell.ts";
import { accessTokenFor, newWorld, serveWorld, USER_ID, type SidebarWorld } from "./sidebar-world.ts";

export const testShellBinary = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/console_shell/mzx-console-test-shell`);

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { authClientId: string };
const keyringItem = ["service", flavours.production.bundleIdentifier, "account", "console.auth.session.v1"];

export interface WorldShell {
  readonly plane: ControlPlane;
  readonly world: SidebarWorld;
  readonly tunnel: ApiTunnel;
  readonly profile: ShellProfile;
  close(): Promise<void>;
}

/**
 * `routes` tunnels the hosts it names to other loopback ports than the stand-in's; `planeOptions` are for
 * a page served from another origin than the shell's. With `identity` the session holds a refresh
 * token of that identity stand-in, which the shell's sign-in commands reach (an organisation switch
 * refreshes the session there).
 */
export async function startWorldShell(
  seed: (world: SidebarWorld) => void,
  organization = "org_a",
  routes?: (host: string) => number | undefined,
  planeOptions: ControlPlaneOptions = {},
  identity?: IdentityStandIn,
): Promise<WorldShell> {
  const plane = await startControlPlane(planeOptions);
  const world = newWorld();
  seed(world);
  serveWorld(plane, world);
  const tunnel = await startApiTunnel(Number(new URL(plane.origin).port), routes);
  const profile = makeProfile();
  await tunnel.routeShell(profile);
  if (identity) {
    profile.env.MZX_TEST_IDENTITY_PORT = String(identity.port);
    profile.env.MZX_TEST_IDENTITY_CA = identity.ca.caFile;
  }
  const session = JSON.stringify({
    accessToken: accessTokenFor(organization),
    ...(identity ? { refreshToken: identity.issueRefreshToken(deployment.authClientId, USER_ID) } : {}),
    issuedAt: Math.floor(Date.now() / 1000),
    expiresAt: Math.floor(Date.now() / 1000) + 86_400,
  });
  spawnSync("secret-tool", ["clear", ...keyringItem]);
  const stored = spawnSync("secret-tool", ["store", "--label=Mirtolex Console test", ...keyringItem], { input: session });
  if (stored.status !== 0) throw new Error(`secret-tool store failed: ${String(stored.stderr)}`);
  return {
    plane,
    world,
    tunnel,
    profile,
    async close() {
      spawnSync("secret-tool", ["clear", ...keyringItem]);
      profile.remove();
      tunnel.close();
      await plane.close();
    },
  };
}

export function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

export function shellWindow(): string {
  const pid = processesOf(testShellBinary)[0];
  const [main] = pid === undefined ? [] : xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  if (!main) throw new Error("the shell's window is not showing");
  return main;
}

/** Real key presses into the shell's window, past its accelerators. */
export function realKeys(...keys: string[]): void {
  const main = shellWindow();
  xdotool("windowfocus", "--sync", main);
  for (const key of keys) xdotool("key", "--clearmodifiers", key);
}

type PageScript = <T>(script: string, args?: unknown[]) => Promise<T>;

/**
 * The element's centre in window coordinates once the page has stopped moving it. `scroll: false`
 * leaves the page where it is, for an element in a card that closes when what it hangs from moves.
 */
export async function settledCentre(run: PageScript, selector: string, { scroll = true } = {}): Promise<[number, number]> {
  const centre = () =>
    run<string>(
      "const e = document.querySelector(arguments[0]); if (!e) return ''; if (arguments[1]) e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return e.checkVisibility({ visibilityProperty: true }) ? [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)].join(' ') : ''",
      [selector, scroll],
    );
  let last = "";
  const still = await poll(async () => {
    const now = await centre();
    const settled = now !== "" && now === last ? now : undefined;
    last = now;
    if (!settled) await new Promise((wait) => setTimeout(wait, 300));
    return settled;
  }, `${selector} in place`, 30_000);
  const [x, y] = still.split(" ").map(Number);
  return [x!, y!];
}

/** A real X click at the centre of the element. */
export async function realClick(run: PageScript, selector: string, options?: { scroll?: boolean }): Promise<void> {
  const [x, y] = await settledCentre(run, selector, options);
  xdotool("mousemove", "--window", shellWindow(), "--sync", String(x), String(y));
  xdotool("click", "1");
}

/** A real X click, repeated (at most three times) only while none has reached the element. */
export async function realClickUntilReached(run: PageScript, selector: string, options?: { scroll?: boolean }): Promise<void> {
  const target = { find: "const element = document.querySelector(arguments[0]);", args: [selector], what: selector };
  const reached = await clickUntilReached(run, target, {
    locate: () => settledCentre(run, selector, options),
    press: async (x, y) => {
      xdotool("mousemove", "--window", shellWindow(), "--sync", String(x), String(y));
      xdotool("click", "1");
    },
  });
  if (!reached) throw new Error(`three clicks on ${selector} never reached it`);
}

/** The desktop's clipboard, read by another X client. */
export function systemClipboard(): string {
  const script = "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk, Gdk\nprint(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')";
  return execFileSync("/usr/bin/python3", ["-c", script], { encoding: "utf8", timeout: 5_000 });
}
