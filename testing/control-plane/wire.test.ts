import { create } from "@bufbuild/protobuf";
import { Code, ConnectError, createClient, type Client } from "@connectrpc/connect";
import { createConnectTransport } from "@connectrpc/connect-node";
import type { DescService } from "@bufbuild/protobuf";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { IdentityService } from "../../web/api/gen/mirtolex/identity/v1/identity_pb";
import {
  GetSessionInboxResponseSchema,
  RunSchema,
  RunService,
  RunStatus,
  SessionInboxGroup,
  SessionInboxScope,
} from "../../web/api/gen/mirtolex/run/v1/run_pb";
import { startControlPlane, type ControlPlane } from "./control-plane";
import { createMessageFeed } from "./message-feed";
import { decodeEnvelopes, encodeEnvelope, rawRequest } from "./raw-https";

const extraOrigin = "https://console.example.test";
let plane: ControlPlane;

beforeAll(async () => {
  plane = await startControlPlane({ allowedOrigins: [extraOrigin] });
});
afterAll(() => plane.close());
beforeEach(() => plane.reset());

function clientOf<S extends DescService>(service: S): Client<S> {
  const transport = createConnectTransport({
    baseUrl: plane.origin,
    httpVersion: "1.1",
    useBinaryFormat: false,
    nodeOptions: { ca: plane.caCertificate },
  });
  return createClient(service, transport);
}

const connectJson = { "content-type": "application/json", "connect-protocol-version": "1" };

function postJson(path: string, body: unknown, headers: Record<string, string> = connectJson) {
  return rawRequest(plane.origin + path, { headers, body: JSON.stringify(body), ca: plane.caCertificate });
}

const snapshot = create(GetSessionInboxResponseSchema, {
  needsYouCount: 1,
  rows: [{ runId: "run_1", projectId: "prj_1", status: RunStatus.RUNNING, group: SessionInboxGroup.NEEDS_YOU }],
});
const snapshotJson = {
  rows: [{ runId: "run_1", projectId: "prj_1", status: "RUN_STATUS_RUNNING", group: "SESSION_INBOX_GROUP_NEEDS_YOU" }],
  needsYouCount: 1,
};

describe("unary calls", () => {
  it("reach the scripted handler as a JSON POST to /package.Service/Method", async () => {
    plane.handle(RunService, {
      getRun: (request) => ({ run: create(RunSchema, { id: request.runId, status: RunStatus.RUNNING }) }),
    });
    const response = await clientOf(RunService).getRun({ runId: "run_7" }, { headers: { authorization: "Bearer t0k" } });

    expect(response.run?.id).toBe("run_7");
    expect(response.run?.status).toBe(RunStatus.RUNNING);
    const [call] = plane.calls;
    expect(call?.method).toBe("GetRun");
    expect(new URL(call!.url).pathname).toBe("/mirtolex.run.v1.RunService/GetRun");
    expect(call?.requestHeader.get("content-type")).toBe("application/json");
    expect(call?.requestHeader.get("connect-protocol-version")).toBe("1");
    expect(call?.requestHeader.get("authorization")).toBe("Bearer t0k");
  });

  it("write 64-bit integers as decimal strings and enums by name", async () => {
    plane.handle(RunService, {
      getRun: () => ({ run: create(RunSchema, { id: "run_1", status: RunStatus.SUCCEEDED, version: 18446744073709551615n }) }),
    });
    const response = await postJson("/mirtolex.run.v1.RunService/GetRun", { runId: "run_1" });

    expect(response.status).toBe(200);
    expect(response.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(response.body.toString())).toEqual({
      run: { id: "run_1", status: "RUN_STATUS_SUCCEEDED", version: "18446744073709551615" },
    });
  });

  it.each([
    ["an enum name", "RUN_STATUS_FAILED", RunStatus.FAILED],
    ["an enum number", 3, RunStatus.RUNNING],
  ])("read %s in a request", async (_, statusFilter, expected) => {
    plane.handle(RunService, { listRuns: () => ({}) });
    const response = await postJson("/mirtolex.run.v1.RunService/ListRuns", { projectId: "prj_1", statusFilter, pageSize: 50 });

    expect(response.status).toBe(200);
    expect(JSON.parse(response.body.toString())).toEqual({});
    expect(plane.calls[0]?.request).toMatchObject({ projectId: "prj_1", statusFilter: expected, pageSize: 50 });
  });

  it("take the empty JSON object for a request without fields", async () => {
    plane.handle(IdentityService, { resolveSession: () => ({ user: { workosUserId: "usr_1", email: "ada@example.test" } }) });
    const response = await postJson("/mirtolex.identity.v1.IdentityService/ResolveSession", {});

    expect(response.status).toBe(200);
    expect(JSON.parse(response.body.toString())).toEqual({ user: { workosUserId: "usr_1", email: "ada@example.test" } });
  });
});

describe("errors", () => {
  it.each([
    [Code.Canceled, "canceled", 499],
    [Code.Unknown, "unknown", 500],
    [Code.InvalidArgument, "invalid_argument", 400],
    [Code.DeadlineExceeded, "deadline_exceeded", 504],
    [Code.NotFound, "not_found", 404],
    [Code.AlreadyExists, "already_exists", 409],
    [Code.PermissionDenied, "permission_denied", 403],
    [Code.ResourceExhausted, "resource_exhausted", 429],
    [Code.FailedPrecondition, "failed_precondition", 400],
    [Code.Aborted, "aborted", 409],
    [Code.OutOfRange, "out_of_range", 400],
    [Code.Unimplemented, "unimplemented", 501],
    [Code.Internal, "internal", 500],
    [Code.Unavailable, "unavailable", 503],
    [Code.DataLoss, "data_loss", 500],
    [Code.Unauthenticated, "unauthenticated", 401],
  ])("travel as a Connect JSON error body: %s is %s with HTTP %i", async (code, name, status) => {
    plane.handle(RunService, {
      cancelRun: () => {
        throw new ConnectError("run is gone", code);
      },
    });
    const raw = await postJson("/mirtolex.run.v1.RunService/CancelRun", { runId: "run_1" });
    expect(raw.status).toBe(status);
    expect(raw.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(raw.body.toString())).toEqual({ code: name, message: "run is gone" });

    const failure = await clientOf(RunService).cancelRun({ runId: "run_1" }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ConnectError);
    expect((failure as ConnectError).code).toBe(code);
    expect((failure as ConnectError).rawMessage).toBe("run is gone");
  });

  it("answer unimplemented for a method no test scripted", async () => {
    const failure = await clientOf(RunService).archiveRun({ runId: "run_1" }).catch((error: unknown) => error);
    expect((failure as ConnectError).code).toBe(Code.Unimplemented);
  });

  it.each([
    ["without connect-protocol-version", { runId: "run_1" }, { "content-type": "application/json" }, 400, "invalid_argument"],
    ["with another protocol version", { runId: "run_1" }, { ...connectJson, "connect-protocol-version": "2" }, 400, "invalid_argument"],
    ["with an unknown field", { runId: "run_1", colour: "red" }, connectJson, 400, "invalid_argument"],
    ["with a field of the wrong type", { runId: 7 }, connectJson, 400, "invalid_argument"],
    ["in the binary form", { runId: "run_1" }, { ...connectJson, "content-type": "application/proto" }, 415, "unimplemented"],
  ])("refuse a request %s", async (_, body, headers, status, code) => {
    plane.handle(RunService, { getRun: () => ({}) });
    const raw = await postJson("/mirtolex.run.v1.RunService/GetRun", body, headers);
    expect(raw.status).toBe(status);
    expect(JSON.parse(raw.body.toString())).toMatchObject({ code });
    expect(plane.calls).toEqual([]);
  });

  it("answer 404 for a path outside the schema", async () => {
    const raw = await postJson("/mirtolex.run.v1.RunService/MakeCoffee", {});
    expect(raw.status).toBe(404);
  });
});

describe("the session-inbox stream", () => {
  const path = "/mirtolex.run.v1.RunService/WatchSessionInbox";
  const streamHeaders = { "content-type": "application/connect+json", "connect-protocol-version": "1" };
  const watch = (body: unknown) =>
    rawRequest(plane.origin + path, { headers: streamHeaders, body: encodeEnvelope(0, body), ca: plane.caCertificate });

  it("sends snapshots and heartbeats in envelopes and ends cleanly with the end-stream envelope", async () => {
    plane.handle(RunService, {
      async *watchSessionInbox() {
        yield { event: { case: "snapshot", value: snapshot } };
        yield { event: { case: "heartbeat", value: {} } };
      },
    });
    const raw = await watch({ scope: "SESSION_INBOX_SCOPE_MINE", recentLimit: 20 });

    expect(raw.status).toBe(200);
    expect(raw.headers["content-type"]).toBe("application/connect+json");
    expect(decodeEnvelopes(raw.body)).toEqual([
      { flags: 0, data: { snapshot: snapshotJson } },
      { flags: 0, data: { heartbeat: {} } },
      { flags: 2, data: {} },
    ]);
    expect(plane.calls[0]?.request).toMatchObject({ scope: SessionInboxScope.MINE, recentLimit: 20 });
  });

  it("ends with an error in the end-stream envelope", async () => {
    plane.handle(RunService, {
      async *watchSessionInbox() {
        yield { event: { case: "snapshot", value: snapshot } };
        throw new ConnectError("inbox feed lost", Code.Unavailable);
      },
    });
    const raw = await watch({ scope: "SESSION_INBOX_SCOPE_TEAM" });

    expect(raw.status).toBe(200);
    expect(decodeEnvelopes(raw.body)).toEqual([
      { flags: 0, data: { snapshot: snapshotJson } },
      { flags: 2, data: { error: { code: "unavailable", message: "inbox feed lost" } } },
    ]);
  });

  it("reaches a Connect client as messages, then as its end or its error", async () => {
    const events: string[] = [];
    plane.handle(RunService, {
      async *watchSessionInbox(request) {
        yield { event: { case: "snapshot", value: snapshot } };
        yield { event: { case: "heartbeat", value: {} } };
        if (request.scope === SessionInboxScope.TEAM) throw new ConnectError("denied", Code.PermissionDenied);
      },
    });
    const client = clientOf(RunService);
    for await (const message of client.watchSessionInbox({ scope: SessionInboxScope.MINE })) events.push(message.event.case ?? "");
    const failure = await (async () => {
      for await (const message of client.watchSessionInbox({ scope: SessionInboxScope.TEAM })) events.push(message.event.case ?? "");
    })().catch((error: unknown) => error);

    expect(events).toEqual(["snapshot", "heartbeat", "snapshot", "heartbeat"]);
    expect((failure as ConnectError).code).toBe(Code.PermissionDenied);
  });
});

describe("a stream driven by the test", () => {
  it("delivers each pushed message while the call stays open, then its end", async () => {
    const feed = createMessageFeed<{ event: { case: "heartbeat"; value: object } | { case: "snapshot"; value: typeof snapshot } }>();
    plane.handle(RunService, { watchSessionInbox: (_, context) => feed.stream(context.signal) });
    const stream = clientOf(RunService).watchSessionInbox({ scope: SessionInboxScope.MINE })[Symbol.asyncIterator]();

    feed.push({ event: { case: "snapshot", value: snapshot } });
    expect((await stream.next()).value?.event).toMatchObject({ case: "snapshot", value: { needsYouCount: 1 } });
    feed.push({ event: { case: "heartbeat", value: {} } });
    expect((await stream.next()).value?.event.case).toBe("heartbeat");
    feed.end();
    expect((await stream.next()).done).toBe(true);
    expect(feed.listeners).toBe(0);
  });

  it("lets the handler go when the client walks away", async () => {
    const feed = createMessageFeed<{ event: { case: "heartbeat"; value: object } }>();
    plane.handle(RunService, { watchSessionInbox: (_, context) => feed.stream(context.signal) });
    const abort = new AbortController();
    const stream = clientOf(RunService).watchSessionInbox({}, { signal: abort.signal })[Symbol.asyncIterator]();
    feed.push({ event: { case: "heartbeat", value: {} } });
    await stream.next();
    expect(feed.listeners).toBe(1);

    abort.abort();
    await expect(stream.next()).rejects.toMatchObject({ code: Code.Canceled });
    await expect.poll(() => feed.listeners).toBe(0);
  });
});

describe("closing", () => {
  it("ends streams still open and frees the port", async () => {
    const own = await startControlPlane();
    const feed = createMessageFeed<{ event: { case: "heartbeat"; value: object } }>();
    own.handle(RunService, { watchSessionInbox: (_, context) => feed.stream(context.signal) });
    const transport = createConnectTransport({ baseUrl: own.origin, httpVersion: "1.1", useBinaryFormat: false, nodeOptions: { ca: own.caCertificate } });
    const stream = createClient(RunService, transport).watchSessionInbox({})[Symbol.asyncIterator]();
    feed.push({ event: { case: "heartbeat", value: {} } });
    await stream.next();

    await own.close();
    await expect(stream.next()).rejects.toBeInstanceOf(ConnectError);
    await expect.poll(() => feed.listeners).toBe(0);
    await expect(rawRequest(own.origin + "/", { ca: own.caCertificate })).rejects.toMatchObject({ code: "ECONNREFUSED" });
  });
});

describe("CORS", () => {
  const preflight = (origin: string) =>
    rawRequest(plane.origin + "/mirtolex.run.v1.RunService/GetRun", {
      method: "OPTIONS",
      headers: {
        origin,
        "access-control-request-method": "POST",
        "access-control-request-headers": "authorization,content-type,connect-protocol-version",
      },
      ca: plane.caCertificate,
    });

  it.each([
    ["the page's own origin", "mzx://localhost", 204, "mzx://localhost"],
    ["a configured origin", extraOrigin, 204, extraOrigin],
    ["another origin", "https://elsewhere.example.test", 403, undefined],
  ])("answers a preflight from %s", async (_, origin, status, allowOrigin) => {
    const raw = await preflight(origin);
    expect(raw.status).toBe(status);
    expect(raw.headers["access-control-allow-origin"]).toBe(allowOrigin);
    if (allowOrigin) {
      expect(raw.headers["access-control-allow-methods"]).toBe("POST");
      expect(raw.headers["access-control-allow-headers"]?.toLowerCase()).toContain("authorization");
      expect(raw.headers["access-control-allow-headers"]?.toLowerCase()).toContain("connect-protocol-version");
    }
  });

  it.each([
    ["mzx://localhost", "mzx://localhost"],
    ["https://elsewhere.example.test", undefined],
  ])("marks a call from %s as readable only for allowed origins", async (origin, allowOrigin) => {
    plane.handle(RunService, { getRun: () => ({}) });
    const raw = await postJson("/mirtolex.run.v1.RunService/GetRun", { runId: "run_1" }, { ...connectJson, origin });
    expect(raw.status).toBe(200);
    expect(raw.headers["access-control-allow-origin"]).toBe(allowOrigin);
  });
});
