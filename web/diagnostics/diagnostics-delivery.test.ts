import { Code, ConnectError, createRouterTransport, type ServiceImpl } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ClientApp, DiagnosticsService, type ReportClientErrorsRequest } from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { backoffBaseDelay, createQueueDelivery } from "./diagnostics-delivery.ts";
import { clientInfoMessage } from "./diagnostics-messages.ts";
import { DiagnosticsQueue } from "./diagnostics-queue.ts";
import { mapStorage, queuedEntry, snapshot } from "./queue-fixtures.ts";

type Report = ServiceImpl<typeof DiagnosticsService>["reportClientErrors"];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T12:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());

function harness(options: { report?: Report; random?: () => number; transport?: boolean } = {}) {
  const calls: { at: number; request: ReportClientErrorsRequest }[] = [];
  const report: Report = options.report ?? (() => ({ accepted: 0, dropped: 0, retryAfterSeconds: 0 }));
  const transport = createRouterTransport(({ service }) =>
    service(DiagnosticsService, {
      reportClientErrors: (request, context) => {
        calls.push({ at: Date.now(), request });
        return report(request, context);
      },
    }),
  );
  const { storage } = mapStorage();
  const queue = new DiagnosticsQueue({ storage });
  let registered = options.transport ?? true;
  const delivery = createQueueDelivery({
    queue,
    transport: () => (registered ? transport : null),
    clientInfo: async (facts) => clientInfoMessage(facts, "install-1"),
    random: options.random ?? (() => 0.5),
  });
  const sentIds = () => calls.flatMap((call) => call.request.errors.map((error) => error.eventId));
  return { delivery, queue, calls, sentIds, register: () => (registered = true) };
}

const seed = async (queue: DiagnosticsQueue, count: number, make = (i: number) => queuedEntry(`e${i}`)) => {
  for (let i = 0; i < count; i++) await queue.add(make(i));
};

describe("delivery batches", () => {
  it("sends 25 events of one snapshot as 20 then 5, with the client facts of the first", async () => {
    const { delivery, queue, calls } = harness();
    await seed(queue, 25);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((call) => call.request.errors.length)).toEqual([20, 5]);
    expect(calls[0]!.request.client).toMatchObject({ app: ClientApp.DESKTOP, installationId: "install-1", sessionId: "session-1" });
    expect(calls[0]!.request.errors[0]).toMatchObject({ eventId: "e0", frames: [{ function: "load", line: 1, inApp: true }] });
    expect(await queue.list()).toEqual([]);
  });

  it("keeps events of different page loads and of other accounts apart", async () => {
    const { delivery, queue, calls } = harness();
    await seed(queue, 6, (i) =>
      queuedEntry(`e${i}`, { info: snapshot(i % 2 ? "session-2" : "session-1"), account: i === 5 ? "user-2" : "user-1" }),
    );
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((call) => [call.request.client?.sessionId, call.request.errors.map((error) => error.eventId)])).toEqual([
      ["session-1", ["e0", "e2", "e4"]],
      ["session-2", ["e1", "e3"]],
    ]);
    expect((await queue.list()).map((entry) => entry.event.eventId)).toEqual(["e5"]);
  });

  it("counts the send window with the batch being built: 30 a minute, 5 of one key", async () => {
    const { delivery, queue, calls, sentIds } = harness();
    await seed(queue, 40, (i) => queuedEntry(`e${i}`, { key: i < 8 ? "same" : `k${i}` }));
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    const firstMinute = sentIds();
    expect(firstMinute).toHaveLength(30);
    expect(firstMinute.filter((id) => Number(id.slice(1)) < 8)).toHaveLength(5);
    // The rest waits for the oldest send to leave the window, plus 50 ms.
    await vi.advanceTimersByTimeAsync(60_049);
    expect(sentIds()).toHaveLength(30);
    await vi.advanceTimersByTimeAsync(1);
    expect(sentIds()).toHaveLength(40);
    expect(calls.at(-1)!.at - calls[0]!.at).toBe(60_050);
  });
});

describe("delivery failures and waits", () => {
  it.each([
    ["lowest factor", () => 0, 0.8],
    ["highest factor", () => 0.999999, 1.2],
  ])("backs off 5, 10, 20, 40, 80 s (%s) and resets on success", async (_name, random, factor) => {
    let fail = true;
    const { delivery, queue, calls } = harness({
      random,
      report: () => {
        if (fail) throw new ConnectError("down", Code.Internal);
        return {};
      },
    });
    await seed(queue, 1);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    const gaps: number[] = [];
    for (let n = 1; n <= 5; n++) {
      const before = calls.length;
      const start = Date.now();
      while (calls.length === before) await vi.advanceTimersByTimeAsync(1);
      gaps.push(Date.now() - start);
    }
    gaps.forEach((gap, i) => expect(gap).toBeCloseTo(backoffBaseDelay(i + 1) * factor, -1));
    expect(backoffBaseDelay(7)).toBe(300_000);
    fail = false;
    while (await queue.list().then((entries) => entries.length)) await vi.advanceTimersByTimeAsync(1_000);
    // After a success the count starts again at one.
    fail = true;
    await queue.add(queuedEntry("again"));
    delivery.schedule(0);
    await vi.advanceTimersByTimeAsync(0);
    const start = Date.now();
    const before = calls.length;
    while (calls.length === before) await vi.advanceTimersByTimeAsync(1);
    expect(Date.now() - start).toBeCloseTo(5_000 * factor, -1);
  });

  it.each([
    ["a retry-after of 7200 s, capped at one hour", { "retry-after": "7200" }, 3_600_000],
    ["no retry-after", undefined, 60_000],
    ["a retry-after that is not a number", { "retry-after": "soon" }, 60_000],
    ["a retry-after of 0", { "retry-after": "0" }, 60_000],
  ])("waits after ResourceExhausted with %s, even for a flush", async (_name, metadata, wait) => {
    let refuse = true;
    const { delivery, queue, calls } = harness({
      report: () => {
        if (refuse) throw new ConnectError("slow down", Code.ResourceExhausted, metadata);
        return {};
      },
    });
    await seed(queue, 1);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    refuse = false;
    await delivery.flush();
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
  });

  it("holds the remaining events for a success's retry_after_seconds", async () => {
    const { delivery, queue, calls } = harness({ report: () => ({ accepted: 20, retryAfterSeconds: 30 }) });
    await seed(queue, 25);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(29_999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.map((call) => call.request.errors.length)).toEqual([20, 5]);
  });

  it("splits a batch refused as invalid into single events and drops those refused alone", async () => {
    const { delivery, queue, calls, sentIds } = harness({
      report: (request) => {
        if (request.errors.length > 1 || request.errors[0]!.message.includes("e3") || request.errors[0]!.eventId === "e7") {
          throw new ConnectError("bad event", Code.InvalidArgument);
        }
        return {};
      },
    });
    await seed(queue, 20);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((call) => call.request.errors.length)).toEqual([20, ...Array(20).fill(1)]);
    expect(await queue.list()).toEqual([]);
    expect(sentIds()).toHaveLength(40);
  });

  it("retries every 30 s while signed out or without a transport, and sends at once after adoption", async () => {
    const { delivery, queue, calls, register } = harness({ transport: false });
    await seed(queue, 2, (i) => queuedEntry(`e${i}`, { account: null }));
    delivery.schedule(0);
    await vi.advanceTimersByTimeAsync(90_000);
    expect(calls).toHaveLength(0);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toHaveLength(0);
    register();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls[0]!.request.errors.map((error) => error.eventId)).toEqual(["e0", "e1"]);
  });

  it("keeps one pending timer, the earliest due", async () => {
    const { delivery, queue, calls } = harness();
    await seed(queue, 1);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    await queue.add(queuedEntry("later"));
    delivery.schedule(10_000);
    delivery.schedule(3_000);
    delivery.schedule(20_000);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(calls).toHaveLength(2);
  });
});

describe("flush and close", () => {
  it("ends a flush at its time-out, aborting the call, and tries again 3 s later", async () => {
    let hang = true;
    const { delivery, queue, calls, register } = harness({
      transport: false,
      report: (_request, context) =>
        hang
          ? new Promise((_resolve, reject) => context.signal.addEventListener("abort", () => reject(new Error("aborted"))))
          : {},
    });
    await seed(queue, 1);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    register();
    const started = Date.now();
    let flushed = false;
    void delivery.flush(1_000).then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(flushed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(flushed).toBe(true);
    expect(Date.now() - started).toBe(1_000);
    hang = false;
    await vi.advanceTimersByTimeAsync(2_999);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(2);
    expect(await queue.list()).toEqual([]);
  });

  it("ignores the backoff when flushing", async () => {
    let fail = true;
    const { delivery, queue, calls } = harness({
      report: () => {
        if (fail) throw new ConnectError("down", Code.Unavailable);
        return {};
      },
    });
    await seed(queue, 1);
    delivery.setAccount("user-1");
    await vi.advanceTimersByTimeAsync(0);
    fail = false;
    await delivery.flush();
    expect(calls).toHaveLength(2);
    expect(await queue.list()).toEqual([]);
  });

  it("schedules nothing after close", async () => {
    const { delivery, queue, calls } = harness();
    await seed(queue, 1);
    delivery.close();
    delivery.setAccount("user-1");
    delivery.schedule(0);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});
