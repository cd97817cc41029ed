// What the shell benchmarks ask of the running test shell: its WebKit web process, and a full
// JavaScript collection there before memory is read.
import { readFileSync } from "node:fs";

import type { RunningShell } from "../../e2e/support/shell.ts";

/** The WebKit web process under the shell: the one that runs the page. */
export function webProcess(shell: RunningShell): number {
  const pid = shell.processes().find((candidate) => {
    try {
      return readFileSync(`/proc/${candidate}/comm`, "utf8").trim().startsWith("WebKitWebProces");
    } catch {
      return false;
    }
  });
  if (pid === undefined) throw new Error("no WebKit web process under the shell");
  return pid;
}

/**
 * A full JavaScript collection in the page's process, which has run by the time the command
 * answers; a canary that nothing holds tells that it did. The short wait lets the freed memory
 * leave the resident set.
 */
export async function collectPageGarbage(shell: RunningShell): Promise<void> {
  await shell.session.execute("window.__mzxCanary = new WeakRef({});", []);
  const answer = await shell.session.evaluate(`window.__MZX__.invoke("test_collect_garbage").then(() => new Promise((done) => setTimeout(done, 250)))`);
  if (answer.err !== undefined) throw new Error(`the page's process was not asked to collect: ${String(answer.err)}`);
  if (await shell.session.execute<boolean>("return window.__mzxCanary.deref() !== undefined", [])) throw new Error("the page's process did not collect");
}
