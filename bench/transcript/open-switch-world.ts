// The open and switch benchmarks' world, shared by the Chromium and the shell runs: ended sessions
// of MZX_BENCH_OPEN_SIZES stored messages (two of the first size, to switch between) beside two
// 2-message sessions as the baseline, and the page-side probe that notes when a session's first
// screen is up. A session is up when its view shows its rows and the list has settled.
import { scriptThreadHistories, type ControlPlane } from "../../testing/control-plane/index.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, type SidebarWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { secondThreadTurns, storedTurns } from "./transcript-inputs.ts";

/** The sizes opened, largest last; the first is also the size switched between. */
export const OPEN_SIZES = (process.env.MZX_BENCH_OPEN_SIZES ?? "10000,50000").split(",").map(Number);
/** Each figure runs next to its baseline this many times, alternated. */
export const PAIRS = Number(process.env.MZX_BENCH_PAIRS ?? 7);
/** Switch pairs in the memory run. */
export const MEMORY_PAIRS = Number(process.env.MZX_BENCH_MEMORY_PAIRS ?? 50);
export const BASELINE_MESSAGES = 2;

export const bigRun = (size: number, which: "a" | "b" = "a") => `r-big-${size}-${which}`;
export const SMALL_A = "r-small-a";
export const SMALL_B = "r-small-b";
/** A text of the last stored turn of each session's thread, which the first screen shows. */
export const lastPrompt = (messages: number, tag: "a" | "b") => `Task ${tag}${messages / 2 - 1}:`;

interface Thread {
  readonly runId: string;
  readonly threadId: string;
  readonly messages: number;
  readonly tag: "a" | "b";
}

function threads(): Thread[] {
  const [switched] = OPEN_SIZES;
  return [
    ...OPEN_SIZES.map((size) => ({ runId: bigRun(size), threadId: `th-${size}-a`, messages: size, tag: "a" as const })),
    { runId: bigRun(switched!, "b"), threadId: `th-${switched}-b`, messages: switched!, tag: "b" as const },
    { runId: SMALL_A, threadId: "th-small-a", messages: BASELINE_MESSAGES, tag: "a" as const },
    { runId: SMALL_B, threadId: "th-small-b", messages: BASELINE_MESSAGES, tag: "b" as const },
  ];
}

export function seedOpenSwitch(world: SidebarWorld): void {
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  threads().forEach((thread, index) =>
    addRun(world, { id: thread.runId, projectId: "p1", title: `Session of ${thread.messages} (${thread.tag})`, status: RunStatus.SUCCEEDED, primaryThreadId: thread.threadId, createdAt: minutesAgo(30 + index) }),
  );
}

export function scriptOpenSwitchThreads(plane: ControlPlane): void {
  scriptThreadHistories(
    plane,
    threads().map((thread) => ({
      runId: thread.runId,
      threadId: thread.threadId,
      turns: { finishedTurns: thread.tag === "a" ? storedTurns(thread.messages / 2) : secondThreadTurns(thread.messages / 2) },
    })),
  );
}

/**
 * The page's probe; serialised into the page, so it uses nothing from outside. Every frame it
 * looks whether the wanted session is up; `want(runId)` names the next one, and the click that
 * asks for it stamps the start.
 */
export function installSettleProbe(): void {
  type Probe = { want: string; startedAt: number; upAt: number | undefined };
  const host = window as unknown as { __mzxSettle?: Probe };
  if (host.__mzxSettle) return;
  const probe: Probe = { want: "", startedAt: -1, upAt: undefined };
  host.__mzxSettle = probe;
  document.addEventListener("click", (event) => {
    if (probe.upAt === undefined && probe.startedAt === -1) probe.startedAt = event.timeStamp;
  }, true);
  const look = () => {
    if (probe.want !== "" && probe.upAt === undefined && probe.startedAt >= 0) {
      const view = document.querySelector(`[data-slot="session-view"][data-run-id="${probe.want}"]`);
      const list = view?.querySelector("[data-transcript-list]");
      if (list && !list.hasAttribute("aria-busy") && list.querySelector("[data-chat-row]")) probe.upAt = performance.now();
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

export const settleScripts = {
  /** Names the session the next click opens; the click stamps the start. */
  want: (runId: string) => `const probe = window.__mzxSettle; probe.want = ${JSON.stringify(runId)}; probe.startedAt = -1; probe.upAt = undefined;`,
  /** Ms from the click to the first screen; null while not up. */
  elapsed: "const probe = window.__mzxSettle; return probe.upAt === undefined || probe.startedAt < 0 ? null : probe.upAt - probe.startedAt;",
} as const;

export const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
};

/** The least-squares slope of `values` over their index. */
export function slope(values: readonly number[]): number {
  const mean = (list: readonly number[]) => list.reduce((sum, value) => sum + value, 0) / list.length;
  const xs = values.map((_, index) => index);
  const mx = mean(xs);
  const my = mean(values);
  return xs.reduce((sum, x, index) => sum + (x - mx) * (values[index]! - my), 0) / xs.reduce((sum, x) => sum + (x - mx) ** 2, 0);
}

const round = (value: number, places = 2) => Math.round(value * 10 ** places) / 10 ** places;

/** One figure beside its baseline: both medians and their ratio, with the goal. */
export function figure(name: string, measured: readonly number[], baseline: readonly number[], goal: number) {
  const ratio = median(measured) / median(baseline);
  return { figure: name, medianMs: round(median(measured), 1), baselineMs: round(median(baseline), 1), ratio: round(ratio), goal: `<= ${goal}x`, samples: measured.map((value) => round(value, 1)), baselineSamples: baseline.map((value) => round(value, 1)) };
}

export const mib = (bytes: number) => round(bytes / 2 ** 20);

/** How one engine opens a session in a freshly loaded console, switches to one, and reads its memory. */
export interface OpenSwitchDriver {
  open(runId: string): Promise<number>;
  switchTo(runId: string): Promise<number>;
  /** The engine's memory figure in bytes, after a collection. */
  memory(): Promise<number>;
  /** Waits until the session switched to last shows its first screen. */
  shown(runId: string, lastPrompt: string): Promise<void>;
}

/** Both engines' plan: every open size and the switch pair beside 2-message sessions, then memory over switch pairs. */
export async function measureOpenAndSwitch(driver: OpenSwitchDriver, memoryName: string) {
  const figures = [];
  // One unmeasured open of each warms the caches both sides share (the page's files, the fonts).
  await driver.open(SMALL_A);
  for (const size of OPEN_SIZES) await driver.open(bigRun(size));
  for (const size of OPEN_SIZES) {
    const big: number[] = [];
    const small: number[] = [];
    for (let pair = 0; pair < PAIRS; pair += 1) {
      // Alternated, the order swapped every pair.
      if (pair % 2 === 0) {
        small.push(await driver.open(SMALL_A));
        big.push(await driver.open(bigRun(size)));
      } else {
        big.push(await driver.open(bigRun(size)));
        small.push(await driver.open(SMALL_A));
      }
    }
    figures.push(figure(`open a ${size}-message session`, big, small, size >= 50_000 ? 1.6 : 1.3));
  }

  const [size] = OPEN_SIZES as [number];
  const pairOf = async (a: string, b: string) => (await driver.switchTo(b)) + (await driver.switchTo(a));
  await driver.open(bigRun(size));
  await pairOf(bigRun(size), bigRun(size, "b"));
  await pairOf(SMALL_A, SMALL_B);
  const big: number[] = [];
  const small: number[] = [];
  for (let pair = 0; pair < PAIRS; pair += 1) {
    big.push(await pairOf(bigRun(size), bigRun(size, "b")));
    small.push(await pairOf(SMALL_A, SMALL_B));
  }
  figures.push(figure(`switch between two ${size}-message sessions (a pair)`, big, small, 1.3));
  // The first screen is the end of the thread.
  await driver.shown(SMALL_A, lastPrompt(BASELINE_MESSAGES, "a"));

  // Memory once per switch pair; its growth is the least-squares slope.
  const memory = async (a: string, b: string) => {
    await pairOf(a, b);
    const sizes = [await driver.memory()];
    for (let pair = 0; pair < MEMORY_PAIRS; pair += 1) {
      await pairOf(a, b);
      sizes.push(await driver.memory());
    }
    return sizes;
  };
  const bigSizes = await memory(bigRun(size), bigRun(size, "b"));
  const smallSizes = await memory(SMALL_A, SMALL_B);
  figures.push({
    figure: `${memoryName} per switch pair over ${MEMORY_PAIRS} pairs (${size} messages)`,
    growthPerPairMiB: mib(slope(bigSizes)),
    baselineGrowthPerPairMiB: mib(slope(smallSizes)),
    goal: "<= 0.2 MiB a pair",
    sizeMiB: { first: mib(bigSizes[0]!), last: mib(bigSizes.at(-1)!), baselineFirst: mib(smallSizes[0]!), baselineLast: mib(smallSizes.at(-1)!) },
  });
  return figures;
}
