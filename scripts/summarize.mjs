// Adds up every result file of a test run (Vitest JSON, JUnit XML) into one closing line.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const folder = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
// Names of what failed, so a red run says where to look without its whole log.
const failures = [];

function attribute(tag, name) {
  return new RegExp(`\\b${name}="([^"]*)"`).exec(tag)?.[1];
}

function countJUnit(xml, source) {
  for (const match of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[2] ?? "";
    const head = match[0].slice(0, match[0].indexOf(">"));
    if (/<(failure|error)\b/.test(body)) {
      failed++;
      const name = [attribute(head, "classname"), attribute(head, "name")].filter(Boolean).join(" ");
      failures.push(`${source}: ${name}`);
    } else if (/<skipped\b/.test(body) || /status="(notrun|disabled|skipped)"/.test(head)) skipped++;
    else passed++;
  }
}

function countVitest(report, source) {
  for (const file of report.testResults ?? []) {
    const failedTests = (file.assertionResults ?? []).filter((test) => test.status === "failed");
    for (const test of failedTests) failures.push(`${source}: ${file.name} > ${test.fullName ?? test.title}`);
    if (file.status === "failed" && failedTests.length === 0) {
      failures.push(`${source}: ${file.name}: ${String(file.message ?? "failed").split("\n")[0]}`);
    }
  }
  passed += report.numPassedTests ?? 0;
  failed += (report.numFailedTests ?? 0) + (report.success === false && !report.numFailedTests ? 1 : 0);
  skipped += (report.numPendingTests ?? 0) + (report.numTodoTests ?? 0);
}

for (const name of readdirSync(folder).sort()) {
  const text = readFileSync(join(folder, name), "utf8");
  if (name.endsWith(".xml")) countJUnit(text, name);
  else if (name.endsWith(".json")) countVitest(JSON.parse(text), name);
}

for (const failure of failures) console.error(`failed: ${failure}`);

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
