// The updater against its baselines, on a 200 MB package: verifying it against `minisign -V`
// (goal ≤ 1.2×), and download, verify and install against a plain curl download of the same
// bytes from the same host (goal ≤ 1.3×). Each side is one process per iteration.
// Run: npx vitest bench --run bench/updater
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { afterAll, bench, describe } from "vitest";

import { startUpdateHost } from "../../testing/update-host/update-host.ts";

const tool = resolve(process.env.MZX_UPDATE_BENCH_BINARY ?? "build/dev/bench/updater/mzx-update-bench");
const packageBytes = 200 * 1024 * 1024;
const options = { iterations: 8, time: 0, warmupIterations: 1 };

const folder = mkdtempSync(join(tmpdir(), "mzx-update-bench-"));
const file = (name: string) => join(folder, name);

// A package signed by minisign, for the verification pair.
execFileSync("minisign", ["-G", "-W", "-f", "-p", file("key.pub"), "-s", file("key.sec")], { stdio: "ignore" });
const bytes = Buffer.alloc(packageBytes);
for (let i = 0; i < bytes.length; i += 4) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
writeFileSync(file("package"), bytes);
execFileSync("minisign", ["-S", "-s", file("key.sec"), "-m", file("package"), "-x", file("package.minisig"),
  "-t", "version:0.14.0"], { stdio: "ignore" });
const configuredKey = readFileSync(file("key.pub")).toString("base64");

// The host serves the same bytes for the download pair.
const hosted = (async () => {
  const host = await startUpdateHost();
  const published = host.publish({ version: "0.14.0", bytes });
  host.serveManifest(published.manifest);
  return { host, url: published.url };
})();

afterAll(async () => {
  const { host } = await hosted;
  await host.close();
  rmSync(folder, { recursive: true, force: true });
});

function freshPrefix(): string {
  const prefix = file("prefix");
  rmSync(prefix, { recursive: true, force: true });
  mkdirSync(join(prefix, "versions", "0.13.0"), { recursive: true });
  writeFileSync(join(prefix, "versions", "0.13.0", "mirtolex-console"), "old");
  symlinkSync("versions/0.13.0", join(prefix, "current"));
  return prefix;
}

describe("verifying a 200 MB package", () => {
  bench("ours: verify", () => {
    execFileSync(tool, ["verify", configuredKey, file("package"), file("package.minisig"), "0.14.0"]);
  }, options);
  bench("baseline: minisign -V", () => {
    execFileSync("minisign", ["-V", "-q", "-p", file("key.pub"), "-m", file("package"), "-x", file("package.minisig")]);
  }, options);
});

describe("fetching a 200 MB package from the update host", () => {
  bench("ours: download, verify and install", async () => {
    const { host } = await hosted;
    await run(tool, ["stage", String(host.port), host.ca.caFile, host.configuredKey, freshPrefix()]);
  }, options);
  bench("baseline: curl download", async () => {
    const { host, url } = await hosted;
    await run("curl", ["-sSf", "--cacert", host.ca.caFile, "--connect-to", `download.mirtolex.com:443:127.0.0.1:${host.port}`,
      "-o", file("curl-download"), url]);
  }, options);
});

// Asynchronous, so that the host in this process keeps serving.
async function run(program: string, args: string[]) {
  await new Promise<void>((done, fail) => {
    const child = spawn(program, args, { stdio: ["ignore", "ignore", "inherit"] });
    child.on("error", fail);
    child.on("close", (status) => (status === 0 ? done() : fail(new Error(`${program} exited with ${status}`))));
  });
}
