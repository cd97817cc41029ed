// The long-session benchmark's world, shared by the Chromium and the shell runs: a running session
// whose stored thread holds MZX_BENCH_MESSAGES messages, a second, ended session of the same size
// to switch to, and a sandbox agent that answers a prompt by streaming MZX_BENCH_CHUNKS chunks
// 5 ms apart. `installProbe` is the page side: it runs in either engine.
import { scriptThreadHistories, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, type SidebarWorld } from "../../e2e/sidebar/sidebar-world.ts";
import { secondThreadTurns, storedTurns, streamingScript } from "./transcript-inputs.ts";

export const MESSAGES = Number(process.env.MZX_BENCH_MESSAGES ?? 10_000);
export const CHUNKS = Number(process.env.MZX_BENCH_CHUNKS ?? 2_000);
export const LONG_RUN = "r-long";
export const OTHER_RUN = "r-other";
export const PROMPT = "stream the long answer";

export function seedLongSessions(world: SidebarWorld): void {
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  addRun(world, { id: LONG_RUN, projectId: "p1", title: "The long session", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(30) });
  addRun(world, { id: OTHER_RUN, projectId: "p1", title: "The other session", status: RunStatus.SUCCEEDED, primaryThreadId: "th_2", createdAt: minutesAgo(60) });
}

export function scriptLongThreads(plane: ControlPlane): void {
  const turns = MESSAGES / 2;
  scriptThreadHistories(plane, [
    { turns: { finishedTurns: storedTurns(turns) }, runId: LONG_RUN, threadId: "th_1" },
    { turns: { finishedTurns: secondThreadTurns(turns) }, runId: OTHER_RUN, threadId: "th_2" },
  ]);
}

/** A sandbox whose agent streams the script's chunks on schedule (late chunks do not bunch up the rest). */
export function startStreamingSandbox(chunks: number = CHUNKS): Promise<ChatSandbox> {
  const script = streamingScript(chunks, 5);
  return startChatSandbox({
    loadSession: true,
    agent: {
      prompt: async (turn) => {
        if (turn.text !== PROMPT) return { stopReason: "end_turn" };
        const start = performance.now();
        for (const [index, text] of script.chunks.entries()) {
          const due = start + index * script.intervalMs;
          const wait = due - performance.now();
          if (wait > 0) await new Promise((done) => setTimeout(done, wait));
          await turn.client.notify("session/update", { sessionId: turn.sessionId, update: { sessionUpdate: "agent_message_chunk", content: { type: "text", text } } });
        }
        return { stopReason: "end_turn" };
      },
    },
  });
}

export interface ProbeFigures {
  readonly chunks: number;
  readonly shown: number;
  readonly latencyMs: { readonly median: number; readonly p95: number; readonly max: number };
  /** Each chunk's latency in three: waiting for its flush, the flush until the DOM shows it, the DOM until the frame. */
  readonly latencySplitMs: Readonly<Record<"toFlush" | "flushToDom" | "domToFrame", { readonly median: number; readonly p95: number }>>;
  readonly flushMs: { readonly count: number; readonly median: number; readonly p95: number; readonly max: number };
  readonly renderMs: { readonly count: number; readonly median: number; readonly p95: number; readonly max: number };
  readonly lagMs: { readonly max: number; readonly over50: number; readonly samples: number };
  readonly keystrokeMs: { readonly count: number; readonly median: number; readonly p95: number; readonly max: number };
  readonly busyFraction: number;
  /** `sincePromptMs`: when each began, counted from the prompt's Enter key. */
  readonly longTasks: { readonly supported: boolean; readonly count: number; readonly maxMs: number; readonly sincePromptMs: readonly number[] };
}

/**
 * Installs the page's probes; serialised into the page, so it uses nothing from outside. Chunk
 * latency runs from the socket's message event that carried the chunk to the first animation
 * frame after the DOM shows its token, and is split at the flush that took it and at the DOM's
 * showing it; a flush runs from the controller's flush mark to the
 * mutation callback of its commit; the rendering of a frame that shows a chunk runs from its
 * animation-frame callback to the next task (the engine's style, layout and paint of that frame);
 * a keystroke in the composer runs from its key event to the first
 * animation frame after its input; one timer sampler measures event-loop lag and the busy share
 * in both engines; Long Tasks, where the engine has them, cross-check it.
 */
export function installProbe(): void {
  type Probe = {
    arrivals: number[];
    flushed: number[];
    shownAt: number[];
    painted: number[];
    flushes: number[];
    renders: number[];
    keystrokes: number[];
    lags: number[];
    gaps: number[];
    longTasks: number[];
    longTaskStarts: number[];
    promptAt: number | undefined;
    longTasksSupported: boolean;
    running: boolean;
    probes: WeakRef<object>[];
    /** Forgets the chunks seen, for the next streamed reply. */
    reset: () => void;
  };
  const host = window as unknown as { __mzxProbe?: Probe };
  if (host.__mzxProbe) return;
  const probe: Probe = { arrivals: [], flushed: [], shownAt: [], painted: [], flushes: [], renders: [], keystrokes: [], lags: [], gaps: [], longTasks: [], longTaskStarts: [], promptAt: undefined, longTasksSupported: false, running: false, probes: [], reset: () => {} };
  host.__mzxProbe = probe;
  const token = (index: number) => `k${String(index).padStart(5, "0")}`;

  const Native = window.WebSocket;
  class ProbedSocket extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      // Added before the page's own listener, so it runs first.
      this.addEventListener("message", (event: MessageEvent) => {
        if (!probe.running || typeof event.data !== "string") return;
        const at = performance.now();
        for (const match of event.data.matchAll(/k(\d{5}) /g)) {
          const index = Number(match[1]);
          if (probe.arrivals[index] === undefined) probe.arrivals[index] = at;
        }
      });
    }
  }
  window.WebSocket = ProbedSocket as typeof WebSocket;

  let next = 0;
  let pairedFlush = -1;
  probe.reset = () => {
    for (const list of [probe.arrivals, probe.flushed, probe.shownAt, probe.painted, probe.flushes, probe.renders, probe.keystrokes, probe.lags, probe.gaps, probe.longTasks, probe.longTaskStarts]) list.length = 0;
    probe.promptAt = undefined;
    next = 0;
  };
  const observer = new MutationObserver(() => {
    if (!probe.running) return;
    const at = performance.now();
    const mark = performance.getEntriesByName("mzx:transcript-flush").at(-1);
    if (mark && mark.startTime !== pairedFlush && mark.startTime <= at) {
      pairedFlush = mark.startTime;
      probe.flushes.push(at - mark.startTime);
    }
    const rows = document.querySelectorAll('[data-chat-row][data-message-role="assistant"]');
    const text = rows[rows.length - 1]?.textContent ?? "";
    const newlyShown: number[] = [];
    while (probe.arrivals[next] !== undefined && text.includes(token(next))) newlyShown.push(next++);
    for (const index of newlyShown) {
      probe.shownAt[index] = at;
      if (mark) probe.flushed[index] = mark.startTime;
    }
    if (newlyShown.length > 0) {
      requestAnimationFrame(() => {
        const frame = performance.now();
        for (const index of newlyShown) probe.painted[index] = frame;
        // A timer set from a frame's callbacks runs once the engine has rendered that frame (a
        // message port would not do: WebKit may carry its messages through another process).
        setTimeout(() => {
          if (probe.running) probe.renders.push(performance.now() - frame);
        }, 0);
      });
    }
  });
  const observe = () => observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  if (document.body) observe();
  else document.addEventListener("DOMContentLoaded", observe);

  // The key event's time stamp is the platform's, so time spent queued behind other work counts.
  let keyAt: number | undefined;
  document.addEventListener("keydown", (event) => {
    if (!probe.running || !(event.target instanceof HTMLTextAreaElement)) return;
    keyAt = event.timeStamp;
    if (event.key === "Enter") probe.promptAt ??= event.timeStamp;
  }, true);
  document.addEventListener("input", () => {
    const at = keyAt;
    keyAt = undefined;
    if (probe.running && at !== undefined) requestAnimationFrame(() => probe.keystrokes.push(performance.now() - at));
  }, true);

  const INTERVAL = 10;
  let last = performance.now();
  const sample = () => {
    const now = performance.now();
    if (probe.running) {
      probe.gaps.push(now - last);
      probe.lags.push(Math.max(0, now - last - INTERVAL));
    }
    last = now;
    setTimeout(sample, INTERVAL);
  };
  setTimeout(sample, INTERVAL);

  try {
    new PerformanceObserver((list) => {
      if (!probe.running) return;
      for (const entry of list.getEntries()) {
        probe.longTasks.push(entry.duration);
        probe.longTaskStarts.push(entry.startTime);
      }
    }).observe({ type: "longtask", buffered: false });
    probe.longTasksSupported = PerformanceObserver.supportedEntryTypes.includes("longtask");
  } catch {
    probe.longTasksSupported = false;
  }
}

/** Page-side helpers, serialised like the probe. */
export const pageScripts = {
  start: "window.__mzxProbe.running = true;",
  stop: "window.__mzxProbe.running = false;",
  painted: "return window.__mzxProbe.painted.filter((t) => t !== undefined).length;",
  /** WeakRefs on the rows on screen, their React fibres and the props those hold (our records). */
  takeProbes: `
    const probe = window.__mzxProbe;
    probe.probes = [];
    for (const row of document.querySelectorAll('[data-chat-row]')) {
      probe.probes.push(new WeakRef(row));
      const key = Object.keys(row).find((name) => name.startsWith('__reactFiber$'));
      let fiber = key ? row[key] : null;
      for (let depth = 0; fiber && depth < 6; depth += 1, fiber = fiber.return) {
        probe.probes.push(new WeakRef(fiber));
        const props = fiber.memoizedProps;
        if (props && typeof props === 'object') for (const value of Object.values(props)) if (value && typeof value === 'object') probe.probes.push(new WeakRef(value));
      }
    }
    return probe.probes.length;`,
  liveProbes: "return window.__mzxProbe.probes.filter((ref) => ref.deref() !== undefined).length;",
  /** Allocation pressure for an engine the page cannot ask to collect. */
  pressure: "let keep = []; for (let round = 0; round < 40; round += 1) { keep = []; for (let i = 0; i < 20000; i += 1) keep.push({ i, s: 'x'.repeat(64) + i }); } return keep.length;",
  results: `
    const probe = window.__mzxProbe;
    const sorted = (values) => [...values].sort((a, b) => a - b);
    const at = (values, share) => { const s = sorted(values); return s.length ? Math.round(s[Math.min(s.length - 1, Math.floor(s.length * share))] * 100) / 100 : null; };
    const max = (values) => values.length ? Math.round(Math.max(...values) * 100) / 100 : 0;
    const latencies = [];
    const split = { toFlush: [], flushToDom: [], domToFrame: [] };
    probe.arrivals.forEach((arrived, index) => {
      const painted = probe.painted[index];
      if (arrived === undefined || painted === undefined) return;
      latencies.push(painted - arrived);
      const flushed = probe.flushed[index], shown = probe.shownAt[index];
      if (flushed === undefined || shown === undefined) return;
      split.toFlush.push(flushed - arrived);
      split.flushToDom.push(shown - flushed);
      split.domToFrame.push(painted - shown);
    });
    const figures = (values) => ({ median: at(values, 0.5), p95: at(values, 0.95) });
    const spread = (values) => ({ count: values.length, ...figures(values), max: max(values) });
    const busy = probe.lags.reduce((sum, lag) => sum + lag, 0);
    const span = probe.gaps.reduce((sum, gap) => sum + gap, 0);
    return {
      chunks: probe.arrivals.filter((t) => t !== undefined).length,
      shown: latencies.length,
      latencyMs: { ...figures(latencies), max: max(latencies) },
      latencySplitMs: { toFlush: figures(split.toFlush), flushToDom: figures(split.flushToDom), domToFrame: figures(split.domToFrame) },
      flushMs: spread(probe.flushes),
      renderMs: spread(probe.renders),
      keystrokeMs: spread(probe.keystrokes),
      lagMs: { max: max(probe.lags), over50: probe.lags.filter((lag) => lag > 50).length, samples: probe.lags.length },
      busyFraction: span ? Math.round((busy / span) * 1000) / 1000 : 0,
      longTasks: { supported: probe.longTasksSupported, count: probe.longTasks.length, maxMs: max(probe.longTasks), sincePromptMs: probe.longTaskStarts.map((start) => Math.round(start - (probe.promptAt ?? 0))) },
    };`,
} as const;

/** The goals each engine's figures are held to, printed beside them. */
/** Typed into the composer while the answer streams, one key at a time. */
export const TYPED_WHILE_STREAMING = "while it streams";
export const KEY_INTERVAL_MS = 120;

export const GOALS = {
  longTasks: "none over 50 ms",
  latency: "<= 50 ms batch + one frame (~66.7 ms)",
  flush: "<= 8 ms main-thread work per flush",
  keystroke: "typing stays prompt while the answer streams (no goal of its own: weighed against latency)",
  heap: "old thread's probes empty after a switch",
} as const;
