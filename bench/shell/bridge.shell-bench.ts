// The bridge of the echo shell (the product's page and bridge, a command table that only echoes)
// against WebKit's own fetch from a page to a loopback HTTP server, with Node's HTTP client
// beside it: JSON round trips of a sync and a task command, and 1 MiB byte bodies.
// Run: npm run bench:shell
import { existsSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { resolve } from "node:path";

import { afterAll, beforeAll, it } from "vitest";

import { launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { comparisonTable, measured, median } from "./report.ts";

const echoShell = resolve(process.env.MZX_ECHO_SHELL_BINARY ?? "build/dev/bench/shell/mzx-echo-shell");
const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const batches = 15;
const roundTrips = 200;
const bodyBytes = 1 << 20;
const bodies = 16;

let shell: RunningShell;
let browser: RunningShell;
let server: Server;
let origin: string;

// Serves the baseline's page, and echoes every POST body.
function startEchoServer(): Promise<Server> {
  const echo = createServer((request, response) => {
    if (request.method !== "POST") {
      response.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>fetch baseline</title>");
      return;
    }
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      response.writeHead(200, { "content-type": request.headers["content-type"] ?? "application/octet-stream" });
      response.end(Buffer.concat(chunks));
    });
  });
  return new Promise((done) => echo.listen(0, "127.0.0.1", () => done(echo)));
}

beforeAll(async () => {
  if (!existsSync(echoShell)) throw new Error(`${echoShell} is missing: run npm run bench:shell, which builds it`);
  server = await startEchoServer();
  const address = server.address();
  origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  shell = await launchShell({ binary: echoShell });
  browser = await launchShell({ binary: miniBrowser, waitForLoad: false, args: [] });
  await browser.session.navigate(`${origin}/`);
  for (const each of [shell, browser]) await each.session.setTimeouts({ script: 300_000 });
});
afterAll(async () => {
  await shell?.close();
  await browser?.close();
  await new Promise((done) => server?.close(done));
});

/** Runs `call` (an async function expression of the page) in batches; milliseconds per call. */
async function perCall(target: RunningShell, call: string, count: number, setup = ""): Promise<number[]> {
  const result = await target.session.evaluate<number[]>(`(async () => {
    ${setup}
    const call = ${call};
    const perCall = [];
    await call(0);
    for (let batch = 0; batch < ${batches}; batch++) {
      const started = performance.now();
      for (let i = 0; i < ${count}; i++) await call(i);
      perCall.push((performance.now() - started) / ${count});
    }
    return perCall;
  })()`);
  if (result.err !== undefined) throw new Error(String(result.err));
  return measured(result.ok ?? [], call);
}

async function nodePerCall(body: () => Uint8Array<ArrayBuffer> | string, count: number): Promise<number[]> {
  const perCallMs: number[] = [];
  for (let batch = 0; batch < batches; batch++) {
    const started = performance.now();
    for (let i = 0; i < count; i++) await (await fetch(origin, { method: "POST", body: body() })).arrayBuffer();
    perCallMs.push((performance.now() - started) / count);
  }
  return perCallMs;
}

it("round-trips JSON and byte bodies", async () => {
  const bytesSetup = `const body = new Uint8Array(${bodyBytes}); for (let i = 0; i < body.length; i++) body[i] = i & 255;`;
  const jsonFetch = `async (i) => (await fetch("${origin}/", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ value: i }) })).json()`;
  const bytesFetch = `async () => (await fetch("${origin}/", { method: "POST", body })).arrayBuffer()`;

  const sync = median(await perCall(shell, `(i) => window.__MZX__.invoke("echo_sync", { value: i })`, roundTrips));
  const task = median(await perCall(shell, `(i) => window.__MZX__.invoke("echo_task", { value: i })`, roundTrips));
  const pageJson = median(await perCall(browser, jsonFetch, roundTrips));
  const nodeJson = median(await nodePerCall(() => JSON.stringify({ value: 1 }), roundTrips));
  const bridgeBytes = median(await perCall(shell, `() => window.__MZX__.invoke("echo_bytes", body)`, bodies, bytesSetup));
  const pageBytes = median(await perCall(browser, bytesFetch, bodies, bytesSetup));
  const nodeBody = new Uint8Array(bodyBytes);
  const nodeBytes = median(await nodePerCall(() => nodeBody, bodies));

  const rows = (baseline: number, bytesBaseline: number) => [
    { what: "JSON round trip, sync command", unit: "ms", compare: "ratio" as const, goal: "≤ 1 ms", product: sync, baseline },
    { what: "JSON round trip, task command", unit: "ms", compare: "ratio" as const, goal: "≤ 1 ms", product: task, baseline },
    { what: "1 MiB byte body echoed", unit: "ms", compare: "ratio" as const, goal: "≤ 1.00×", product: bridgeBytes, baseline: bytesBaseline },
  ];
  console.log(
    [
      comparisonTable(`Bridge, medians of ${batches} batches, per call (${echoShell})`, "page fetch", rows(pageJson, pageBytes)),
      "",
      comparisonTable("The same against Node's HTTP client", "Node fetch", rows(nodeJson, nodeBytes)),
    ].join("\n"),
  );
}, 600_000);
