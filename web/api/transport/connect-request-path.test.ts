// @vitest-environment node
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

import { create, createFileRegistry, type DescMessage, type DescMethodUnary, type DescService } from "@bufbuild/protobuf";
import { FileDescriptorProtoSchema } from "@bufbuild/protobuf/wkt";
import { Code, ConnectError, type CallOptions, type ConnectRouter, type HandlerContext } from "@connectrpc/connect";
import { connectNodeAdapter } from "@connectrpc/connect-node";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { StoredAuthSession } from "../session/auth-session.ts";
import { createAuthorizedFetch } from "./authorized-fetch.ts";
import { createClientBundle } from "./client-bundle.ts";
import { SessionTokenStore } from "../session/session-token-store.ts";

// A one-method service of the tests' own, so the request path is exercised over real Connect.
const registry = createFileRegistry(
  create(FileDescriptorProtoSchema, {
    name: "probe/v1/probe.proto",
    package: "probe.v1",
    syntax: "proto3",
    messageType: [
      { name: "WhoAmIRequest", field: [{ name: "delay_ms", number: 1, type: 5, label: 1, jsonName: "delayMs" }] },
      { name: "WhoAmIResponse", field: [{ name: "authorization", number: 1, type: 9, label: 1, jsonName: "authorization" }] },
    ],
    service: [
      {
        name: "ProbeService",
        method: [{ name: "WhoAmI", inputType: ".probe.v1.WhoAmIRequest", outputType: ".probe.v1.WhoAmIResponse" }],
      },
    ],
  }),
  () => undefined,
);
const ProbeService = registry.getService("probe.v1.ProbeService") as DescService;
const whoAmI = ProbeService.methods[0] as DescMethodUnary<DescMessage, DescMessage>;

interface ProbeClient {
  whoAmI(request: { delayMs?: number }, options?: CallOptions): Promise<{ authorization: string }>;
}

/** Tokens the stand-in refuses with Unauthenticated (HTTP 401). */
const refusedTokens = new Set(["Bearer stale", "Bearer revoked"]);
const seen: string[] = [];

function routes(router: ConnectRouter) {
  router.rpc(whoAmI, async (message, context: HandlerContext) => {
    const request = message as unknown as { delayMs?: number };
    const authorization = context.requestHeader.get("authorization") ?? "";
    seen.push(authorization);
    if (refusedTokens.has(authorization)) throw new ConnectError("token refused", Code.Unauthenticated);
    const delayMs = request.delayMs ?? 0;
    if (delayMs > 0) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, delayMs);
        context.signal.addEventListener("abort", () => (clearTimeout(timer), resolve()));
      });
    }
    return { authorization };
  });
}

let server: Server;
let origin: string;

beforeAll(async () => {
  server = createServer(connectNodeAdapter({ routes, requireConnectProtocolHeader: true }));
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

function probeClient(stored: StoredAuthSession, next: string, defaultTimeoutMs?: number) {
  let refreshes = 0;
  const tokens = new SessionTokenStore({
    store: { load: async () => stored, save: async () => {}, clear: async () => {} },
    refresher: {
      refresh: async () => {
        refreshes += 1;
        return { accessToken: next, refreshToken: "r2", issuedAt: 0 };
      },
    },
  });
  const fetch = createAuthorizedFetch({ tokens, defaultTimeoutMs });
  const bundle = createClientBundle({ probe: ProbeService }, { origin, fetch });
  const client = bundle.probe as unknown as ProbeClient;
  return { client, tokens, refreshes: () => refreshes };
}

const session = (accessToken: string): StoredAuthSession => ({ accessToken, refreshToken: "r1", issuedAt: 0 });

describe("requests over Connect JSON", () => {
  it("carries the bearer token", async () => {
    const probe = probeClient(session("good"), "unused");
    expect(await probe.client.whoAmI({})).toMatchObject({ authorization: "Bearer good" });
    expect(probe.refreshes()).toBe(0);
  });

  it("refreshes once after a 401 and repeats the call with the new token", async () => {
    seen.length = 0;
    const probe = probeClient(session("stale"), "fresh");
    expect(await probe.client.whoAmI({})).toMatchObject({ authorization: "Bearer fresh" });
    expect(seen).toEqual(["Bearer stale", "Bearer fresh"]);
    expect(probe.refreshes()).toBe(1);
    expect(probe.tokens.session?.accessToken).toBe("fresh");
  });

  it("answers a second 401 as unauthenticated", async () => {
    seen.length = 0;
    const probe = probeClient(session("stale"), "revoked");
    const failure = await probe.client.whoAmI({}).catch((error: unknown) => ConnectError.from(error));
    expect(failure).toMatchObject({ code: Code.Unauthenticated });
    expect(seen).toEqual(["Bearer stale", "Bearer revoked"]);
  });

  it.each([
    { name: "the request's own default", defaultTimeoutMs: 150, callTimeoutMs: undefined, connectivity: "offline" },
    // The Connect client's deadline aborts the caller's signal, which is no sign of being offline.
    { name: "the call's timeout over a default of none", defaultTimeoutMs: 0, callTimeoutMs: 150, connectivity: "online" },
  ])("fails at $name as deadline_exceeded", async ({ defaultTimeoutMs, callTimeoutMs, connectivity }) => {
    const probe = probeClient(session("good"), "unused", defaultTimeoutMs);
    const started = Date.now();
    const failure = await probe.client
      .whoAmI({ delayMs: 5_000 }, callTimeoutMs === undefined ? {} : { timeoutMs: callTimeoutMs })
      .catch((error: unknown) => ConnectError.from(error));
    expect(failure).toMatchObject({ code: Code.DeadlineExceeded });
    expect(Date.now() - started).toBeLessThan(4_000);
    expect(probe.tokens.connectivity).toBe(connectivity);
  });
});
