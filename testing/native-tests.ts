// Runs the cases of a native GoogleTest program (built with the native half) one at a time, for
// Vitest tests that start the stand-in the program talks to.
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";

/** "Suite.Case" names of the program, none when it is not built. */
export function listNativeTests(program: string): string[] {
  if (!existsSync(program)) return [];
  const listing = spawnSync(program, ["--gtest_list_tests"], { encoding: "utf8" }).stdout;
  const names: string[] = [];
  let suite = "";
  for (const line of listing.split("\n")) {
    if (/^\S.*\.$/.test(line)) suite = line.trim();
    else if (line.startsWith("  ")) names.push(suite + line.trim().split(/\s+/)[0]);
  }
  return names;
}

/** Asynchronous, so that a stand-in in this process keeps answering while the program runs. */
export function runNative(
  program: string,
  filter: string,
  env: Record<string, string>,
  timeoutMs = 60_000,
): Promise<{ status: number | null; stdout: string; stderr: string }> {
  return new Promise((done, fail) => {
    const child = spawn(program, [`--gtest_filter=${filter}`], { env: { ...process.env, ...env }, timeout: timeoutMs });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk: Buffer) => (stdout += chunk));
    child.stderr.on("data", (chunk: Buffer) => (stderr += chunk));
    child.on("error", fail);
    child.on("close", (status) => done({ status, stdout, stderr }));
  });
}
