// The update loop in the real shell: a test shell with the production identifier, installed into
// a temporary prefix, checks the update host stand-in at launch, stages the new package (its own
// executable, signed at test time) and restarts into it.
import { existsSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startUpdateHost, type UpdateHost } from "../../testing/update-host/update-host.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { installTestShell, nameOwner, testShell } from "./installed-shell.ts";

describe("updating the real shell", () => {
  let host: UpdateHost;
  let prefix: string;
  let shell: RunningShell;
  let packageUrl: string;

  beforeAll(async () => {
    host = await startUpdateHost();
    const installed = installTestShell(host);
    prefix = installed.prefix;
    const published = host.publish({ version: "0.14.0", bytes: readFileSync(testShell) });
    packageUrl = new URL(published.url).pathname;
    host.serveManifest(published.manifest);
    shell = await launchShell({ binary: installed.executable, profile: installed.profile });
  });

  afterAll(async () => {
    await shell?.close();
    await host?.close();
    rmSync(prefix, { recursive: true, force: true });
  });

  it("stages the update found at launch and answers its version", async () => {
    const staged = await poll(async () => {
      const answer = await shell.session.evaluate<string | null>(`window.__MZX__.invoke("update_staged")`);
      return answer.ok === "0.14.0" ? answer.ok : undefined;
    }, "the staged version", 60_000);
    expect(staged).toBe("0.14.0");
    expect(readlinkSync(join(prefix, "current"))).toBe("versions/0.14.0");
    expect(host.log.map((entry) => entry.path)).toEqual(["/desktop/latest.json", packageUrl]);
  });

  it("restarts into the new executable, which owns the single-instance name", async () => {
    const pid = nameOwner();
    expect(pid).toBeGreaterThan(0);
    expect(readlinkSync(`/proc/${pid}/exe`)).toBe(join(prefix, "versions", "0.13.0", "mirtolex-console"));
    // The new version finds nothing newer.
    host.serveManifest(host.publish({ version: "0.13.0" }).manifest);
    // The call never answers, and the automation link may break with the process it served.
    await shell.session.execute(`window.__MZX__.invoke("restart_to_update"); return null;`).catch(() => null);
    const newExecutable = join(prefix, "versions", "0.14.0", "mirtolex-console");
    await poll(() => (readlinkSync(`/proc/${pid}/exe`) === newExecutable ? true : undefined), "the new executable");
    await poll(() => (nameOwner() === pid ? true : undefined), "the new process to own the name");
    // A further launch hands over to the running instance and ends.
    expect(await shell.launchAgain()).toBe(0);
    expect(nameOwner()).toBe(pid);
    expect(existsSync(`/proc/${pid}`)).toBe(true);
  });
});
