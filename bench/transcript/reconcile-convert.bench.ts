// @vitest-environment happy-dom
// One streaming flush from the two message lists to the chat-thread library, at 1,000 and 10,000
// stored messages (MZX_BENCH_MESSAGES):
// - reconcile per flush for three live tails (streaming, a replayed tail of the last 100 turns, a
//   long tail that matches nothing), beside the containment index build it must stay far below;
// - the whole pipeline (reconcile, labels, attention, conversion) per flush, goal <= 2 ms;
// - the library's external-store runtime per update, fed a whole new list and fed the same list
//   with only the last record new (the baseline), beside the runtime fed the mounted rows and the
//   live turn, as the session view feeds it.
// Counts printed at the end: index builds, converter misses and the library's conversion calls per
// streaming flush (goal: exactly one miss).
import { afterAll, bench, describe } from "vitest";

import type { ThreadEntry } from "../../web/console/transcript/attention-entries.ts";
import { createThreadPipeline, EMPTY_ATTENTION, type ThreadPipelineInput } from "../../web/console/transcript/thread-pipeline.ts";
import type { ThreadRecord } from "../../web/console/transcript/thread-record.ts";
import type { TranscriptMessage } from "../../web/console/transcript/transcript-message.ts";
import { observeReconciler, reconcile } from "../../web/console/transcript/transcript-reconciler.ts";
import { createRuntimeWindow } from "../../web/console/rows/runtime-window.ts";
import { mountThread, type MountedThread } from "../../web/console/transcript/test-support/thread-runtime-probe.tsx";
import { storedThread, storedTurns } from "./transcript-inputs.ts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const MESSAGES = Number(process.env.MZX_BENCH_MESSAGES ?? 10_000);
const SIZES = [...new Set([Math.min(1_000, MESSAGES), MESSAGES])];
/** Rows a tall window mounts, overscan included. */
const MOUNTED_ROWS = 30;

const counts = { indexBuilds: 0, converterMisses: 0, libraryCalls: { full: 0, windowed: 0 }, libraryFlushes: { full: 0, windowed: 0 } };
observeReconciler({ onIndexBuilt: () => (counts.indexBuilds += 1) });

const historyOf = new Map(SIZES.map((size) => [size, storedThread(storedTurns(size / 2))]));

const tailPrompt: TranscriptMessage = { id: "live-prompt", author: "user", blocks: [{ kind: "text", text: "next task" }], createdAt: "2026-12-16T04:00:00.000Z", authorUserId: "u1" };

/** A live tail whose last message grows by one chunk per call. */
function tail(kind: "streaming" | "replayed" | "unmatched", history: readonly TranscriptMessage[]) {
  const head: TranscriptMessage[] =
    kind === "streaming"
      ? []
      : kind === "replayed"
        ? history.slice(-200).map((message, index) => ({ ...message, id: `live-r${index}`, replayed: true }))
        : storedThread(storedTurns(100, { seed: 99, tag: "x" }), "live");
  let reply: TranscriptMessage = { id: "live-reply", author: "assistant", blocks: [{ kind: "text", text: "" }], createdAt: "2026-12-16T04:00:00.000Z" };
  let chunk = 0;
  return () => {
    chunk += 1;
    const last = reply.blocks[0]!;
    reply = { ...reply, blocks: [{ kind: "text", text: `${last.kind === "text" ? last.text : ""}chunk ${chunk} ` }] };
    return [...head, tailPrompt, reply];
  };
}

for (const size of SIZES) {
  const history = historyOf.get(size)!;
  describe(`reconcile per flush at ${size} stored messages (baseline: the index build)`, () => {
    // A replayed reply of an earlier turn, before the prompt, is looked up in the new history's index.
    const repeated = { ...history.at(-3)!, id: "live-repeat", replayed: true };
    bench("containment index build (a new history)", () => void reconcile([...history], [repeated, tailPrompt]), { iterations: 10 });
    for (const kind of ["streaming", "replayed", "unmatched"] as const) {
      const next = tail(kind, history);
      bench(`${kind} tail`, () => void reconcile(history, next()), { setup: () => void reconcile(history, next()) });
    }
  });
}

/** The session's pipeline at `size` stored messages, one streaming flush per call. */
function streamingPipeline(size: number, observe: boolean) {
  const history = historyOf.get(size)!;
  const pipeline = createThreadPipeline(observe ? { observer: { onMessageConverted: () => (counts.converterMisses += 1) } } : {});
  const next = tail("streaming", history);
  return () =>
    pipeline({ history, live: next(), state: EMPTY_ATTENTION, turnActive: true, lastStopReason: null, harness: "claude-code", currentModelId: "opus" } satisfies ThreadPipelineInput);
}

/** Converter misses of each timed streaming flush at the full size. */
const missesPerFlush: number[] = [];

for (const size of SIZES) {
  describe(`our pipeline per streaming flush at ${size} stored messages`, () => {
    const flush = streamingPipeline(size, size === MESSAGES);
    // The rows read every record; the pipeline converts only the tail that changed.
    const flushAndConvert = () => void flush().records;
    bench(
      "reconcile + labels + attention + convert of what changed",
      () => {
        const before = counts.converterMisses;
        flushAndConvert();
        if (size === MESSAGES) missesPerFlush.push(counts.converterMisses - before);
      },
      { setup: flushAndConvert },
    );
  });
}

type Mounted = MountedThread<ThreadRecord>;

for (const size of SIZES) {
  describe(`the library's runtime per update at ${size} messages (baseline: fed a whole new list)`, () => {
    const history = historyOf.get(size)!;
    const pipeline = createThreadPipeline();
    const next = tail("streaming", history);
    const output = () => pipeline({ history, live: next(), state: EMPTY_ATTENTION, turnActive: true, lastStopReason: null, harness: "claude-code", currentModelId: "opus" });
    const start = output();
    const records = start.entries.map((entry) => start.convertMessage(entry));
    const identity = (record: ThreadRecord) => record;
    let mounted: Mounted | undefined;
    const fresh = () => {
      mounted?.unmount();
      mounted = mountThread<ThreadRecord>({ messages: records as ThreadRecord[], convertMessage: identity, isRunning: true });
    };
    const options = { setup: fresh, teardown: () => (mounted?.unmount(), (mounted = undefined)), iterations: size > 2_000 ? 30 : 100 };

    bench("fed a whole new list", () => mounted!.update({ messages: records.map((record) => ({ ...record })), convertMessage: identity, isRunning: true }), options);
    bench(
      "fed the same list, the last record new",
      () => mounted!.update({ messages: [...records.slice(0, -1), { ...records.at(-1)! }], convertMessage: identity, isRunning: true }),
      options,
    );

    // What the session view does per flush: our pipeline, then the runtime fed the mounted rows and the live turn.
    const window = createRuntimeWindow<ThreadEntry>({ idOf: (entry) => ("id" in entry ? entry.id : ""), isUser: (entry) => "author" in entry && entry.author === "user" });
    let windowed: MountedThread<ThreadEntry> | undefined;
    let rendered: ReadonlySet<string> = new Set();
    const feedOnce = (count: boolean) => {
      const thread = output();
      const fed = window(thread.entries, rendered);
      const convertMessage = (entry: ThreadEntry) => {
        if (count) counts.libraryCalls.windowed += 1;
        return thread.convertMessage(entry);
      };
      if (!windowed) windowed = mountThread<ThreadEntry>({ messages: fed, convertMessage, isRunning: true });
      else windowed.update({ messages: fed, convertMessage, isRunning: true });
      if (count) counts.libraryFlushes.windowed += 1;
    };
    bench("ours: pipeline + the mounted rows and the live turn", () => feedOnce(size === MESSAGES), {
      setup: () => {
        const entries = output().entries;
        rendered = new Set(entries.slice(-MOUNTED_ROWS).map((entry) => ("id" in entry ? entry.id : "")));
        feedOnce(false);
      },
      teardown: () => (windowed?.unmount(), (windowed = undefined)),
      iterations: options.iterations,
    });

    // The same pipeline feeding the runtime every entry, to count the library's calls when fed everything.
    let whole: MountedThread<ThreadEntry> | undefined;
    const feedWhole = (count: boolean) => {
      const thread = output();
      const convertMessage = (entry: ThreadEntry) => {
        if (count) counts.libraryCalls.full += 1;
        return thread.convertMessage(entry);
      };
      if (!whole) whole = mountThread<ThreadEntry>({ messages: thread.entries, convertMessage, isRunning: true });
      else whole.update({ messages: thread.entries, convertMessage, isRunning: true });
      if (count) counts.libraryFlushes.full += 1;
    };
    bench("pipeline + the runtime fed every entry", () => feedWhole(size === MESSAGES), {
      setup: () => feedWhole(false),
      teardown: () => (whole?.unmount(), (whole = undefined)),
      iterations: options.iterations,
    });
  });
}

afterAll(() => {
  const per = (calls: number, flushes: number) => (flushes ? Math.round((calls / flushes) * 100) / 100 : null);
  console.log(
    JSON.stringify({
      bench: "transcript counts per streaming flush",
      messages: MESSAGES,
      indexBuilds: counts.indexBuilds,
      // One per timed build of a copied list and per history the replayed tails met: a streaming tail needs none.

      converterMissesPerFlush: { min: Math.min(...missesPerFlush), max: Math.max(...missesPerFlush), flushes: missesPerFlush.length },
      converterGoal: 1,
      libraryConversionCallsPerFlush: { fedEveryEntry: per(counts.libraryCalls.full, counts.libraryFlushes.full), fedMountedRowsAndLiveTurn: per(counts.libraryCalls.windowed, counts.libraryFlushes.windowed) },
    }),
  );
});
