import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { describe, expect, it } from "vitest";

function summarize(files: Record<string, string>): { line: string; status: number } {
  const folder = mkdtempSync(join(tmpdir(), "summary-"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  try {
    const line = execFileSync("node", ["scripts/summarize.mjs", folder], { encoding: "utf8" });
    return { line: line.trim(), status: 0 };
  } catch (error) {
    const failure = error as { stdout: string; status: number };
    return { line: failure.stdout.trim(), status: failure.status };
  }
}

interface Case {
  name: string;
  files: Record<string, string>;
  line: string;
  status: number;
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
    },
    {
      name: "a run with no test fails",
      files: { "unit.json": JSON.stringify({ numPassedTests: 0, numFailedTests: 0 }) },
      line: "0 passed, 0 failed",
      status: 1,
    },
    {
      name: "a Vitest run that failed outside any test still counts as a failure",
      files: { "unit.json": JSON.stringify({ numPassedTests: 3, numFailedTests: 0, success: false }) },
      line: "3 passed, 1 failed",
      status: 1,
    },
    {
      name: "all green",
      files: { "unit.json": JSON.stringify({ numPassedTests: 2, numFailedTests: 0 }) },
      line: "2 passed, 0 failed",
      status: 0,
    },
  ])("$name", ({ files, line, status }) => {
    expect(summarize(files)).toEqual({ line, status });
  });
});
