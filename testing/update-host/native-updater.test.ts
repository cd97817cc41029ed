// Runs the native updater tests (the C++ program mzx_updater_host_tests, built with the native
// half) against the update host stand-in, one test per run.
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { startUpdateHost, type UpdateHost } from "./update-host.ts";

const program = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/src/updater/tests/mzx_updater_host_tests`);

function listNativeTests(): string[] {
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

let host: UpdateHost;

beforeAll(async () => {
  host = await startUpdateHost();
});
afterAll(() => host.close());

// Asynchronous, so that the host in this process keeps answering while the program runs.
function runNative(filter: string): Promise<{ status: number | null; output: string }> {
  return new Promise((done, fail) => {
    const child = spawn(program, [`--gtest_filter=${filter}`], {
      env: { ...process.env, MZX_TEST_UPDATE_PORT: String(host.port), MZX_TEST_UPDATE_CA: host.ca.caFile },
      timeout: 120_000,
    });
    let output = "";
    child.stdout.on("data", (chunk: Buffer) => (output += chunk));
    child.stderr.on("data", (chunk: Buffer) => (output += chunk));
    child.on("error", fail);
    child.on("close", (status) => done({ status, output }));
  });
}

const nativeTests = listNativeTests();

describe("native updater against the update host", () => {
  test("the native test program is built", () => {
    expect(existsSync(program), `${program} is missing: build the native half first`).toBe(true);
    expect(nativeTests.length).toBeGreaterThan(5);
  });

  test.each(nativeTests)("%s", { timeout: 120_000 }, async (name) => {
    const run = await runNative(name);
    expect(run.status, run.output).toBe(0);
    expect(run.output).toContain("[  PASSED  ] 1 test.");
  });
});
