// Delivery of queued events to the diagnostics service: one pass at a time on one timer, in
// batches of one snapshot and one account, within the send rate, backing off on failures and
// honouring the service's own waits.

import { Code, ConnectError, createClient, type Transport } from "@connectrpc/connect";

import { type ClientInfo, DiagnosticsService } from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { DiagnosticsLimits } from "./diagnostics-limits.ts";
import { clientErrorMessage } from "./diagnostics-messages.ts";
import type { DiagnosticsQueue } from "./diagnostics-queue.ts";
import type { ClientFactsSnapshot, DiagnosticsDelivery, QueuedErrorEntry } from "./diagnostics-types.ts";

export const DeliveryTiming = Object.freeze({
  captureDelayMs: 3_000,
  signedOutRetryMs: 30_000,
  backoffBaseMs: 5_000,
  backoffCapMs: 300_000,
  resourceExhaustedWaitMs: 60_000,
  serverWaitCapMs: 3_600_000,
  callTimeoutMs: 15_000,
  rateLimitRetryMs: 1_000,
  rateWindowMs: 60_000,
  rateWindowSlackMs: 50,
  minimumTimerMs: 250,
  flushTimeoutMs: 10_000,
});

export interface DeliveryTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const globalTimers: DeliveryTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface QueueDeliveryOptions {
  queue: DiagnosticsQueue;
  /** The registered transport, or null; a throw counts as null. */
  transport: () => Transport | null | undefined;
  clientInfo: (snapshot: ClientFactsSnapshot) => Promise<ClientInfo>;
  now?: () => number;
  /** A factor source in [0, 1); the backoff is scaled by 0.8 + 0.4 × it. */
  random?: () => number;
  timers?: DeliveryTimers;
}

/** The backoff after the n-th consecutive failure, before jitter. */
export function backoffBaseDelay(failures: number): number {
  return Math.min(DeliveryTiming.backoffCapMs, DeliveryTiming.backoffBaseMs * 2 ** Math.max(0, failures - 1));
}

function retryAfterMs(error: ConnectError): number {
  const seconds = Number(error.metadata.get("retry-after") ?? Number.NaN);
  if (!Number.isFinite(seconds) || seconds <= 0) return DeliveryTiming.resourceExhaustedWaitMs;
  return Math.min(DeliveryTiming.serverWaitCapMs, seconds * 1000);
}

function wrapTransport(read: () => Transport | null | undefined): Transport | null {
  try {
    return read() ?? null;
  } catch {
    return null;
  }
}

export interface QueueDelivery extends DiagnosticsDelivery {
  /** Runs a pass after any running one; answers the delay before the next try, or null. */
  pass(force: boolean, signal?: AbortSignal): Promise<number | null>;
}

export function createQueueDelivery(options: QueueDeliveryOptions): QueueDelivery {
  const { queue } = options;
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  const timers = options.timers ?? globalTimers;

  let account: string | null = null;
  let failures = 0;
  let backoffUntil = 0;
  let serverWaitUntil = 0;
  let sent: { time: number; key: string }[] = [];
  let timer: { handle: unknown; due: number } | null = null;
  let closed = false;
  let chain: Promise<unknown> = Promise.resolve();

  const rateLimitDelay = (at: number) => {
    const oldest = sent[0];
    if (!oldest) return DeliveryTiming.rateLimitRetryMs;
    return Math.max(
      DeliveryTiming.rateLimitRetryMs,
      oldest.time + DeliveryTiming.rateWindowMs + DeliveryTiming.rateWindowSlackMs - at,
    );
  };

  const buildBatch = (entries: readonly QueuedErrorEntry[], size: number, at: number) => {
    sent = sent.filter((item) => item.time > at - DeliveryTiming.rateWindowMs);
    const perKey = new Map<string, number>();
    for (const item of sent) perKey.set(item.key, (perKey.get(item.key) ?? 0) + 1);
    const batch: QueuedErrorEntry[] = [];
    let snapshot: string | null = null;
    for (const entry of entries) {
      if (batch.length >= size) break;
      if (sent.length + batch.length >= DiagnosticsLimits.errorsPerMinute) break;
      if ((perKey.get(entry.key) ?? 0) >= DiagnosticsLimits.sameErrorPerMinute) continue;
      const facts = JSON.stringify(entry.info);
      if (snapshot !== null && facts !== snapshot) continue;
      snapshot = facts;
      batch.push(entry);
      perKey.set(entry.key, (perKey.get(entry.key) ?? 0) + 1);
    }
    return batch;
  };

  const runPass = async (force: boolean, signal?: AbortSignal): Promise<number | null> => {
    let batchSize: number = DiagnosticsLimits.errorsPerBatch;
    for (;;) {
      const start = now();
      if (start < serverWaitUntil) return serverWaitUntil - start;
      if (!force && start < backoffUntil) return backoffUntil - start;

      const entries = await queue.list();
      if (account === null) return entries.length > 0 ? DeliveryTiming.signedOutRetryMs : null;
      const current = account;
      const mine = entries.filter((entry) => entry.account === current);
      if (mine.length === 0) return null;
      const transport = wrapTransport(options.transport);
      if (!transport) return DeliveryTiming.signedOutRetryMs;

      const batch = buildBatch(mine, batchSize, start);
      if (batch.length === 0) return rateLimitDelay(start);

      try {
        const client = createClient(DiagnosticsService, transport);
        const response = await client.reportClientErrors(
          { client: await options.clientInfo(batch[0]!.info), errors: batch.map((entry) => clientErrorMessage(entry.event)) },
          { signal, timeoutMs: DeliveryTiming.callTimeoutMs },
        );
        await queue.remove(new Set(batch.map((entry) => entry.event.eventId)));
        const done = now();
        for (const entry of batch) sent.push({ time: done, key: entry.key });
        failures = 0;
        backoffUntil = 0;
        if (response.retryAfterSeconds > 0) {
          const wait = Math.min(DeliveryTiming.serverWaitCapMs, response.retryAfterSeconds * 1000);
          serverWaitUntil = done + wait;
          return wait;
        }
      } catch (thrown) {
        if (signal?.aborted) return DeliveryTiming.captureDelayMs;
        const error = ConnectError.from(thrown);
        const failedAt = now();
        if (error.code === Code.InvalidArgument) {
          if (batch.length > 1) batchSize = 1;
          else await queue.remove(new Set([batch[0]!.event.eventId]));
          continue;
        }
        if (error.code === Code.ResourceExhausted) {
          const wait = retryAfterMs(error);
          serverWaitUntil = failedAt + wait;
          return wait;
        }
        failures++;
        const delay = Math.round(backoffBaseDelay(failures) * (0.8 + 0.4 * random()));
        backoffUntil = failedAt + delay;
        return delay;
      }
    }
  };

  const pass = (force: boolean, signal?: AbortSignal): Promise<number | null> => {
    const run = chain.then(() => runPass(force, signal)).catch(() => null);
    chain = run;
    return run;
  };

  const schedule = (delayMs: number) => {
    if (closed) return;
    const due = now() + delayMs;
    if (timer && timer.due <= due) return;
    if (timer) timers.clearTimeout(timer.handle);
    const handle = timers.setTimeout(() => {
      if (timer?.handle === handle) timer = null;
      void pass(false).then(followUp);
    }, delayMs);
    timer = { handle, due };
  };

  const followUp = (delay: number | null) => {
    if (delay !== null) schedule(Math.max(DeliveryTiming.minimumTimerMs, delay));
  };

  return {
    pass,
    enqueue(entry) {
      void queue.add(entry).catch(() => undefined);
    },
    schedule,
    setAccount(next) {
      if (next === account) return;
      account = next;
      if (next === null) return;
      failures = 0;
      backoffUntil = 0;
      void queue.adopt(next).catch(() => undefined);
      schedule(0);
    },
    async flush(timeoutMs = DeliveryTiming.flushTimeoutMs) {
      const controller = new AbortController();
      let expire: unknown;
      const expired = new Promise<void>((resolve) => {
        expire = timers.setTimeout(() => {
          controller.abort();
          resolve();
        }, timeoutMs);
      });
      const run = (async () => {
        await queue.settled().catch(() => undefined);
        if (controller.signal.aborted) return;
        followUp(await pass(true, controller.signal));
      })().catch(() => undefined);
      await Promise.race([run, expired]);
      timers.clearTimeout(expire);
    },
    close() {
      closed = true;
      if (timer) timers.clearTimeout(timer.handle);
      timer = null;
    },
  };
}
