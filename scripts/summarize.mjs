// Adds up every result file of a test run (Vitest JSON, JUnit XML) into one closing line.
import { readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";

const folder = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
// Names of what failed, so a red run says where to look without its whole log.
const failures = [];

function attribute(tag, name) {
  return new RegExp(`\\b${name}="([^"]*)"`).exec(tag)?.[1];
}

const unescapeXml = (text) =>
  text.replace(/&(lt|gt|quot|apos|amp|#(\d+));/g, (_, name, code) => (code ? String.fromCharCode(Number(code)) : { lt: "<", gt: ">", quot: '"', apos: "'", amp: "&" }[name]));

// The first line of a failure's message and, when the stack shows it, where in the test file it
// was raised: CI keeps only the end of the log, so the reason sits beside the name.
function reason(message, file) {
  const lines = String(message ?? "")
    .replace(/\u001b\[[0-9;]*m/g, "")
    .split("\n")
    .map((line) => line.trim());
  const first = lines.find((line) => line !== "") ?? "";
  const name = file ? basename(file) : undefined;
  const at = name ? lines.find((line) => line.includes(name) && /:\d+:\d+/.test(line)) : undefined;
  const text = at ? `${first} (${at.replace(/^at\s+/, "")})` : first;
  return text.length > 400 ? `${text.slice(0, 399)}…` : text;
}

function countJUnit(xml, source) {
  for (const match of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[2] ?? "";
    const head = match[0].slice(0, match[0].indexOf(">"));
    if (/<(failure|error)\b/.test(body)) {
      failed++;
      const name = [attribute(head, "classname"), attribute(head, "name")].filter(Boolean).join(" ");
      const message = attribute(/<(?:failure|error)\b[^>]*/.exec(body)[0], "message");
      failures.push({ name: `${source}: ${name}`, why: message && reason(unescapeXml(message)) });
    } else if (/<skipped\b/.test(body) || /status="(notrun|disabled|skipped)"/.test(head)) skipped++;
    else passed++;
  }
}

function countVitest(report, source) {
  for (const file of report.testResults ?? []) {
    const failedTests = (file.assertionResults ?? []).filter((test) => test.status === "failed");
    for (const test of failedTests) {
      failures.push({ name: `${source}: ${file.name} > ${test.fullName ?? test.title}`, why: reason(test.failureMessages?.[0], file.name) });
    }
    if (file.status === "failed" && failedTests.length === 0) {
      failures.push({ name: `${source}: ${file.name}: ${String(file.message ?? "failed").split("\n")[0]}` });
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

for (const { name, why } of failures) {
  console.error(`failed: ${name}`);
  if (why) console.error(`  why: ${why}`);
}

console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
