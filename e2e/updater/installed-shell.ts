// The update loop's test shell installed into a temporary prefix as version 0.13.0, the way the
// updater expects to find it, and the process that owns the single-instance name.
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import type { UpdateHost } from "../../testing/update-host/update-host.ts";
import { makeProfile, type ShellProfile } from "../support/shell.ts";

export const testShell = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/testing/update_shell/mzx-update-shell`);

export interface InstalledShell {
  readonly prefix: string;
  /** What `<prefix>/current` starts. */
  readonly executable: string;
  readonly profile: ShellProfile;
}

/** Installs the test shell and a profile whose updater checks `host`. */
export function installTestShell(host: UpdateHost): InstalledShell {
  const prefix = mkdtempSync(join(tmpdir(), "mzx-install-"));
  mkdirSync(join(prefix, "versions", "0.13.0"), { recursive: true });
  copyFileSync(testShell, join(prefix, "versions", "0.13.0", "mirtolex-console"));
  symlinkSync("versions/0.13.0", join(prefix, "current"));
  const profile = makeProfile();
  Object.assign(profile.env, {
    MZX_TEST_UPDATE_PORT: String(host.port),
    MZX_TEST_UPDATE_CA: host.ca.caFile,
    MZX_TEST_UPDATE_KEY: host.configuredKey,
  });
  return { prefix, executable: join(prefix, "current", "mirtolex-console"), profile };
}

/** The process id that owns the single-instance name on the session bus. */
export function nameOwner(): number | null {
  try {
    const reply = execFileSync("gdbus", ["call", "--session", "--dest", "org.freedesktop.DBus",
      "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
      "io.mirtolex.console"], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    return Number(/uint32 (\d+)/.exec(reply)?.[1] ?? NaN);
  } catch {
    return null;
  }
}
