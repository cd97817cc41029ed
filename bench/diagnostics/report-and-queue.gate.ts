// Speed goals of report logs and the error queue, checked in CI as ratios within one run:
// sanitising a log (decode, scrub the whole text, encode, cut) grows about 4x from 1 to 4 MiB
// (goal 4.5x, reported; the gate at 8x fails a quadratic 16x, not a loaded machine's noise),
// and adding to a full queue costs about one parse and stringify of its text (goal 1.3x,
// reported; the gate at 2.5x fails a second pass over the text, not one machine's slower parse
// of the stored text inside the change, seen at 1.5x on some machines).
// Cases run in interleaved rounds and the fastest round of each is kept; the heap is collected
// before each, or the young-generation collections that one case's garbage makes fall on the next.
import { afterAll, describe, expect, it } from "vitest";

import { DiagnosticsQueue, QUEUE_STORAGE_KEY } from "../../web/diagnostics/diagnostics-queue.ts";
import { queuedEntry } from "../../web/diagnostics/queue-fixtures.ts";
import { sanitiseLog } from "../../web/diagnostics/report-files.ts";
import { KIB } from "./scrubber-inputs.ts";

const ROUNDS = 15;
const GOALS = { logGrowth: 4.5, logGrowthGate: 8, queueAdd: 1.3, queueAddGate: 2.5 };
const MIB = 1024 * KIB;

const LOG_LINES = [
  "2026-12-16T01:02:03.456Z INFO mirtolex_console::commands: attachment_put finished in 812 ms",
  "2026-12-16T01:02:03.912Z WARN webview: request to https://api.example.com/v1/runs?page=2 took 3,204 ms",
  "2026-12-16T01:02:04.001Z ERROR page: secret_get failed for /home/jane/.config (Authorization: Bearer abcdefgh12345678)",
];

function logOf(size: number): Uint8Array {
  const text = `${LOG_LINES.join("\n")}\n`;
  return new TextEncoder().encode(text.repeat(Math.ceil(size / text.length)).slice(0, size));
}

const collect = (globalThis as { gc?: () => void }).gc ?? (() => {});

async function fastestOf(cases: Record<string, () => unknown>): Promise<Map<string, number>> {
  const fastest = new Map<string, number>();
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, run] of Object.entries(cases)) {
      collect();
      const started = performance.now();
      await run();
      fastest.set(name, Math.min(fastest.get(name) ?? Infinity, performance.now() - started));
    }
  }
  return fastest;
}

const lines: string[] = [];
afterAll(() => console.log(lines.join("\n")));

describe("report log sanitising", () => {
  it("grows linearly from 1 to 4 MiB", async () => {
    const small = logOf(MIB);
    const large = logOf(4 * MIB);
    const decoder = new TextDecoder();
    const encoder = new TextEncoder();
    const times = await fastestOf({
      "sanitise 1 MiB": () => sanitiseLog(small),
      "sanitise 4 MiB": () => sanitiseLog(large),
      "decode and encode 4 MiB": () => encoder.encode(decoder.decode(large)),
    });
    const [one, four, baseline] = ["sanitise 1 MiB", "sanitise 4 MiB", "decode and encode 4 MiB"].map((name) => times.get(name)!);
    lines.push(
      `log sanitising: 1 MiB ${one!.toFixed(1)} ms, 4 MiB ${four!.toFixed(1)} ms (${(four! / one!).toFixed(2)}x, goal <= ${GOALS.logGrowth}); ` +
        `decode and encode alone 4 MiB ${baseline!.toFixed(1)} ms (sanitising ${(four! / baseline!).toFixed(1)}x)`,
    );
    expect(four! / one!).toBeLessThanOrEqual(GOALS.logGrowthGate);
  });
});

describe("the error queue", () => {
  it("adds to a full queue for little more than one parse and stringify of its text", async () => {
    const values = new Map<string, string>();
    const storage = {
      getItem: async (key: string) => values.get(key) ?? null,
      setItem: async (key: string, value: string) => void values.set(key, value),
      removeItem: async (key: string) => void values.delete(key),
    };
    const queue = new DiagnosticsQueue({ storage });
    const crumbs = Array.from({ length: 20 }, (_, i) => ({
      time: new Date().toISOString(),
      category: "api",
      level: "info" as const,
      message: `RunService/GetRun ${i}`,
      data: { method: "RunService/GetRun", code: "ok", duration_ms: "12" },
    }));
    for (let i = 0; i < 200; i++) await queue.add(queuedEntry(`fill-${i}`, { event: { breadcrumbs: crumbs } }));
    let next = 0;
    const text = values.get(QUEUE_STORAGE_KEY)!;
    const times = await fastestOf({
      "add to a full queue": () => queue.add(queuedEntry(`new-${next++}`, { event: { breadcrumbs: crumbs } })),
      "parse and stringify": () => JSON.stringify(JSON.parse(text)),
    });
    const add = times.get("add to a full queue")!;
    const baseline = times.get("parse and stringify")!;
    lines.push(
      `queue add: ${(text.length / KIB).toFixed(0)} KiB of text, add ${add.toFixed(2)} ms, parse and stringify ${baseline.toFixed(2)} ms ` +
        `(${(add / baseline).toFixed(2)}x, goal <= ${GOALS.queueAdd})`,
    );
    expect(add / baseline).toBeLessThanOrEqual(GOALS.queueAddGate);
  });
});
