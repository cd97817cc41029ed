// The bridge against a loopback HTTP POST from Node, on the echo shell.
// Run: scripts/with-desktop-session npm run bench:shell
import { createServer } from "node:http";
import { resolve } from "node:path";

import { afterAll, bench, describe } from "vitest";

import { launchShell } from "../../e2e/support/shell.ts";

const echoShell = resolve(process.env.MZX_ECHO_SHELL_BINARY ?? "build/dev/bench/shell/mzx-echo-shell");
const roundTrips = 100;
const bodyBytes = 1 << 20;
const bodies = 16;
const options = { iterations: 10, time: 0, warmupIterations: 1 };

// Started on first use: the echo shell, and a loopback server that echoes POST bodies.
const ready = (async () => {
  const shell = await launchShell({ binary: echoShell });
  await shell.session.setTimeouts({ script: 120_000 });
  const server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (c: Buffer) => chunks.push(c));
    request.on("end", () => {
      response.writeHead(200, { "content-type": "application/octet-stream" });
      response.end(Buffer.concat(chunks));
    });
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  const origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  return { shell, server, origin };
})();

afterAll(async () => {
  const { shell, server } = await ready;
  await shell.close();
  await new Promise((done) => server.close(done));
});

async function inPage(script: string) {
  const { shell } = await ready;
  const result = await shell.session.evaluate(script);
  if (result.err !== undefined) throw new Error(String(result.err));
}

describe("bridge against loopback HTTP", () => {
  bench(
    `bridge: ${roundTrips} JSON round trips`,
    () =>
      inPage(`(async () => {
        for (let i = 0; i < ${roundTrips}; i++) await window.__MZX__.invoke("echo_sync", { value: i });
      })()`),
    options,
  );
  bench(
    `loopback HTTP POST: ${roundTrips} round trips`,
    async () => {
      const { origin } = await ready;
      for (let i = 0; i < roundTrips; i++) {
        const body = JSON.stringify({ value: i });
        await (await fetch(origin, { method: "POST", body })).arrayBuffer();
      }
    },
    options,
  );
});

describe("byte bodies against loopback HTTP", () => {
  bench(
    `bridge: ${bodies} × 1 MiB byte bodies echoed`,
    () =>
      inPage(`(async () => {
        const body = new Uint8Array(${bodyBytes});
        for (let i = 0; i < ${bodies}; i++) await window.__MZX__.invoke("echo_bytes", body);
      })()`),
    options,
  );
  bench(
    `loopback HTTP POST: ${bodies} × 1 MiB echoed`,
    async () => {
      const { origin } = await ready;
      const body = new Uint8Array(bodyBytes);
      for (let i = 0; i < bodies; i++) await (await fetch(origin, { method: "POST", body })).arrayBuffer();
    },
    options,
  );
});
