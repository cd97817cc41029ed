// The chat client in the real shell: a test-only build with the harness page attaches through the
// control-plane stand-in (HTTPS, test certificate) and the sandbox stand-in (ws on loopback).
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { testCertificates } from "../../testing/control-plane/certificates";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox";
import { launchShell, makeProfile, type RunningShell } from "../support/shell.ts";
import { contentSecurityPolicy } from "../ui/policy";

// The shell built with the chat harness as its page (CMake target mzx-chat-harness-shell).
const harnessShell = resolve(process.env.MZX_CHAT_HARNESS_SHELL ?? "build/dev/shell/testing/chat_harness_shell/mzx-chat-harness-shell");

describe("the shipped policy", () => {
  it("allows the six wss attach origins and no plain ws source", () => {
    const policy = contentSecurityPolicy(resolve("dist"));
    const connect = policy.split("; ").find((directive) => directive.startsWith("connect-src "))?.split(" ").slice(1) ?? [];
    expect(connect.filter((source) => source.startsWith("wss://"))).toHaveLength(6);
    expect(connect.filter((source) => source.startsWith("ws:") || source.includes("127.0.0.1"))).toEqual([]);
  });
});

describe("the chat client in the real shell", () => {
  let shell: RunningShell;
  let plane: ControlPlane;
  let sandbox: ChatSandbox;
  const messages = () => shell.session.execute<string[]>("return window.chatHarness.messages()");
  const waitFor = async (message: string, after = 0) => {
    const deadline = Date.now() + 10_000;
    for (;;) {
      const seen = await messages();
      const index = seen.findIndex((m, i) => i >= after && m === message);
      if (index >= 0) return index;
      if (Date.now() > deadline) throw new Error(`no status ${message}; saw ${seen.join(" | ")}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  };

  beforeAll(async () => {
    plane = await startControlPlane();
    sandbox = await startChatSandbox();
    scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
    const profile = makeProfile();
    const certificateFile = join(profile.root, "control-plane.pem");
    writeFileSync(certificateFile, (await testCertificates()).serverCertificate);
    profile.env.MZX_TEST_TRUSTED_CERTIFICATE = certificateFile;
    shell = await launchShell({ binary: harnessShell, profile });
  });
  afterAll(async () => {
    await shell?.close();
    shell?.profile.remove();
    await sandbox?.close();
    await plane?.close();
  });

  it("attaches from the app's own scheme, then resumes after a drop", async () => {
    expect(await shell.session.url()).toBe("mzx://localhost/index.html");
    // The page is not served over http, so the harness allows loopback ws itself.
    await shell.session.execute("window.chatHarness.attach(arguments[0])", [
      { baseUrl: plane.origin, runId: "run_1", allowInsecureLocalhost: true },
    ]);
    await waitFor("Live ACP thread attached.");
    await sandbox.agent.streamChunks("sess-1", 2);
    sandbox.drop();
    const dropped = await waitFor("Secure ACP transport was interrupted (code 1006).");
    await waitFor("Live ACP thread resumed.", dropped);
    expect(await shell.session.execute<number[]>("return window.chatHarness.sequences")).toEqual([1, 2]);
    expect(plane.calls.map((call) => call.requestHeader.get("origin"))).toEqual(["mzx://localhost", "mzx://localhost"]);
  });
});
