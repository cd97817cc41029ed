// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import {
  Provider,
  ProviderAuthFailureReason,
  ProviderAuthMethod,
  ProviderConnectionOwnerScope,
  ProviderConnectionService,
  ProviderConnectionState,
} from "../../api/gen/mirtolex/byok/v1/byok_pb.ts";
import { startControlPlane, createTrustingFetch, type ControlPlane } from "../../../testing/control-plane";
import { createPrimaryApiClients } from "../../api/transport/primary-api-clients.ts";
import { createAiAccountCalls, ProviderLabels, type AiAccountCalls } from "./provider-labels.ts";

describe("ProviderLabels", () => {
  it.each([
    ["openai", "OpenAI"],
    ["anthropic-aws", "Claude Platform on AWS"],
    ["google", "Google"],
    ["unspecified", "Unknown provider"],
    ["something-new", "Unknown provider"],
  ])("provider %s reads %s", (provider, label) => expect(ProviderLabels.provider(provider)).toBe(label));

  it.each([
    ["openai-chatgpt", "ChatGPT subscription", true],
    ["anthropic-subscription", "Claude subscription", true],
    ["google-subscription", "Google AI subscription", true],
    ["aws-sigv4", "AWS role", false],
    ["bedrock-api-key", "Bearer token", false],
    ["gemini-api-key", "Gemini API key", false],
    ["kiro-api-key", "API key", false],
    ["bogus", "Unknown sign-in method", false],
  ])("method %s reads %s (subscription %s)", (method, label, subscription) => {
    expect(ProviderLabels.authMethod(method)).toBe(label);
    expect(ProviderLabels.isSubscription(method)).toBe(subscription);
  });

  it.each([
    ["codex", "openai", "openai-chatgpt", true],
    ["codex", "anthropic", "anthropic-api-key", false],
    ["claude-code", "amazon-bedrock", "aws-sigv4", true],
    ["claude-code", "openai", "openai-api-key", false],
    ["kiro", "custom", "custom-api-key", true],
    ["zorvo", "openai", "openai-chatgpt", true],
    ["zorvo", "google", "gemini-api-key", false],
    ["cursor", "cursor", "cursor-api-key", true],
    ["cursor", "custom", "custom-api-key", false],
    ["antigravity", "google", "google-subscription", true],
    // A provider's method under another provider is not the same account.
    ["codex", "amazon-bedrock", "aws-sigv4", false],
    ["unknown-harness", "custom", "custom-api-key", false],
  ] as const)("%s with %s / %s: %s", (harness, provider, authMethod, usable) => {
    expect(ProviderLabels.canUse(harness, { provider, authMethod })).toBe(usable);
  });
});

describe("AI-account calls against the control plane", () => {
  let plane: ControlPlane;
  let calls: AiAccountCalls;
  beforeAll(async () => {
    plane = await startControlPlane();
    const clients = createPrimaryApiClients({ origin: plane.origin, fetch: createTrustingFetch(plane.caCertificate) });
    calls = createAiAccountCalls(clients);
  });
  afterAll(() => plane.close());
  beforeEach(() => plane.reset());

  const connection = {
    id: "conn_1",
    ownerScope: ProviderConnectionOwnerScope.ORGANIZATION,
    provider: Provider.ANTHROPIC_AWS,
    authMethod: ProviderAuthMethod.ANTHROPIC_AWS_API_KEY,
    name: "Team key",
    state: ProviderConnectionState.REAUTH_REQUIRED,
    failureReason: ProviderAuthFailureReason.QUOTA_EXHAUSTED,
    config: { region: "eu-west-1", retries: 3 },
    activeVersion: 4n,
    limit: { status: "Exhausted", utilization: 1, availableModels: ["m1"] },
  };

  it("lists the first page of any provider's accounts and reads them as the console names them", async () => {
    plane.handle(ProviderConnectionService, {
      listProviderConnections: () => ({ connections: [connection, { id: "conn_2" }], nextPageToken: "more" }),
    });
    const accounts = await calls.listAccounts({ includeOrganization: true });
    expect(plane.calls.map((call) => call.method)).toEqual(["ListProviderConnections"]);
    expect(plane.calls[0]!.request).toMatchObject({ includeOrganizationConnections: true, pageSize: 200 });
    expect(plane.calls[0]!.request).not.toHaveProperty("includeMemberConnections", true);
    expect(accounts[0]).toMatchObject({
      provider: "anthropic-aws",
      authMethod: "anthropic-aws-api-key",
      ownerScope: "organization",
      state: "reauth-required",
      failureReason: "quota-exhausted",
      config: { region: "eu-west-1" },
      activeVersion: "4",
      limit: { status: "exhausted", availableModels: ["m1"] },
    });
    expect(accounts[1]).toMatchObject({ provider: "unspecified", authMethod: "unspecified", state: "unspecified", failureReason: "", activeVersion: "", limit: null });
  });

  it("reads every page of a project's accounts and stops on a repeated page token", async () => {
    const pages: Record<string, { connections: { id: string }[]; nextPageToken: string }> = {
      "": { connections: [{ id: "a" }], nextPageToken: "p2" },
      p2: { connections: [{ id: "b" }], nextPageToken: "" },
    };
    plane.handle(ProviderConnectionService, { listProjectProviderConnections: (request) => pages[request.pageToken]! });
    expect((await calls.listProjectAccounts("proj_1")).map((account) => account.id)).toEqual(["a", "b"]);

    plane.handle(ProviderConnectionService, { listProjectProviderConnections: () => ({ connections: [], nextPageToken: "again" }) });
    await expect(calls.listProjectAccounts("proj_1")).rejects.toThrow(/repeated page token/);
  });

  it("answers the project policy with its defaults when the control plane sends none", async () => {
    plane.handle(ProviderConnectionService, { getProjectProviderPolicy: () => ({}) });
    expect(await calls.projectPolicy("proj_1")).toEqual({ projectId: "proj_1", allowPersonal: true, defaultConnectionId: "", updatedAt: "" });
    plane.handle(ProviderConnectionService, { getProjectProviderPolicy: () => ({ policy: { allowPersonal: false, defaultConnectionId: "conn_1" } }) });
    expect(await calls.projectPolicy("proj_1")).toMatchObject({ projectId: "proj_1", allowPersonal: false, defaultConnectionId: "conn_1" });
  });

  it("attaches an account and lists the user's project defaults", async () => {
    plane.handle(ProviderConnectionService, {
      attachProviderConnectionToProject: (request) => ({ connection: { id: request.connectionId, provider: Provider.OPENAI } }),
      listUserProjectProviderDefaults: () => ({ connections: [{ id: "conn_9", provider: Provider.GOOGLE }] }),
    });
    expect(await calls.attachToProject("proj_1", "conn_1")).toMatchObject({ id: "conn_1", provider: "openai" });
    expect((await calls.userProjectDefaults("proj_1")).map((account) => account.provider)).toEqual(["google"]);
    expect(plane.calls.map((call) => call.method)).toEqual(["AttachProviderConnectionToProject", "ListUserProjectProviderDefaults"]);
    expect(plane.calls[0]!.request).toMatchObject({ projectId: "proj_1", connectionId: "conn_1" });
    expect(plane.calls[1]!.request).toMatchObject({ projectId: "proj_1" });
  });
});
