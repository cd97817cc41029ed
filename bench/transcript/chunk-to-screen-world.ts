// The chunk-to-screen benchmark's world, shared by the Chromium and the shell runs: two running
// sessions, one whose stored thread holds MZX_BENCH_CHUNK_MESSAGES messages and one of 2, both
// answered by the streaming sandbox agent of the long-session benchmark. Each turn streams
// MZX_BENCH_CHUNK_CHUNKS chunks 5 ms apart; its figure is the median chunk's latency from the
// socket's message to the first frame that shows it (the long-session probe).
import { scriptThreadHistories, type ControlPlane } from "../../testing/control-plane/index.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, type SidebarWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { figure, PAIRS } from "./open-switch-world.ts";
import { storedTurns } from "./transcript-inputs.ts";

export const BIG_MESSAGES = Number(process.env.MZX_BENCH_CHUNK_MESSAGES ?? 10_000);
/** Chunks of each streamed reply. */
export const TURN_CHUNKS = Number(process.env.MZX_BENCH_CHUNK_CHUNKS ?? 200);
export const BIG_RUN = "r-chunks-big";
export const SMALL_RUN = "r-chunks-small";

export function seedChunkSessions(world: SidebarWorld): void {
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  addRun(world, { id: BIG_RUN, projectId: "p1", title: `Session of ${BIG_MESSAGES}`, status: RunStatus.RUNNING, primaryThreadId: "th-chunks-big", createdAt: minutesAgo(30) });
  addRun(world, { id: SMALL_RUN, projectId: "p1", title: "Session of 2", status: RunStatus.RUNNING, primaryThreadId: "th-chunks-small", createdAt: minutesAgo(31) });
}

export function scriptChunkThreads(plane: ControlPlane): void {
  scriptThreadHistories(plane, [
    { runId: BIG_RUN, threadId: "th-chunks-big", turns: { finishedTurns: storedTurns(BIG_MESSAGES / 2) } },
    { runId: SMALL_RUN, threadId: "th-chunks-small", turns: { finishedTurns: storedTurns(1, { seed: 7 }) } },
  ]);
}

export const chunkScripts = {
  /** Forgets the last reply's chunks and starts counting. */
  start: "window.__mzxProbe.reset(); window.__mzxProbe.running = true;",
  stop: "window.__mzxProbe.running = false;",
  /** The median chunk's latency of the reply just streamed. */
  median: `
    const probe = window.__mzxProbe;
    const latencies = [];
    probe.arrivals.forEach((arrived, index) => { const painted = probe.painted[index]; if (arrived !== undefined && painted !== undefined) latencies.push(painted - arrived); });
    latencies.sort((a, b) => a - b);
    return latencies.length ? latencies[Math.floor(latencies.length / 2)] : null;`,
} as const;

/** Both engines' plan: one warm-up turn in each session, then alternated pairs of streamed turns. */
export async function measureChunkToScreen(streamInto: (runId: string) => Promise<number>) {
  await streamInto(SMALL_RUN);
  await streamInto(BIG_RUN);
  const big: number[] = [];
  const small: number[] = [];
  for (let pair = 0; pair < PAIRS; pair += 1) {
    // Alternated, the order swapped every pair.
    if (pair % 2 === 0) {
      small.push(await streamInto(SMALL_RUN));
      big.push(await streamInto(BIG_RUN));
    } else {
      big.push(await streamInto(BIG_RUN));
      small.push(await streamInto(SMALL_RUN));
    }
  }
  return figure(`chunk to screen at ${BIG_MESSAGES} messages`, big, small, 1.15);
}
