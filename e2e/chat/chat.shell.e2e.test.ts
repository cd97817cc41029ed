// The chat client in the real shell: a test-only build with the harness page attaches through the
// control-plane stand-in (HTTPS, test certificate) and the sandbox stand-in (ws on loopback).
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { testCertificates } from "../../testing/control-plane/certificates";
import { startControlPlane, type ControlPlane } from "../../testing/control-plane/control-plane";
import { scriptAttachSessions } from "../../testing/control-plane/attach-sessions";
import { scriptRunActions } from "../../testing/control-plane/run-actions";
import { scriptThreadHistory } from "../../testing/control-plane/thread-history";
import { eventually } from "../../testing/eventually";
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
    await expect.poll(() => shell.session.url()).toBe("mzx://localhost/index.html");
    // The page is not served over http, so the harness allows loopback ws itself.
    await shell.session.execute("window.chatHarness.attach(arguments[0])", [
      { baseUrl: plane.origin, runId: "run_1", allowInsecureLocalhost: true },
    ]);
    await waitFor("Live ACP thread attached.");
    await sandbox.agent.streamChunks("sess-1", 2);
    sandbox.drop();
    const dropped = await waitFor("Secure ACP transport was interrupted (code 1006).");
    await waitFor("Live ACP thread resumed.", dropped);
    await expect.poll(() => shell.session.execute<number[]>("return window.chatHarness.sequences")).toEqual([1, 2]);
    expect(plane.calls.map((call) => call.requestHeader.get("origin"))).toEqual(["mzx://localhost", "mzx://localhost"]);
  });

  it("resubmits a prompt whose answer was held across a reload once, with the same UUID, shows it once and keeps the resume point", async () => {
    scriptThreadHistory(plane, { turns: sandbox, runId: "run_1", threadId: "th_1" });
    const actions = scriptRunActions(plane, { runtime: sandbox });
    const read = async <T>(expression: string, ready: (value: T) => boolean, what: string): Promise<T> => {
      const deadline = Date.now() + 10_000;
      for (;;) {
        const value = await shell.session.execute<T>(`return ${expression}`);
        if (ready(value)) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last ${JSON.stringify(value)}`);
        await new Promise((done) => setTimeout(done, 50));
      }
    };
    const open = () =>
      shell.session.evaluate(`window.sessionHarness.open(${JSON.stringify({ baseUrl: plane.origin, runId: "run_1", threadId: "th_1", allowInsecureLocalhost: true })})`);
    await shell.session.execute("window.chatHarness.dispose()");
    expect(await open()).toEqual({ ok: null });
    await read<string>("window.sessionHarness.phase()", (phase) => phase === "ready", "the first page's channel");
    await sandbox.agent.streamChunks("sess-1", 2);
    const before = sandbox.agent.prompts.length;
    actions.answerNext("hang");
    await shell.session.execute("window.sessionHarness.send('hello from the shell')");
    await eventually(() => sandbox.agent.prompts.length === before + 1, "the prompt at the agent");
    const stored = await read<string | null>("window.sessionHarness.outbox('run_1')", (outbox) => outbox !== null, "the outbox");
    const [entry] = JSON.parse(stored ?? "[]") as { clientActionId: string; state: string }[];
    expect(entry?.state).toBe("sending");
    expect(entry?.clientActionId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

    // The control plane still holds its answer: the reloaded page sends the prompt again.
    await shell.session.execute("window.beforeReload = true; setTimeout(() => location.reload(), 0)");
    await read<boolean>("window.beforeReload === undefined && 'sessionHarness' in window", Boolean, "the reloaded page");
    expect(await open()).toEqual({ ok: null });
    await eventually(() => actions.submits === 2, "the resubmit", 10_000);
    const submitted = plane.calls.filter((call) => call.method === "SubmitRunAction").map((call) => (call.request as { clientActionId: string }).clientActionId);
    expect(submitted).toEqual([entry?.clientActionId, entry?.clientActionId]);
    await read<string | null>("window.sessionHarness.outbox('run_1')", (outbox) => outbox === null, "the settled outbox");
    expect(sandbox.agent.prompts.slice(before).map((prompt) => prompt.text)).toEqual(["hello from the shell"]);
    const shown = await read<string[]>("window.sessionHarness.shownUserTexts()", (texts) => texts.includes("hello from the shell"), "the prompt on the page");
    expect(shown.filter((text) => text === "hello from the shell")).toHaveLength(1);
    const cursor = await shell.session.execute<{ lastSequence: number } | undefined>("return window.sessionHarness.options[0]?.resumeCursor");
    expect(cursor?.lastSequence).toBeGreaterThan(0);
    actions.releaseHanging();
  });
});
