// Runs the native updater tests (the C++ program mzx_updater_host_tests, built with the native
// half) against the update host stand-in, one test per run.
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { listNativeTests, runNative } from "../native-tests.ts";
import { startUpdateHost, type UpdateHost } from "./update-host.ts";

const program = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/src/updater/tests/mzx_updater_host_tests`);

let host: UpdateHost;

beforeAll(async () => {
  host = await startUpdateHost();
});
afterAll(() => host.close());

const nativeTests = listNativeTests(program);

describe("native updater against the update host", () => {
  test("the native test program is built", () => {
    expect(existsSync(program), `${program} is missing: build the native half first`).toBe(true);
    expect(nativeTests.length).toBeGreaterThan(5);
  });

  test.each(nativeTests)("%s", { timeout: 120_000 }, async (name) => {
    const run = await runNative(program, name, {
      MZX_TEST_UPDATE_PORT: String(host.port),
      MZX_TEST_UPDATE_CA: host.ca.caFile,
    }, 120_000);
    expect(run.status, run.stdout + run.stderr).toBe(0);
    expect(run.stdout).toContain("[  PASSED  ] 1 test.");
  });
});
