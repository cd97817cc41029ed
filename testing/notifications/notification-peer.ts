// The desktop's notification service for a test: a private session bus of its own (so no other
// service answers) with notification_peer.py owning org.freedesktop.Notifications on it.
import { spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";

export interface PeerCall {
  call: "Notify" | "CloseNotification" | "ActionInvoked";
  id: number;
  appName?: string;
  replacesId?: number;
  summary?: string;
  body?: string;
  actions?: string[];
  hints?: Record<string, unknown>;
  action?: string;
}

export interface NotificationPeer {
  /** For DBUS_SESSION_BUS_ADDRESS of the program under test. */
  readonly busAddress: string;
  /** Every call so far, in order. */
  readonly calls: PeerCall[];
  /** Emits ActionInvoked(id, action), as clicking the notification does; with a token, ActivationToken(id, token) first. */
  invoke(id: number, action?: string, activationToken?: string): void;
  close(): Promise<void>;
}

const peerScript = fileURLToPath(new URL("./notification_peer.py", import.meta.url));

function lines(child: ChildProcess, onLine: (line: string) => void) {
  let buffered = "";
  child.stdout!.on("data", (chunk: Buffer) => {
    buffered += chunk.toString();
    for (let end = buffered.indexOf("\n"); end >= 0; end = buffered.indexOf("\n")) {
      onLine(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
    }
  });
}

function firstLine(child: ChildProcess, what: string, match: (line: string) => boolean): Promise<string> {
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`${what} did not start`)), 10_000);
    lines(child, (line) => {
      if (!match(line)) return;
      clearTimeout(timer);
      done(line);
    });
    child.once("exit", (code) => fail(new Error(`${what} ended (${code})`)));
  });
}

const ended = (child: ChildProcess) =>
  child.exitCode !== null || child.signalCode !== null ? Promise.resolve() : new Promise<void>((done) => child.once("exit", () => done()));

/**
 * On a private bus by default; with `onSessionBus` on the test's own session bus instead, for a
 * program that needs that bus's other services too (a keyring), where nothing else may own the name.
 */
export async function startNotificationPeer({ onSessionBus = false } = {}): Promise<NotificationPeer> {
  const shared = process.env.DBUS_SESSION_BUS_ADDRESS;
  if (onSessionBus && !shared) throw new Error("there is no session bus to serve notifications on");
  const bus = onSessionBus ? null : spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "inherit"] });
  const busAddress = bus ? (await firstLine(bus, "the private bus", (line) => line.includes("="))).trim() : shared!;
  const calls: PeerCall[] = [];
  const peer = spawn("/usr/bin/python3", [peerScript], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const ready = firstLine(peer, "the notification peer", (line) => line.includes('"ready"'));
  lines(peer, (line) => {
    const entry = JSON.parse(line) as PeerCall | { ready: true };
    if ("call" in entry) calls.push(entry);
  });
  try {
    await ready;
  } catch (error) {
    peer.kill();
    bus?.kill();
    throw error;
  }
  return {
    busAddress,
    calls,
    invoke: (id, action = "default", activationToken) =>
      void peer.stdin!.write(`invoke ${id} ${action}${activationToken ? ` ${activationToken}` : ""}\n`),
    close: async () => {
      peer.stdin!.end();
      peer.kill();
      bus?.kill();
      await Promise.all([ended(peer), ...(bus ? [ended(bus)] : [])]);
    },
  };
}
