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
      // A launch that finds the application's name taken on the session bus hands over and ends.
      const why = code === 0 ? "another instance of the application runs on this D-Bus session" : stderr;
      fail(new Error(`the bridge host ended (${String(code)}) before it announced itself: ${why}`));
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

/** What crosses the binding, as JSON: a script message's text, or a byte-body call of the bridge's fetch. */
type BridgeCall =
  | { kind: "message"; text: string }
  | { kind: "ipc"; path: string; headers: Record<string, string>; body: string };

const bindingName = "__mzxBridgeHost";
const ipcPath = /^\/__mzx\/ipc\/[^/?#]+$/;

// Runs before the page's own scripts, in the product's page only. It stands in for the two
// channels of the shell's web view long enough for the shell's bridge script (spliced in at
// @BRIDGE@) to take them, then removes them again: only the bridge holds them, as in the shell.
// Everything the channels use is taken before any page script runs, and only texts cross the
// binding, so a page script that wraps a global or Object.prototype never sees the launch key.
// Plain script text, so no compiler helper can leak into the page.
const installer = String.raw`(({ origin, binding }) => {
  if (location.origin !== origin || window !== window.top) return;
  const call = window[binding];
  const pageFetch = window.fetch;
  const { apply } = Reflect;
  const { parse, stringify } = JSON;
  const ownKeys = Object.keys;
  const { isView } = ArrayBuffer;
  const NativeUint8Array = Uint8Array;
  const NativeResponse = Response;
  const NativeTypeError = TypeError;
  const fromCharCode = String.fromCharCode;
  const charCodeAt = String.prototype.charCodeAt;
  const encodeBase64 = btoa;
  const decodeBase64 = atob;
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const typedArray = Object.getPrototypeOf(Uint8Array.prototype);
  const bufferOf = getter(typedArray, "buffer");
  const offsetOf = getter(typedArray, "byteOffset");
  const lengthOf = getter(typedArray, "byteLength");
  const prefix = "mzx://localhost";
  const ipcPrefix = prefix + "/__mzx/ipc/";

  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i++) text += fromCharCode(bytes[i]);
    return apply(encodeBase64, window, [text]);
  };
  const fromBase64 = (text) => {
    const binary = apply(decodeBase64, window, [text]);
    const bytes = new NativeUint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = apply(charCodeAt, binary, [i]);
    return bytes;
  };
  // What fetch takes as a header: a token for a name, bytes without line breaks for a value.
  const isToken = (text) => {
    if (text.length === 0) return false;
    for (let i = 0; i < text.length; i++) {
      const c = apply(charCodeAt, text, [i]);
      const ok = (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c > 32 && c < 127 && "!#$%&'*+-.^_\x60|~".includes(fromCharCode(c)));
      if (!ok) return false;
    }
    return true;
  };
  const isByteText = (text) => {
    for (let i = 0; i < text.length; i++) {
      const c = apply(charCodeAt, text, [i]);
      if (c > 255 || c === 0 || c === 10 || c === 13) return false;
    }
    return true;
  };

  window.webkit = { messageHandlers: { mzx: { postMessage: (text) => call(stringify({ __proto__: null, kind: "message", text })) } } };
  window.fetch = async (url, init) => {
    if (typeof url !== "string" || url.length < ipcPrefix.length || url.slice(0, ipcPrefix.length) !== ipcPrefix) throw new NativeTypeError("Failed to fetch");
    const headers = { __proto__: null };
    const names = ownKeys(init.headers);
    for (let i = 0; i < names.length; i++) {
      const value = init.headers[names[i]];
      if (!isToken(names[i]) || !isByteText(value)) throw new NativeTypeError("Failed to execute 'fetch' on 'Window': Invalid header.");
      headers[names[i]] = value;
    }
    const body = init.body;
    const bytes = isView(body)
      ? new NativeUint8Array(apply(bufferOf, body, []), apply(offsetOf, body, []), apply(lengthOf, body, []))
      : new NativeUint8Array(body);
    const answer = parse(await call(stringify({ __proto__: null, kind: "ipc", path: url.slice(prefix.length), headers, body: toBase64(bytes) })));
    return new NativeResponse(fromBase64(answer.body), { __proto__: null, status: answer.status, headers: { __proto__: null, "content-type": answer.type } });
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

  await context.exposeBinding(bindingName, async ({ frame }, text: string) => {
    // Only the product's own page reaches the host, as the shell answers only its own web view.
    if (!fromProductPage(frame)) throw new Error("Forbidden");
    const call = JSON.parse(text) as BridgeCall;
    if (call.kind === "message") {
      const answer = await host.request("/bridge/message", { method: "POST", body: call.text });
      if (!answer.ok) throw new Error(await answer.text());
      return answer.text();
    }
    if (!ipcPath.test(call.path)) throw new Error("Forbidden");
    // The shell's scheme handler reads header values as UTF-8; the HTTP client sends each
    // character below 256 as that byte.
    const headers = Object.fromEntries(Object.entries(call.headers).map(([name, value]) => [name, Buffer.from(value, "utf8").toString("latin1")]));
    const answer = await host.request(call.path, { method: "POST", headers, body: Buffer.from(call.body, "base64") });
    return JSON.stringify({
      status: answer.status,
      type: answer.headers.get("content-type") ?? "",
      body: Buffer.from(await answer.arrayBuffer()).toString("base64"),
    });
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
