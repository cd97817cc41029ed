// The terminal client against the sandbox stand-in's real PTY and the control-plane stand-in,
// over real sockets on 127.0.0.1.
import { Code } from "@connectrpc/connect";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { WebSocket } from "ws";

import type { AttachSocket } from "../../web/console/chat/acp-client-options.ts";
import { TerminalAttachClient, type TerminalClientOptions } from "../../web/console/terminal/terminal-attach-client.ts";
import { createTerminalAttachSessionApi } from "../../web/console/terminal/terminal-attach-session-api.ts";
import type { TerminalAttachStatus } from "../../web/console/terminal/terminal-status.ts";
import { scriptAttachSessions, type AttachSessionScript } from "../control-plane/attach-sessions";
import { startControlPlane, type ControlPlane } from "../control-plane/control-plane";
import { createTrustingFetch } from "../control-plane/trusting-fetch";
import { startTerminalSandbox, type TerminalSandbox } from "./terminal-sandbox";

let plane: ControlPlane;
let fetchWithCa: typeof fetch;

beforeAll(async () => {
  plane = await startControlPlane();
  fetchWithCa = createTrustingFetch(plane.caCertificate);
});
afterAll(async () => {
  await plane?.close();
});

const running: { client: TerminalAttachClient; sandbox: TerminalSandbox }[] = [];
afterEach(async () => {
  for (const { client, sandbox } of running.splice(0)) {
    client.dispose();
    await sandbox.close();
  }
  plane.reset();
});

async function until<T>(probe: () => T | undefined, what: () => string, withinMs = 6_000): Promise<T> {
  const deadline = Date.now() + withinMs;
  for (;;) {
    const value = probe();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting: ${what()}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function attach(options: Partial<TerminalClientOptions> = {}) {
  const sandbox = await startTerminalSandbox();
  const script: AttachSessionScript = scriptAttachSessions(plane, { terminal: sandbox });
  const statuses: TerminalAttachStatus[] = [];
  const chunks: Uint8Array[] = [];
  const client = new TerminalAttachClient({
    runId: "run_1",
    attachSessions: createTerminalAttachSessionApi({ fetch: fetchWithCa, baseUrl: plane.origin }),
    allowInsecureLocalhost: true,
    webSocketFactory: (url, subprotocol) => new WebSocket(url, subprotocol) as unknown as AttachSocket,
    reconnectBaseMs: 100,
    reconnectMaxMs: 200,
    isOnline: true,
    initialSize: { cols: 80, rows: 24 },
    callbacks: { onStatus: (status) => statuses.push(status), onData: (bytes) => chunks.push(bytes) },
    ...options,
  });
  running.push({ client, sandbox });
  const text = () => Buffer.concat(chunks).toString("utf8");
  const waitFor = (message: string | RegExp, after = 0) =>
    until(
      () => {
        const index = statuses.findIndex((s, i) => i >= after && (typeof message === "string" ? s.message === message : message.test(s.message)));
        return index >= 0 ? index + 1 : undefined;
      },
      () => `status ${message}; saw ${statuses.map((s) => s.message).join(" | ")}`,
    );
  const waitForOutput = (pattern: RegExp, withinMs?: number) =>
    until(() => pattern.test(text()), () => `output ${pattern}; saw ${JSON.stringify(text().slice(-400))}`, withinMs);
  client.start();
  return { sandbox, script, client, statuses, chunks, text, waitFor, waitForOutput };
}

describe("a real shell behind the terminal channel", () => {
  it("echoes, follows a resize and exits without reconnecting", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    t.client.sendInput("echo hello-$((6*7))\r");
    await t.waitForOutput(/hello-42/);
    t.client.sendInput("stty size\r");
    await t.waitForOutput(/[\r\n]24 80\r\n/);
    t.client.resize(132, 40);
    t.client.sendInput("stty size\r");
    await t.waitForOutput(/[\r\n]40 132\r\n/);
    t.client.sendInput("exit\r");
    await t.waitFor("Runtime terminal exited.");
    expect(t.client.status).toMatchObject({ phase: "error", code: "runtime_error" });
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(t.script.created + t.script.refreshed).toBe(1);
    expect(t.sandbox.connections).toBe(1);
    expect(t.statuses.at(-1)?.message).toBe("Runtime terminal exited.");
  });

  it("queues what is typed before the shell opens", async () => {
    const t = await attach();
    t.client.sendInput("echo queued-€\r");
    await t.waitForOutput(/[\r\n]queued-€\r\n/);
  });

  it("hands a character split across two frames on as bytes", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    await t.waitForOutput(/\$ $/);
    t.sandbox.sendOutput(t.client.binding?.runtimeId ?? "", Buffer.from("<€>"), [2]);
    await t.waitForOutput(/<€>/);
    const first = t.chunks.findIndex((chunk) => chunk[0] === 0x3c);
    expect(t.chunks.slice(first, first + 2).map((chunk) => Array.from(chunk))).toEqual([[0x3c, 0xe2], [0x82, 0xac, 0x3e]]);
  });

  it("carries a flood whole and in order", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    await t.waitForOutput(/\$ $/);
    t.client.sendInput("seq 1 100000; echo FLOOD-$((6*7))\r");
    await t.waitForOutput(/FLOOD-42/);
    const numbers = t.text().split(/[\r\n]+/).filter((line) => /^\d+$/.test(line));
    expect(numbers).toEqual(Array.from({ length: 100_000 }, (_, i) => String(i + 1)));
  });

  it("resumes after a drop with nothing lost or doubled", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    t.client.sendInput("for i in $(seq 1 200); do echo L$i; sleep 0.004; done; echo DONE\r");
    await t.waitForOutput(/[\r\n]L20\r\n/);
    t.sandbox.drop();
    const dropped = await t.waitFor("Secure terminal transport was interrupted.");
    await t.waitFor("Terminal stream resumed. Reattaching the live runtime.", dropped);
    // The loop forks a sleep per line: on a loaded machine it runs for many seconds.
    await t.waitForOutput(/[\r\n]DONE\r\n/, 40_000);
    const lines = t.text().split(/\r\n?|\n/).filter((line) => /^L\d+$/.test(line));
    expect(lines).toEqual(Array.from({ length: 200 }, (_, i) => `L${i + 1}`));
    expect(t.sandbox.connections).toBe(2);
  }, 60_000);

  it("resynchronises when the sandbox answers the resume with a snapshot", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    t.sandbox.resyncNextResume();
    t.sandbox.drop(4000, "restart");
    await t.waitFor("Terminal stream resynchronized. Reattaching the live runtime.");
    await t.waitFor("Live runtime terminal attached.", 5);
    t.client.sendInput("echo after-resync\r");
    await t.waitForOutput(/[\r\n]after-resync\r\n/);
  });

  it("waits out a delayed auth answer and a refused upgrade", async () => {
    const t = await attach({ reconnectBaseMs: 100 });
    await t.waitFor("Live runtime terminal attached.");
    t.sandbox.refuseNextUpgrade(503);
    t.sandbox.delayNextFrame(300);
    t.sandbox.drop();
    const dropped = await t.waitFor("Secure terminal transport was interrupted.");
    await t.waitFor("Live runtime terminal attached.", dropped);
    expect(t.sandbox.connections).toBe(2);
  });

  it.each<[string, (t: Awaited<ReturnType<typeof attach>>) => void, string | RegExp, string]>([
    ["an auth_error", (t) => (t.sandbox.refuseAuth("expired"), t.sandbox.drop()), "Terminal authentication was rejected. Reconnect to request a fresh credential.", "authentication_failed"],
    ["another terminal's frame", (t) => t.sandbox.sendForeignTerminalFrame(t.client.binding?.attachSessionId ?? "", "rt_1-t5"), "Runtime binding mismatch detected.", "binding_mismatch"],
    ["a gap", (t) => (t.sandbox.skipNextSeq(), t.sandbox.sendOutput("rt_1", Buffer.from("a")), t.sandbox.sendOutput("rt_1", Buffer.from("b"))), /^Replay gap detected after frame \d+\.$/, "protocol_error"],
    ["a bad frame", (t) => t.sandbox.sendRaw("{not json"), "Attach stream sent an invalid frame.", "protocol_error"],
  ])("stops for good on %s", async (_, fail, message, code) => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    fail(t);
    await t.waitFor(message);
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(t.client.status).toMatchObject({ phase: "error", code });
    expect(t.client.status.message).toMatch(message);
    expect(t.statuses.filter((s) => s.phase === "error").map((s) => s.message)).toEqual([t.client.status.message]);
  });

  it("mints a new attach session when the renewal is answered not found, and gets a new sequence", async () => {
    const t = await attach();
    await t.waitFor("Live runtime terminal attached.");
    t.client.sendInput("echo one\r");
    await t.waitForOutput(/[\r\n]one\r\n/);
    t.script.failNext("refresh", Code.NotFound);
    t.sandbox.drop();
    const dropped = await t.waitFor("Secure terminal transport was interrupted.");
    await t.waitFor("Live runtime terminal attached.", dropped);
    expect(t.script.created).toBe(2);
    expect(t.client.binding?.attachSessionId).toBe("as_2");
    expect(t.statuses.some((s) => s.phase === "resuming")).toBe(false);
  });
});
