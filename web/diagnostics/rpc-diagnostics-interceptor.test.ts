// @vitest-environment node
import { Code, ConnectError, createClient } from "@connectrpc/connect";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { createMessageFeed, createTrustingFetch, startControlPlane, type ControlPlane } from "../../testing/control-plane";
import { DiagnosticsService } from "../api/gen/mirtolex/diagnostics/v1/diagnostics_pb.ts";
import { RunService, type WatchSessionInboxResponse } from "../api/gen/mirtolex/run/v1/run_pb.ts";
import { createConnectJsonTransport } from "../api/transport/connect-json-transport.ts";
import { testClient } from "./test-support.ts";

const HEADER_TRACE = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
const ERROR_TRACE = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

let plane: ControlPlane;
beforeAll(async () => {
  plane = await startControlPlane();
});
afterAll(async () => plane?.close());
beforeEach(() => plane.reset());

function wired() {
  const diagnostics = testClient();
  const transport = createConnectJsonTransport({
    origin: plane.origin,
    fetch: createTrustingFetch(plane.caCertificate),
    interceptors: [diagnostics.client.interceptor],
  });
  return { ...diagnostics, runs: createClient(RunService, transport), service: createClient(DiagnosticsService, transport) };
}

const failWith = (code: Code, traceId?: string) => () => {
  throw new ConnectError("it failed", code, traceId ? { "x-trace-id": traceId } : undefined);
};

describe("RpcDiagnosticsInterceptor against the control-plane stand-in", () => {
  it("leaves an ok breadcrumb with the header's trace id and returns the response unchanged", async () => {
    plane.handle(RunService, {
      getRun: (request, context) => {
        context.responseHeader.set("x-trace-id", HEADER_TRACE);
        return { run: { id: request.runId } };
      },
    });
    const { client, runs, events } = wired();
    const response = await runs.getRun({ runId: "r1" });
    expect(response.run?.id).toBe("r1");
    const [crumb] = client.breadcrumbs();
    expect(crumb).toMatchObject({
      category: "api",
      level: "info",
      message: "RunService/GetRun",
      data: { method: "RunService/GetRun", code: "ok", trace_id: HEADER_TRACE },
    });
    expect(Number(crumb!.data.duration_ms)).toBeGreaterThanOrEqual(0);
    expect(events()).toEqual([]);
  });

  it.each<[string, Code, boolean, string, "warning" | "error", number]>([
    ["expected code", Code.NotFound, true, "not_found", "warning", 0],
    ["expected code", Code.PermissionDenied, true, "permission_denied", "warning", 0],
    ["unexpected code", Code.Internal, true, "internal", "error", 1],
    ["unavailable while online", Code.Unavailable, true, "unavailable", "error", 1],
    ["unavailable while offline", Code.Unavailable, false, "unavailable", "error", 0],
    ["unknown while offline", Code.Unknown, false, "unknown", "error", 0],
    ["deadline while offline", Code.DeadlineExceeded, false, "deadline_exceeded", "error", 1],
  ])("%s %s (online %s): breadcrumb %s, %s level, %i events", async (_name, code, online, codeName, level, count) => {
    plane.handle(RunService, { cancelRun: failWith(code, ERROR_TRACE) });
    const { client, runs, events } = wired();
    client.setContext({ online });
    const failure = await runs.cancelRun({ runId: "r1" }).catch((error: unknown) => error);
    expect(ConnectError.from(failure).code).toBe(code);
    expect(client.breadcrumbs()[0]).toMatchObject({ level, data: { code: codeName, trace_id: ERROR_TRACE } });
    expect(client.failedTraceIds()).toEqual([ERROR_TRACE]);
    expect(events()).toHaveLength(count);
    if (count) {
      expect(events()[0]).toMatchObject({
        mechanism: "rpc",
        handled: true,
        traceIds: [ERROR_TRACE],
        tags: { rpc_method: "RunService/CancelRun", rpc_code: codeName },
      });
    }
  });

  it("handles a stream failing mid-read as a failure with the header's trace id", async () => {
    const feed = createMessageFeed<WatchSessionInboxResponse>();
    plane.handle(RunService, {
      watchSessionInbox: (_request, context) => {
        context.responseHeader.set("x-trace-id", HEADER_TRACE);
        return feed.stream(context.signal);
      },
    });
    const { client, runs, events } = wired();
    const received: string[] = [];
    const reading = (async () => {
      for await (const message of runs.watchSessionInbox({})) received.push(message.event.case ?? "");
    })();
    feed.push({ event: { case: "heartbeat", value: {} } } as never);
    await expect.poll(() => received).toEqual(["heartbeat"]);
    feed.fail(new ConnectError("lost", Code.Internal));
    await expect(reading).rejects.toThrow("lost");

    expect(client.breadcrumbs().map((crumb) => [crumb.data.code, crumb.data.trace_id])).toEqual([
      ["ok", HEADER_TRACE],
      ["internal", HEADER_TRACE],
    ]);
    expect(events()).toHaveLength(1);
    expect(events()[0]!.traceIds).toEqual([HEADER_TRACE]);
  });

  it("leaves calls to the diagnostics service untouched", async () => {
    plane.handle(DiagnosticsService, { reportClientErrors: failWith(Code.Internal) });
    const { client, service, events } = wired();
    await expect(service.reportClientErrors({})).rejects.toThrow();
    expect(client.breadcrumbs()).toEqual([]);
    expect(events()).toEqual([]);
  });

  it("remembers the newest 20 valid failed trace ids, a repeat moved to newest", async () => {
    let next = 0;
    const ids = Array.from({ length: 22 }, (_, i) => i.toString(16).padStart(32, "0"));
    plane.handle(RunService, {
      cancelRun: () => {
        const id = ids[next++ % ids.length] ?? "";
        throw new ConnectError("no", Code.NotFound, { "x-trace-id": id });
      },
      archiveRun: failWith(Code.NotFound, "NOT-VALID"),
    });
    const { client, runs } = wired();
    for (let i = 0; i < 22; i++) await runs.cancelRun({}).catch(() => {});
    next = 5;
    await runs.cancelRun({}).catch(() => {});
    await runs.archiveRun({}).catch(() => {});
    expect(client.failedTraceIds()).toEqual([...ids.slice(2, 5), ...ids.slice(6), ids[5]]);
  });
});
