// The page side of the typing-while-streaming benchmark, the same in both engines and on the bare
// page: a keystroke runs from its key event's time stamp (the platform's, so time queued behind
// other work counts) to the first animation frame after its input; a frame that shows a change to
// the reply runs from its animation-frame callback to the next task (the engine's style, layout
// and paint of that frame). Serialised into the page, so it uses nothing from outside; results
// are taken and cleared per run.
export function installStreamingProbe(): void {
  type Probe = { keystrokes: number[]; renders: number[]; running: boolean };
  const host = window as unknown as { __mzxStreamProbe?: Probe };
  if (host.__mzxStreamProbe) return;
  const probe: Probe = { keystrokes: [], renders: [], running: false };
  host.__mzxStreamProbe = probe;

  const REPLY = '[data-chat-row][data-message-role="assistant"]';
  let frameAsked = false;
  const observer = new MutationObserver((records) => {
    if (!probe.running || frameAsked) return;
    const rows = document.querySelectorAll(REPLY);
    const reply = rows[rows.length - 1];
    if (!reply || !records.some((record) => reply.contains(record.target))) return;
    frameAsked = true;
    requestAnimationFrame(() => {
      frameAsked = false;
      const frame = performance.now();
      // A timer set from a frame's callbacks runs once the engine has rendered that frame.
      setTimeout(() => {
        if (probe.running) probe.renders.push(performance.now() - frame);
      }, 0);
    });
  });
  const observe = () => observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  if (document.body) observe();
  else document.addEventListener("DOMContentLoaded", observe);

  let keyAt: number | undefined;
  document.addEventListener(
    "keydown",
    (event) => {
      if (probe.running && event.target instanceof HTMLTextAreaElement) keyAt = event.timeStamp;
    },
    true,
  );
  document.addEventListener(
    "input",
    () => {
      const at = keyAt;
      keyAt = undefined;
      if (probe.running && at !== undefined) requestAnimationFrame(() => probe.keystrokes.push(performance.now() - at));
    },
    true,
  );
}

/** Page scripts (function bodies) that drive the probe. */
export const streamingProbeScripts = {
  start: "const p = window.__mzxStreamProbe; p.keystrokes = []; p.renders = []; p.running = true;",
  /** Stops and answers the run's samples. */
  take: "const p = window.__mzxStreamProbe; p.running = false; return { keystrokes: p.keystrokes, renders: p.renders };",
} as const;

export interface StreamingSamples {
  readonly keystrokes: number[];
  readonly renders: number[];
}

const median = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)]! : Number.NaN;
};
const p95 = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))]! : Number.NaN;
};
const round = (value: number) => Math.round(value * 100) / 100;

/** Per scenario: the median of the runs' medians (and p95s), and the sample count. */
export function summarise(runs: readonly number[][]): { median: number; p95: number; samples: number } {
  return { median: round(median(runs.map(median))), p95: round(median(runs.map(p95))), samples: runs.reduce((sum, run) => sum + run.length, 0) };
}

export const ratioOf = (ours: number, baseline: number) => Math.round((ours / baseline) * 100) / 100;

export interface StreamingSteps {
  /** Keystrokes into the idle session. */
  idle(): Promise<StreamingSamples>;
  /** Keystrokes and frames while the reply streams into the session. */
  streaming(): Promise<StreamingSamples>;
  /** Frames of the bare page drawing the same reply. */
  bare(): Promise<StreamingSamples>;
}

/** Runs the three steps `rounds` times, in alternating order so drift in load hits every side, and sums them up. */
export async function alternatedRounds(rounds: number, steps: StreamingSteps) {
  const runs = { idleKeys: [] as number[][], streamingKeys: [] as number[][], streamingFrames: [] as number[][], bareFrames: [] as number[][] };
  const ordered = [
    async () => runs.idleKeys.push((await steps.idle()).keystrokes),
    async () => {
      const samples = await steps.streaming();
      runs.streamingKeys.push(samples.keystrokes);
      runs.streamingFrames.push(samples.renders);
    },
    async () => runs.bareFrames.push((await steps.bare()).renders),
  ];
  for (let round = 0; round < rounds; round += 1) for (const step of round % 2 === 0 ? ordered : [...ordered].reverse()) await step();
  const keystroke = { streaming: summarise(runs.streamingKeys), idle: summarise(runs.idleKeys) };
  const frame = { streaming: summarise(runs.streamingFrames), bare: summarise(runs.bareFrames) };
  return {
    rounds,
    keystrokeMs: { ...keystroke, ratio: ratioOf(keystroke.streaming.median, keystroke.idle.median) },
    frameRenderMs: { ...frame, ratio: ratioOf(frame.streaming.median, frame.bare.median) },
    goals: STREAMING_GOALS,
  };
}

export const STREAMING_GOALS = {
  keystroke: "keystroke to paint while a reply streams <= 1.5 x an idle keystroke",
  frame: "frame render while streaming <= 3 x a bare page drawing the same reply",
} as const;
