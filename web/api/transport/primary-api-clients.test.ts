// @vitest-environment node
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

import { Code, ConnectError, type ConnectRouter } from "@connectrpc/connect";
import { connectNodeAdapter } from "@connectrpc/connect-node";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { createAuthorizedFetch } from "./authorized-fetch.ts";
import { IdentityService } from "../gen/mirtolex/identity/v1/identity_pb.ts";
import { createOriginClientBundle, ORIGIN_SERVICES } from "./origin-client-bundle.ts";
import { createPrimaryApiClients, PRIMARY_SERVICES } from "./primary-api-clients.ts";

const seen: Array<{ path: string; authorization: string | null }> = [];

function routes(router: ConnectRouter) {
  router.service(IdentityService, {
    listRegions(_request, context) {
      const authorization = context.requestHeader.get("authorization");
      if (authorization !== "Bearer fresh") throw new ConnectError("expired", Code.Unauthenticated);
      return { regions: [{ code: "us", displayName: "United States", isEnabled: true, sortOrder: 1 }] };
    },
  });
}

let server: Server;
let origin: string;

beforeAll(async () => {
  server = createServer(
    connectNodeAdapter({ routes, requireConnectProtocolHeader: true }),
  ).on("request", (request) => seen.push({ path: request.url ?? "", authorization: request.headers.authorization ?? null }));
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});

describe("client bundles over the cloud API schema", () => {
  it.each([
    {
      name: "OriginClientBundle",
      services: ORIGIN_SERVICES,
      expected: {
        identity: "mirtolex.identity.v1.IdentityService",
        agents: "mirtolex.agents.v1.AgentDefinitionService",
        runs: "mirtolex.run.v1.RunService",
        threads: "mirtolex.thread.v1.ThreadService",
        github: "mirtolex.github.v1.GitHubIntegrationService",
        attachments: "mirtolex.attachment.v1.AttachmentService",
        providerConnections: "mirtolex.byok.v1.ProviderConnectionService",
        sandboxes: "mirtolex.sandbox.v1.SandboxService",
      },
    },
    {
      name: "PrimaryApiClients",
      services: PRIMARY_SERVICES,
      expected: {
        agents: "mirtolex.agents.v1.AgentDefinitionService",
        attachments: "mirtolex.attachment.v1.AttachmentService",
        github: "mirtolex.github.v1.GitHubIntegrationService",
        identity: "mirtolex.identity.v1.IdentityService",
        providerConnections: "mirtolex.byok.v1.ProviderConnectionService",
        runs: "mirtolex.run.v1.RunService",
        sandboxes: "mirtolex.sandbox.v1.SandboxService",
        workspaceSnapshots: "mirtolex.workspace.v1.WorkspaceSnapshotService",
      },
    },
  ])("$name serves the listed services", ({ services, expected }) => {
    const names = Object.fromEntries(Object.entries(services).map(([key, service]) => [key, service.typeName]));
    expect(names).toEqual(expected);
  });

  it.each([
    { name: "OriginClientBundle", create: createOriginClientBundle },
    { name: "PrimaryApiClients", create: createPrimaryApiClients },
  ])("$name calls the origin with JSON, the bearer token and one replay after a 401", async ({ create }) => {
    seen.length = 0;
    let token = "stale";
    const fetch = createAuthorizedFetch({
      tokens: {
        getAccessToken: async () => token,
        refreshNow: async () => {
          token = "fresh";
          return { kind: "refreshed", session: { accessToken: token, issuedAt: 0 } };
        },
      },
    });
    const intercepted: string[] = [];
    const clients = create({
      origin,
      fetch,
      interceptors: [(next) => (request) => (intercepted.push(request.method.name), next(request))],
    });
    const answer = await clients.identity.listRegions({});
    expect(answer.regions.map((region) => region.code)).toEqual(["us"]);
    expect(seen).toEqual([
      { path: "/mirtolex.identity.v1.IdentityService/ListRegions", authorization: "Bearer stale" },
      { path: "/mirtolex.identity.v1.IdentityService/ListRegions", authorization: "Bearer fresh" },
    ]);
    expect(intercepted).toEqual(["ListRegions"]);
  });

  it("answers a method the server does not implement as unimplemented", async () => {
    const clients = createPrimaryApiClients({
      origin,
      fetch: createAuthorizedFetch({ tokens: { getAccessToken: async () => "fresh" } }),
    });
    const failure = await clients.identity.resolveSession({}).catch((error: unknown) => ConnectError.from(error));
    expect(failure).toMatchObject({ code: Code.Unimplemented });
  });
});
