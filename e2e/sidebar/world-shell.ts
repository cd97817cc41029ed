// A stand-in control plane serving a world, a shell profile whose API hosts tunnel to it, and a
// session of the world's first organisation in the real keyring: what a test shell needs to boot
// signed in against the stand-in.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

import { startControlPlane, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startApiTunnel, type ApiTunnel } from "../support/api-tunnel.ts";
import { makeProfile, type ShellProfile } from "../support/shell.ts";
import { accessTokenFor, newWorld, serveWorld, type SidebarWorld } from "./sidebar-world.ts";

export const testShellBinary = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/console_shell/mzx-console-test-shell`);

const deployment = JSON.parse(readFileSync("config/deployment.json", "utf8")) as { bundleIdentifier: string };
const keyringItem = ["service", deployment.bundleIdentifier, "account", "console.auth.session.v1"];

export interface WorldShell {
  readonly plane: ControlPlane;
  readonly world: SidebarWorld;
  readonly tunnel: ApiTunnel;
  readonly profile: ShellProfile;
  close(): Promise<void>;
}

export async function startWorldShell(
  seed: (world: SidebarWorld) => void,
  organization = "org_a",
  routes: Readonly<Record<string, number>> = {},
): Promise<WorldShell> {
  const plane = await startControlPlane();
  const world = newWorld();
  seed(world);
  serveWorld(plane, world);
  const tunnel = await startApiTunnel(Number(new URL(plane.origin).port), routes);
  const profile = makeProfile();
  await tunnel.routeShell(profile);
  const session = JSON.stringify({
    accessToken: accessTokenFor(organization),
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
