// Headless Chromium driven over its debugging pipe with nothing but Runtime calls. A driver that
// turns on the Network domain (as playwright does for every page) is sent a copy of every
// WebSocket message, which costs the page and this process about as much as the terminal's own
// receive path; the shipped web view has no debugger attached, so the bench measures without one.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Readable, Writable } from "node:stream";

// The switches of an automated run that keep a hidden page from being throttled.
const QUIET_SWITCHES = [
  "--headless",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-background-timer-throttling",
  "--disable-backgrounding-occluded-windows",
  "--disable-renderer-backgrounding",
  "--disable-ipc-flooding-protection",
  "--disable-component-update",
  "--disable-dev-shm-usage",
  "--disable-extensions",
];

export interface BarePage {
  /** Runs `fn(arg)` in the page and returns its (awaited) JSON value. */
  evaluate<T>(fn: () => T | Promise<T>): Promise<Awaited<T>>;
  evaluate<A, T>(fn: (arg: A) => T | Promise<T>, arg: A): Promise<Awaited<T>>;
}

export interface BareChromium {
  open(url: string, viewport: { width: number; height: number }, ready: string): Promise<BarePage>;
  close(): Promise<void>;
}

interface Reply {
  id?: number;
  result?: Record<string, unknown>;
  error?: { message: string };
}

export async function launchBareChromium(executablePath: string, args: readonly string[]): Promise<BareChromium> {
  const profile = mkdtempSync(join(tmpdir(), "mzx-bench-chromium-"));
  const child = spawn(executablePath, [...QUIET_SWITCHES, "--remote-debugging-pipe", `--user-data-dir=${profile}`, ...args, "about:blank"], {
    stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"],
  });
  const toBrowser = child.stdio[3] as Writable;
  const fromBrowser = child.stdio[4] as Readable;
  const waiting = new Map<number, { resolve: (result: Record<string, unknown>) => void; reject: (error: Error) => void }>();
  let nextId = 0;
  let unread = "";
  fromBrowser.on("data", (chunk: Buffer) => {
    unread += chunk.toString("utf8");
    for (let end = unread.indexOf("\0"); end !== -1; end = unread.indexOf("\0")) {
      const reply = JSON.parse(unread.slice(0, end)) as Reply;
      unread = unread.slice(end + 1);
      const pending = reply.id === undefined ? undefined : waiting.get(reply.id);
      if (!pending || reply.id === undefined) continue;
      waiting.delete(reply.id);
      if (reply.error) pending.reject(new Error(reply.error.message));
      else pending.resolve(reply.result ?? {});
    }
  });
  child.once("exit", () => {
    for (const pending of waiting.values()) pending.reject(new Error("Chromium exited"));
    waiting.clear();
  });
  const send = (method: string, params: object = {}, sessionId?: string) => {
    nextId += 1;
    const id = nextId;
    toBrowser.write(`${JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) })}\0`);
    return new Promise<Record<string, unknown>>((resolve, reject) => waiting.set(id, { resolve, reject }));
  };

  return {
    async open(url, viewport, ready) {
      const { targetId } = await send("Target.createTarget", { url: "about:blank" });
      const { sessionId } = (await send("Target.attachToTarget", { targetId, flatten: true })) as { sessionId: string };
      await send("Emulation.setDeviceMetricsOverride", { ...viewport, deviceScaleFactor: 1, mobile: false }, sessionId);
      await send("Page.navigate", { url }, sessionId);
      const run = async (expression: string) => {
        const { result, exceptionDetails } = (await send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId)) as {
          result?: { value?: unknown };
          exceptionDetails?: { text?: string; exception?: { description?: string } };
        };
        if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text ?? "evaluation failed");
        return result?.value;
      };
      const deadline = Date.now() + 30_000;
      while ((await run(`document.readyState === "complete" && Boolean(${ready})`).catch(() => false)) !== true) {
        if (Date.now() > deadline) throw new Error(`${url} did not become ready`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return {
        evaluate: async (fn: (arg?: unknown) => unknown, arg?: unknown) => (await run(`(${fn.toString()})(${JSON.stringify(arg ?? null)})`)) as never,
      };
    },
    async close() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        await send("Browser.close").catch(() => child.kill());
        await exited;
      }
      // The browser's helpers may still be writing to the profile for a moment after it exits.
      for (let attempt = 0; attempt < 20; attempt += 1) {
        try {
          rmSync(profile, { recursive: true, force: true });
          return;
        } catch {
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
    },
  };
}
