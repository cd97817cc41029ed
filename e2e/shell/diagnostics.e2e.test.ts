import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, afterEach, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, type RunningShell, shellBinary, shellFlavour } from "../support/shell.ts";

const KEYS = ["version", "occurredAtMs", "thread", "message", "location", "backtrace"];
const RECORD = {
  version: "0.0.1",
  occurredAtMs: 1765843200123,
  thread: "main",
  message: "the menu bar could not be built",
  location: "shell/src/app_setup/app_setup.cpp:12:5",
  backtrace: "   0: 0x0000000000401000\n",
};

// The record as the page receives it, with its key order, which WebDriver does not keep.
const pendingScript = `window.__MZX__.invoke("diagnostics_pending_panic")
  .then((record) => record === null ? null : { keys: Object.keys(record), record })`;
const tailScript = `window.__MZX__.invoke("diagnostics_log_tail").then((buffer) =>
  buffer instanceof ArrayBuffer ? new TextDecoder("utf-8", { fatal: true }).decode(buffer) : "not bytes")`;

describe("the panic record and log tail through the real shell", () => {
  const profile = makeProfile(shellFlavour);
  const logs = join(profile.stateDir, "logs");
  let shell: RunningShell | undefined;

  afterEach(async () => {
    await shell?.close();
    shell = undefined;
  });
  afterAll(() => profile.remove());

  it("reports a pending record once, clears it, and drops an unreadable one", async () => {
    mkdirSync(logs, { recursive: true });
    // A record left by the last run is reported and cleared by the page's boot.
    writeFileSync(join(logs, "panic.json"), JSON.stringify(RECORD));
    shell = await launchShell({ profile });
    await poll(() => (existsSync(join(logs, "panic.json")) ? undefined : true), "the boot to report the record");

    writeFileSync(join(logs, "panic.json"), JSON.stringify(RECORD));
    expect(await shell.session.evaluate(pendingScript)).toEqual({ ok: { keys: KEYS, record: RECORD } });
    expect(await shell.session.evaluate(`window.__MZX__.invoke("diagnostics_clear_panic")`)).toEqual({ ok: null });
    expect(existsSync(join(logs, "panic.json"))).toBe(false);
    expect(await shell.session.evaluate(pendingScript)).toEqual({ ok: null });
    expect(await shell.session.evaluate(`window.__MZX__.invoke("diagnostics_clear_panic")`)).toEqual({ ok: null });

    writeFileSync(join(logs, "panic.json"), JSON.stringify({ version: "0.0.1" }));
    expect(await shell.session.evaluate(pendingScript)).toEqual({ ok: null });
    expect(existsSync(join(logs, "panic.json"))).toBe(false);
  });

  it("answers the log tail as bytes, rotated files first", async () => {
    writeFileSync(join(logs, "mirtolex-console_2026-12-01_10-00-00.000000.log"), "an older line\n");
    writeFileSync(join(logs, "mirtolex-console.log"), "a newer line \u00e9\n");
    shell = await launchShell({ profile });
    const tail = (await shell.session.evaluate(tailScript)) as { ok: string };
    expect(tail.ok.startsWith("an older line\na newer line \u00e9\n")).toBe(true);
  });

  it("records a native crash that the next start reports", async () => {
    shell = await launchShell({ profile });
    // The shell of this profile only: other shells may run beside it.
    const [pid] = processesOf(shellBinary).filter((candidate) =>
      readFileSync(`/proc/${candidate}/environ`, "utf8").split("\0").includes(`HOME=${profile.env.HOME}`),
    );
    expect(pid).toBeTruthy();
    process.kill(pid!, "SIGSEGV");
    await poll(() => (processesOf(shellBinary).includes(pid!) ? undefined : true), "the shell to end");
    expect(existsSync(join(logs, "panic.json.tmp"))).toBe(false);
    expect(readFileSync(join(logs, "mirtolex-console.log"), "utf8")).toContain(
      "[mirtolex_console::diagnostics][ERROR] panic on thread '",
    );
    await shell.close();

    // The record as the crash left it, key order included; the next start reports and clears it.
    const record = JSON.parse(readFileSync(join(logs, "panic.json"), "utf8")) as typeof RECORD;
    expect(Object.keys(record)).toEqual(KEYS);
    expect(record).toMatchObject({
      version: "0.0.1",
      message: "fatal signal SIGSEGV (invalid memory access)",
      location: "<unknown>:0:0",
    });
    expect(record.backtrace).toMatch(/^ {3}0: 0x[0-9a-f]{16}\n/);
    shell = await launchShell({ profile });
    await poll(() => (existsSync(join(logs, "panic.json")) ? undefined : true), "the next start to report the record");
    const tail = (await shell.session.evaluate(tailScript)) as { ok: string };
    expect(tail.ok).toContain(`panic on thread '${record.thread}' at <unknown>:0:0: fatal signal SIGSEGV`);
  });
});
