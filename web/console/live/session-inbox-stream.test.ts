import { Code, ConnectError } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createMessageFeed, type MessageFeed } from "../../../testing/control-plane";
import { eventually } from "../../../testing/eventually.ts";
import { RunService, type WatchSessionInboxResponse } from "../../api/gen/mirtolex/run/v1/run_pb.ts";
import { startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import type { Timers } from "../../api/transport/timers.ts";
import { SessionInboxStream, inboxRetryDelay } from "./session-inbox-stream.ts";

type Frame = Partial<WatchSessionInboxResponse>;
const snapshot = (needsYouCount: number): Frame => ({ event: { case: "snapshot", value: { needsYouCount, rows: [] } as never } });
const heartbeat: Frame = { event: { case: "heartbeat", value: {} as never } };
const QUIET_MS = 35_000;

/** Timers that only run when the test moves time on. */
function fakeClock() {
  let now = 0;
  let nextId = 0;
  const pending = new Map<number, { at: number; ms: number; run: () => void }>();
  const timers: Timers = {
    setTimeout: (run, ms) => (pending.set(++nextId, { at: now + ms, ms, run }), nextId),
    clearTimeout: (handle) => void pending.delete(handle as number),
  };
  return {
    timers,
    get now() {
      return now;
    },
    /** The retry wait under way, if the stream is waiting (its quiet timer is never left armed then). */
    waiting: () => [...pending.values()].find((timer) => timer.ms !== QUIET_MS)?.ms,
    armed: () => [...pending.values()].some((timer) => timer.ms === QUIET_MS),
    /** Runs the earliest timer. */
    fire() {
      const [id, timer] = [...pending].sort((a, b) => a[1].at - b[1].at)[0] ?? [];
      if (id === undefined || !timer) throw new Error("no timer to fire");
      pending.delete(id);
      now = timer.at;
      timer.run();
    },
  };
}

let standIns: FacadeStandIns;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(() => standIns.close());

/** Each call of the stand-in's watchSessionInbox reads the next feed; scripts fill it at once. */
function streamWith(scripts: Array<(feed: MessageFeed<Frame>) => void>, repeatLast = false) {
  const feeds: Array<MessageFeed<Frame>> = [];
  standIns.respond(RunService, {
    watchSessionInbox: (_request, context) => {
      const feed = createMessageFeed<Frame>();
      const script = scripts[feeds.length] ?? (repeatLast ? scripts.at(-1) : undefined);
      feeds.push(feed);
      script?.(feed);
      return feed.stream(context.signal) as never;
    },
  });
  const clock = fakeClock();
  const statuses: string[] = [];
  const counts: number[] = [];
  const api = standIns.facade();
  const stop = SessionInboxStream(
    (signal) => api.watchSessionInbox({ scope: "mine" }, signal),
    (inbox) => counts.push(inbox.needsYouCount),
    (status) => statuses.push(status),
    QUIET_MS,
    () => 0.5,
    clock.timers,
  );
  /** Waits for the next retry wait, answers its length and lets it run out. */
  const nextWait = async () => {
    const ms = await eventually(() => clock.waiting(), "a retry wait");
    clock.fire();
    return ms;
  };
  return { feeds, clock, statuses, counts, stop, nextWait };
}

const failWith = (code: Code) => (feed: MessageFeed<Frame>) => feed.fail(new ConnectError("inbox down", code));

beforeEach(() => standIns.reset());

describe("inbox retry delay", () => {
  it.each([
    [0, 0, 500],
    [0, 0.999_999, 1_000],
    [3, 0, 4_000],
    [3, 0.999_999, 8_000],
    [6, 0, 30_000],
    [40, 0.999_999, 60_000],
  ])("after %i failures with random %f waits %i ms", (failures, random, ms) => {
    expect(inboxRetryDelay(new Error("x"), failures, () => random)).toBe(ms);
  });

  it("waits five minutes for a server that lacks the stream, whatever the count", () => {
    for (const failures of [0, 9]) {
      expect(inboxRetryDelay(new ConnectError("no", Code.Unimplemented), failures, () => 0)).toBe(300_000);
    }
  });
});

describe("session inbox stream on the control plane", () => {
  it("stays connecting on heartbeats, then fails quiet and waits the first delay", async () => {
    const run = streamWith([(feed) => feed.push(heartbeat), () => {}]);
    await eventually(() => run.feeds[0]?.listeners === 1 && run.clock.armed(), "the first attempt");
    run.feeds[0]!.push(heartbeat);
    await eventually(() => run.feeds[0]!.listeners === 1 && run.clock.armed(), "the attempt kept");
    expect(run.statuses).toEqual(["connecting"]);

    run.clock.fire(); // 35 s without a frame
    expect(await run.nextWait()).toBe(750);
    expect(run.clock.now).toBe(QUIET_MS + 750);
    expect(run.statuses).toEqual(["connecting", "fallback"]);
    expect(run.counts).toEqual([]);
    await eventually(() => run.feeds[0]!.listeners === 0 && run.feeds.length === 2, "the second attempt");
    run.stop();
  });

  it("reconnects at once after an end that followed a snapshot; backs off after an empty end", async () => {
    const run = streamWith([(feed) => (feed.push(snapshot(2)), feed.end()), (feed) => feed.end(), () => {}]);
    expect(await run.nextWait()).toBe(750);
    expect(run.statuses).toEqual(["connecting", "live", "fallback"]);
    expect(run.counts).toEqual([2]);
    expect(run.clock.now).toBe(750); // the end after the snapshot waited nothing
    await eventually(() => run.feeds.length === 3, "the third attempt");
    run.stop();
  });

  it("grows the wait to its cap, and restarts the count after an attempt that saw a snapshot", async () => {
    const fail = failWith(Code.Unavailable);
    const scripts = [fail, fail, fail, fail, fail, fail, fail, fail];
    const run = streamWith([...scripts, (feed) => (feed.push(snapshot(1)), feed.fail(new Error("lost"))), fail, fail]);
    const waits: number[] = [];
    for (let index = 0; index < 11; index++) waits.push(await run.nextWait());
    expect(waits).toEqual([750, 1_500, 3_000, 6_000, 12_000, 24_000, 45_000, 45_000, 750, 1_500, 3_000]);
    expect(run.statuses).toEqual(["connecting", "fallback", "live", "fallback"]);
    run.stop();
  });

  it("waits five minutes after unimplemented", async () => {
    const run = streamWith([failWith(Code.Unimplemented)], true);
    expect([await run.nextWait(), await run.nextWait()]).toEqual([300_000, 300_000]);
    run.stop();
  });

  it("backs off a server that sends one heartbeat and closes, and never goes live", async () => {
    const run = streamWith([(feed) => (feed.push(heartbeat), feed.end())], true);
    let waits = 0;
    while (run.clock.now < 60_000) (await run.nextWait(), waits++);
    // 750 + 1,500 + … passes a minute on the seventh wait.
    expect(waits).toBe(7);
    await eventually(() => run.clock.waiting(), "the eighth attempt's wait");
    expect(run.feeds.length).toBe(8);
    expect(run.statuses).toEqual(["connecting", "fallback"]);
    run.stop();
  });

  it.each([
    ["mid-attempt", [(feed: MessageFeed<Frame>) => feed.push(snapshot(4))]],
    ["mid-wait", [(feed: MessageFeed<Frame>) => feed.end()]],
  ])("stops %s without a further status or attempt", async (moment, scripts) => {
    const run = streamWith(scripts);
    if (moment === "mid-attempt") await eventually(() => run.counts.length === 1, "the snapshot");
    else await eventually(() => run.clock.waiting(), "the wait");
    const seen = [...run.statuses];
    run.stop();
    await eventually(() => run.feeds[0]!.listeners === 0, "the server side closed");
    expect(run.clock.waiting()).toBeUndefined();
    expect(run.clock.armed()).toBe(false);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(run.statuses).toEqual(seen);
    expect(run.feeds.length).toBe(1);
  });
});
