// The shell's native side for a page in Chromium: starts the bridge host (the shell's command
// table without a window, shell/testing/bridge_host) in a shell profile and gives a Playwright
// context the shell's own bridge script, whose two channels (script messages and byte-body
// fetches) are carried to the host by one binding; the script lines the shell would run in its
// page come back from the host's event poll and run in the page.
import { type ChildProcess, spawn } from "node:child_process";
import { resolve } from "node:path";
import { createInterface } from "node:readline";

import type { BrowserContext, Frame } from "playwright-core";

import type { ShellProfile } from "./shell.ts";

const preset = process.env.MZX_PRESET ?? "dev";
export const bridgeHostBinary = resolve(`build/${preset}/shell/testing/bridge_host/mzx-bridge-host`);
/** The host beside the sign-in shell: its sign-in commands reach the identity stand-in. */
export const signInBridgeHostBinary = resolve(`build/${preset}/shell/testing/bridge_host/mzx-sign-in-bridge-host`);

/** The test network route the host's build reads, as the shell's web view would take it. */
export interface NetworkRoute {
  readonly proxy: string;
  readonly hosts: readonly string[];
}

export interface BridgeHost {
  readonly url: string;
  /** One of the host's routes, with the token. */
  request(path: string, init?: RequestInit): Promise<Response>;
  network(): Promise<NetworkRoute | null>;
  /** An event as the shell emits it to the page's listeners. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Chooses an item of the application menu by its id ("report-problem", …). */
  chooseMenuItem(id: string): Promise<void>;
  /** Runs the host binary once more in the same profile: a second launch hands its links over. */
  launchAgain(args?: string[]): Promise<number | null>;
  /** What the host wrote to standard error so far (its log records among it). */
  errors(): string;
  close(): Promise<void>;
}

export async function startBridgeHost(
  profile: ShellProfile,
  options: { binary?: string; args?: string[]; startTimeoutMs?: number } = {},
): Promise<BridgeHost> {
  const binary = options.binary ?? bridgeHostBinary;
  const child: ChildProcess = spawn(binary, options.args ?? [], { env: profile.env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr!.setEncoding("utf8").on("data", (text: string) => (stderr += text));
  const ended = new Promise<void>((done) => child.once("exit", () => done()));

  const announced = await new Promise<{ url: string; token: string }>((done, fail) => {
    const timer = setTimeout(() => fail(new Error(`the bridge host announced nothing: ${stderr}`)), options.startTimeoutMs ?? 20_000);
    const lines = createInterface({ input: child.stdout! });
    lines.once("line", (line) => {
      clearTimeout(timer);
      lines.close();
      try {
        done(JSON.parse(line) as { url: string; token: string });
      } catch {
        fail(new Error(`the bridge host announced ${JSON.stringify(line)}`));
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      fail(new Error(`the bridge host ended (${String(code)}) before it announced itself: ${stderr}`));
    });
  }).catch(async (failure: unknown) => {
    child.kill("SIGKILL");
    await ended;
    throw failure;
  });

  const request = (path: string, init: RequestInit = {}) =>
    fetch(`${announced.url}${path}`, {
      ...init,
      headers: { ...(init.headers as Record<string, string> | undefined), authorization: `Bearer ${announced.token}` },
    });
  const control = async (path: string, body: unknown) => {
    const answer = await request(path, { method: "POST", body: JSON.stringify(body) });
    if (!answer.ok) throw new Error(`${path}: ${answer.status} ${await answer.text()}`);
  };

  return {
    url: announced.url,
    request,
    network: async () => (await (await request("/bridge/network")).json()) as NetworkRoute | null,
    emit: (event, payload = null) => control("/control/emit", { event, payload }),
    chooseMenuItem: (id) => control("/control/menu", { id }),
    launchAgain: (args = []) =>
      new Promise((done) => {
        const second = spawn(binary, args, { env: profile.env, stdio: "ignore" });
        second.once("exit", (code) => done(code));
      }),
    errors: () => stderr,
    async close() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill("SIGTERM");
      const stopped = await Promise.race([ended.then(() => true), new Promise((r) => setTimeout(() => r(false), 5_000))]);
      if (!stopped) {
        child.kill("SIGKILL");
        await ended;
      }
    },
  };
}

/** What crosses the binding: a script message's text, or a byte-body call of the bridge's fetch. */
type BridgeCall =
  | { kind: "message"; text: string }
  | { kind: "ipc"; path: string; headers: Record<string, string>; body: string };

const bindingName = "__mzxBridgeHost";
const ipcPath = /^\/__mzx\/ipc\/[^/?#]+$/;

// Runs before the page's own scripts, in the product's page only. It stands in for the two
// channels of the shell's web view long enough for the shell's bridge script (spliced in at
// @BRIDGE@) to take them, then removes them again: only the bridge holds them, as in the shell.
// Plain script text, so no compiler helper can leak into the page.
const installer = String.raw`(({ origin, binding }) => {
  if (location.origin !== origin || window !== window.top) return;
  const call = window[binding];
  const pageFetch = window.fetch;
  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const prefix = "mzx://localhost";
  window.webkit = { messageHandlers: { mzx: { postMessage: (text) => call({ kind: "message", text }) } } };
  window.fetch = async (url, init) => {
    if (typeof url !== "string" || !url.startsWith(prefix + "/__mzx/ipc/")) throw new TypeError("Failed to fetch");
    const body = init.body;
    const bytes = ArrayBuffer.isView(body) ? new Uint8Array(body.buffer, body.byteOffset, body.byteLength) : new Uint8Array(body);
    const answer = await call({ kind: "ipc", path: url.slice(prefix.length), headers: { ...init.headers }, body: toBase64(bytes) });
    return new Response(fromBase64(answer.body), { status: answer.status, headers: { "content-type": answer.type } });
  };
  try {
    @BRIDGE@
  } finally {
    window.fetch = pageFetch;
    delete window.webkit;
    delete window[binding];
  }
})(@SETTINGS@);`;

export interface ChromiumBridge {
  close(): Promise<void>;
}

/**
 * Installs the shell's bridge into every page of `context` served from `origin`, and runs the
 * host's script lines in those pages. Call before the page is opened.
 */
export async function bridgeChromium(context: BrowserContext, host: BridgeHost, origin: string): Promise<ChromiumBridge> {
  const script = await (await host.request("/bridge/page-script")).text();
  const fromProductPage = (frame: Frame) => frame.parentFrame() === null && new URL(frame.url()).origin === origin;

  await context.exposeBinding(bindingName, async ({ frame }, call: BridgeCall) => {
    // Only the product's own page reaches the host, as the shell answers only its own web view.
    if (!fromProductPage(frame)) throw new Error("Forbidden");
    if (call.kind === "message") {
      const answer = await host.request("/bridge/message", { method: "POST", body: call.text });
      if (!answer.ok) throw new Error(await answer.text());
      return answer.text();
    }
    if (!ipcPath.test(call.path)) throw new Error("Forbidden");
    const answer = await host.request(call.path, { method: "POST", headers: call.headers, body: Buffer.from(call.body, "base64") });
    return {
      status: answer.status,
      type: answer.headers.get("content-type") ?? "",
      body: Buffer.from(await answer.arrayBuffer()).toString("base64"),
    };
  });
  await context.addInitScript({
    content: installer.replace("@SETTINGS@", () => JSON.stringify({ origin, binding: bindingName })).replace("@BRIDGE@", () => script),
  });

  // The host's script lines, in order, into the product's pages that are open when they come.
  const stop = new AbortController();
  const pump = (async () => {
    let after = 0;
    while (!stop.signal.aborted) {
      let events: Array<{ seq: number; script: string }>;
      try {
        const answer = await host.request(`/bridge/events?after=${after}`, { signal: stop.signal });
        ({ events } = (await answer.json()) as { events: Array<{ seq: number; script: string }> });
      } catch {
        if (stop.signal.aborted) return;
        await new Promise((wait) => setTimeout(wait, 100));
        continue;
      }
      for (const event of events) {
        after = event.seq;
        for (const page of context.pages()) {
          // A page that is between documents loses the line, as the shell's page would.
          if (fromProductPage(page.mainFrame())) await page.evaluate(event.script).catch(() => undefined);
        }
      }
    }
  })();

  return {
    async close() {
      stop.abort();
      await pump;
    },
  };
}
