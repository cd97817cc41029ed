// A Secret Service for a test: secret_service_peer.py on a session bus of its own (a private
// dbus-daemon), so a shell started with `busAddress` meets a keyring whose unlock prompts do
// what the mode says ("hold": nobody answers, "dismiss", "accept").
import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export type PromptMode = "hold" | "dismiss" | "accept";

export interface SecretServiceCall {
  readonly call: string;
  readonly path: string;
}

export interface SecretServicePeer {
  /** DBUS_SESSION_BUS_ADDRESS of the private bus the peer serves on. */
  readonly busAddress: string;
  /** Every call so far, in order. */
  readonly calls: readonly SecretServiceCall[];
  close(): Promise<void>;
}

const peerScript = fileURLToPath(new URL("./secret_service_peer.py", import.meta.url));

// Nothing is started on demand on this bus: only the peer answers for the keyring.
const busConfig = (folder: string) => `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${folder}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

function lines(child: ChildProcess, onLine: (line: string) => void) {
  createInterface({ input: child.stdout! }).on("line", onLine);
}

function ended(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) done();
    else child.once("exit", () => done());
  });
}

export async function startSecretServicePeer(mode: PromptMode): Promise<SecretServicePeer> {
  const folder = mkdtempSync(join(tmpdir(), "mzx-secret-bus-"));
  writeFileSync(join(folder, "bus.conf"), busConfig(folder));
  const bus = spawn("dbus-daemon", [`--config-file=${join(folder, "bus.conf")}`, "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let peer: ChildProcess | undefined;
  const calls: SecretServiceCall[] = [];
  const stop = async () => {
    peer?.stdin?.end();
    if (peer) await Promise.race([ended(peer), new Promise((settle) => setTimeout(settle, 3_000))]);
    if (peer && peer.exitCode === null && peer.signalCode === null) peer.kill();
    bus.kill();
    await Promise.all([peer ? ended(peer) : undefined, ended(bus)]);
    rmSync(folder, { recursive: true, force: true });
  };
  try {
    const busAddress = await new Promise<string>((done, fail) => {
      const timer = setTimeout(() => fail(new Error("the private bus did not start")), 10_000);
      bus.once("exit", (code) => fail(new Error(`the private bus ended (${String(code)})`)));
      lines(bus, (line) => {
        clearTimeout(timer);
        done(line.trim());
      });
    });
    const started = spawn("/usr/bin/python3", [peerScript, mode], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
      stdio: ["pipe", "pipe", "inherit"],
    });
    peer = started;
    await new Promise<void>((done, fail) => {
      const timer = setTimeout(() => fail(new Error("the Secret Service peer did not start")), 10_000);
      started.once("exit", (code) => fail(new Error(`the Secret Service peer ended (${String(code)})`)));
      lines(started, (line) => {
        const entry = JSON.parse(line) as Partial<SecretServiceCall> & { ready?: true };
        if (entry.ready) {
          clearTimeout(timer);
          done();
        } else if (entry.call !== undefined) {
          calls.push({ call: entry.call, path: entry.path ?? "" });
        }
      });
    });
    return { busAddress, calls, close: stop };
  } catch (failure) {
    await stop();
    throw failure;
  }
}
