// The real shell on a keyring whose unlock prompt nobody answers: a secret call waits on the
// prompt, and SIGTERM still ends the process (the call is ended and its prompt dismissed).
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startSecretServicePeer, type SecretServicePeer } from "../../testing/secret-service/secret-service-peer.ts";
import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, shellBinary, shellFlavour, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { processesWithHome } from "../support/processes.ts";

const SESSION_KEY = "console.auth.session.v1";

describe("the shell on a keyring prompt nobody answers", () => {
  let peer: SecretServicePeer;
  let profile: ShellProfile;
  let shell: RunningShell | undefined;

  beforeAll(async () => {
    peer = await startSecretServicePeer("hold");
    profile = makeProfile(shellFlavour);
    // The shell's session bus is the peer's: its keyring starts locked and its prompts hang.
    profile.env.DBUS_SESSION_BUS_ADDRESS = peer.busAddress;
    shell = await launchShell({ profile });
  });
  afterAll(async () => {
    await shell?.close();
    await peer?.close();
    profile?.remove();
  });

  it("ends on SIGTERM while a secret call waits on the prompt", async () => {
    const home = profile.env.HOME!;
    const ours = () => processesOf(shellBinary).filter((pid) => processesWithHome(home).includes(pid));
    const [pid] = ours();
    expect(pid).toBeDefined();
    // Storing needs the keyring unlocked: the call waits on the unlock prompt.
    await shell!.session.execute(
      `window.__MZX__.invoke("secret_set", { key: ${JSON.stringify(SESSION_KEY)}, value: "v" }); return true`,
    );
    await poll(() => (peer.calls.some((call) => call.call === "Prompt") ? true : undefined), "the unlock prompt");

    process.kill(pid!, "SIGTERM");
    await poll(() => (ours().includes(pid!) ? undefined : true), "the shell to end", 30_000);
    // Ending the call dismissed its prompt, so none is left on the desktop.
    await poll(() => (peer.calls.some((call) => call.call === "Dismiss") ? true : undefined), "the prompt dismissed");
  });
});
