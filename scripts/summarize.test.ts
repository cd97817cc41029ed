import { spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { describe, expect, it } from "vitest";

function summarize(files: Record<string, string>): { line: string; status: number; failures: string[] } {
  const folder = mkdtempSync(join(tmpdir(), "summary-"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  const run = spawnSync("node", ["scripts/summarize.mjs", folder], { encoding: "utf8" });
  const failures = run.stderr.split("\n").filter((line) => line.startsWith("failed: ") || line.startsWith("  why: "));
  return { line: run.stdout.trim(), status: run.status ?? -1, failures };
}

interface Case {
  name: string;
  files: Record<string, string>;
  line: string;
  status: number;
  failures?: string[];
}

describe("test-run summary", () => {
  it.each<Case>([
    {
      name: "adds JUnit and Vitest results",
      files: {
        "ctest.xml": `<testsuite><testcase name="a" status="run"/><testcase name="b" status="run"><failure message="x"/></testcase><testcase name="c" status="notrun"/></testsuite>`,
        "unit.json": JSON.stringify({ numPassedTests: 4, numFailedTests: 0, numPendingTests: 1 }),
      },
      line: "5 passed, 1 failed, 2 skipped",
      status: 1,
      failures: ["failed: ctest.xml: b", "  why: x"],
    },
    {
      name: "a run with no test fails",
      files: { "unit.json": JSON.stringify({ numPassedTests: 0, numFailedTests: 0 }) },
      line: "0 passed, 0 failed",
      status: 1,
    },
    {
      name: "a Vitest run that failed outside any test still counts as a failure",
      files: {
        "unit.json": JSON.stringify({
          numPassedTests: 3,
          numFailedTests: 0,
          success: false,
          testResults: [{ name: "/r/a.test.ts", status: "failed", message: "Cannot find module 'x'\n at …", assertionResults: [] }],
        }),
      },
      line: "3 passed, 1 failed",
      status: 1,
      failures: ["failed: unit.json: /r/a.test.ts: Cannot find module 'x'"],
    },
    {
      name: "failed tests are named on the error stream, the summary stays one line",
      files: {
        "e2e.json": JSON.stringify({
          numPassedTests: 1,
          numFailedTests: 1,
          testResults: [
            {
              name: "/r/e2e/tabs.shell.test.ts",
              status: "failed",
              assertionResults: [
                { status: "passed", fullName: "tabs opens" },
                {
                  status: "failed",
                  fullName: "tabs restores after a restart",
                  failureMessages: [
                    "\u001b[31mAssertionError: expected 'false' to be 'true'\u001b[39m\n    at poll (/r/node_modules/vitest/x.js:1:2)\n    at /r/e2e/tabs.shell.test.ts:41:7\n    at run",
                  ],
                },
              ],
            },
          ],
        }),
        "native.xml": `<testsuite><testcase classname="Secrets" name="roundTrip"><error message="Expected &quot;a&quot; &lt; b"/></testcase></testsuite>`,
      },
      line: "1 passed, 2 failed",
      status: 1,
      failures: [
        "failed: e2e.json: /r/e2e/tabs.shell.test.ts > tabs restores after a restart",
        "  why: AssertionError: expected 'false' to be 'true' (/r/e2e/tabs.shell.test.ts:41:7)",
        "failed: native.xml: Secrets roundTrip",
        '  why: Expected "a" < b',
      ],
    },
    {
      name: "all green",
      files: { "unit.json": JSON.stringify({ numPassedTests: 2, numFailedTests: 0 }) },
      line: "2 passed, 0 failed",
      status: 0,
    },
  ])("$name", ({ files, line, status, failures = [] }) => {
    expect(summarize(files)).toEqual({ line, status, failures });
  });
});
