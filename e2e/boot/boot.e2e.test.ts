// The real shell under the desktop session: the page boots to "ready", and a console warning
// reaches the native log file redacted.

import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import deployment from "../../config/deployment.json" with { type: "json" };

const SHELL = resolve("build/dev/shell/mirtolex-console");

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

async function poll<T>(read: () => Promise<T | undefined> | T | undefined, what: string, ms = 30_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    try {
      const value = await read();
      if (value !== undefined) return value;
    } catch {
      // not there yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((wait) => setTimeout(wait, 200));
  }
}

class WebDriverSession {
  private constructor(
    private readonly base: string,
    private readonly id: string,
  ) {}

  static async start(base: string, binary: string): Promise<WebDriverSession> {
    const reply = await fetch(`${base}/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
        },
      }),
    });
    const body = (await reply.json()) as { value: { sessionId?: string; message?: string } };
    if (!body.value.sessionId) throw new Error(`no session: ${body.value.message ?? reply.status}`);
    return new WebDriverSession(base, body.value.sessionId);
  }

  async execute<T>(script: string, args: unknown[] = []): Promise<T> {
    const reply = await fetch(`${this.base}/session/${this.id}/execute/sync`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ script, args }),
    });
    const body = (await reply.json()) as { value: T & { error?: string; message?: string } };
    if (!reply.ok) throw new Error(`script failed: ${body.value.message ?? reply.status}`);
    return body.value;
  }

  async end(): Promise<void> {
    await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" }).catch(() => {});
  }
}

describe("page boot in the real shell", () => {
  let scratch: string;
  let driver: ChildProcess | undefined;
  let session: WebDriverSession;

  beforeAll(async () => {
    expect(existsSync(SHELL), `${SHELL} is built`).toBe(true);
    scratch = mkdtempSync(join(tmpdir(), "mzx-boot-e2e-"));
    const port = await freePort();
    driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env: { ...process.env, XDG_STATE_HOME: join(scratch, "state") },
      stdio: "ignore",
    });
    const base = `http://127.0.0.1:${port}`;
    await poll(async () => ((await fetch(`${base}/status`)).ok ? true : undefined), "the driver");
    session = await WebDriverSession.start(base, SHELL);
  });

  afterAll(async () => {
    await session?.end();
    driver?.kill();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  it("reaches data-boot ready with the application rendered", async () => {
    const boot = await poll(async () => {
      const state = await session.execute<string | null>("return document.documentElement.dataset.boot ?? null");
      return state === "ready" ? state : undefined;
    }, 'data-boot "ready"');
    expect(boot).toBe("ready");
    expect(await session.execute<string>("return document.getElementById('root').textContent")).not.toContain(
      "The console failed to start",
    );
  });

  it("writes a console warning into mirtolex-console.log with its secrets redacted", async () => {
    await session.execute(
      "console.warn('boot-e2e-probe token=s3cr3t-value-1 at https://api.example.com/v1/runs?code=c0de#frag', 'second s3cr3t')",
    );
    const log = join(scratch, "state", deployment.bundleIdentifier, "logs", "mirtolex-console.log");
    const line = await poll(() => {
      const text = readFileSync(log, "utf8");
      return text.split("\n").find((entry) => entry.includes("boot-e2e-probe"));
    }, "the forwarded warning in the log");

    expect(line).toContain("boot-e2e-probe token=[redacted] at https://api.example.com/v1/runs [string]");
    expect(line).not.toContain("s3cr3t");
    expect(line).not.toContain("c0de");
  });
});
