// The page side of importing a 20 MiB compressed transcript (its SHA-256 digest, then the upload
// through the bridge) against `attachment_put` of the same bytes alone, in the console test shell
// with its attachment client routed to the object-storage stand-in. Goal: at most 1.2×.
// Run: npm run bench:shell
import { existsSync } from "node:fs";

import { afterAll, beforeAll, it } from "vitest";

import { makeProfile, launchShell, type RunningShell } from "../../e2e/support/shell.ts";
import { testShellBinary } from "../../e2e/sidebar/world-shell.ts";
import { BUCKET_HOST, startObjectStorage, type ObjectStorage } from "../../testing/object-storage/object-storage.ts";
import { comparisonTable, measured, median } from "./report.ts";

const bytes = 20 << 20;
const rounds = 7;

let storage: ObjectStorage;
let shell: RunningShell;

beforeAll(async () => {
  if (!existsSync(testShellBinary)) throw new Error(`${testShellBinary} is missing: run npm run bench:shell, which builds it`);
  storage = await startObjectStorage();
  const profile = makeProfile();
  profile.env.MZX_TEST_STORAGE_PORT = String(storage.port);
  profile.env.MZX_TEST_STORAGE_CA = storage.ca.caFile;
  profile.env.MZX_TEST_STORAGE_HOSTS = BUCKET_HOST;
  shell = await launchShell({ binary: testShellBinary, profile });
  await shell.session.setTimeouts({ script: 300_000 });
});
afterAll(async () => {
  await shell?.close();
  await storage?.close();
});

it("imports' page work against the bare upload", async () => {
  const target = await storage.presignPut("bench/transcript.jsonl.gz", "application/gzip");
  const header = JSON.stringify({ url: target.url, headers: target.headers });
  // Rounds alternate the two, so a slow patch of the machine weighs on both alike.
  const result = await shell.session.evaluate<{ page: number[]; bare: number[] }>(`(async () => {
    const body = new Uint8Array(${bytes});
    for (let at = 0; at < body.length; at += 65536) crypto.getRandomValues(body.subarray(at, at + 65536));
    const put = () => window.__MZX__.invoke("attachment_put", body, { headers: { "x-mzx-attachment-target": ${JSON.stringify(header)} } });
    const imported = async () => {
      const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", body));
      const hex = Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
      if (hex.length !== 64) throw new Error("no digest");
      await put();
    };
    const time = async (work) => {
      const started = performance.now();
      await work();
      return performance.now() - started;
    };
    await put();
    const page = [];
    const bare = [];
    for (let round = 0; round < ${rounds}; round++) {
      page.push(await time(imported));
      bare.push(await time(put));
    }
    return { page, bare };
  })()`);
  if (result.err !== undefined) throw new Error(String(result.err));
  const page = measured(result.ok?.page ?? [], "the import's page work");
  const bare = measured(result.ok?.bare ?? [], "the bare upload");
  console.log(
    comparisonTable(`Import upload of ${bytes >> 20} MiB, medians of ${rounds} rounds`, "attachment_put alone", [
      { what: "digest + upload", unit: "ms", product: median(page), baseline: median(bare), compare: "ratio", goal: "≤ 1.2×" },
    ]),
  );
});
