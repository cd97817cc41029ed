import { describe, expect, it } from "vitest";

import { accessTokenOrganization, type StoredAuthSession } from "./auth-session.ts";
import type { CommandInvoker } from "../transport/command-invoker.ts";
import { RefreshRejectedError } from "./refresh-rejected-error.ts";
import { isRefreshRefusal, SessionRefresher } from "./session-refresher.ts";

const config = { clientId: "client_test", authUrl: "https://auth.example.test" };

function accessToken(claims: Record<string, unknown>): string {
  return `e30.${Buffer.from(JSON.stringify(claims)).toString("base64url")}.sig`;
}

const renewed: StoredAuthSession = { accessToken: "fresh", refreshToken: "r2", issuedAt: 2 };

/** Answers auth_refresh per organisation ("" for none) from a script of failures. */
function scriptedInvoker(failures: Record<string, string | Error>) {
  const calls: Array<Record<string, unknown> | undefined> = [];
  const invoke: CommandInvoker = async (name, args) => {
    expect(name).toBe("auth_refresh");
    calls.push(args);
    const organization = (args?.organizationId as string | undefined) ?? "";
    const failure = failures[organization];
    if (failure !== undefined) throw failure;
    return renewed;
  };
  return { invoke, calls, organizations: () => calls.map((args) => args?.organizationId ?? null) };
}

describe("SessionRefresher", () => {
  const session = (organization?: string): StoredAuthSession => ({
    accessToken: accessToken(organization ? { org_id: organization, pad: "??>" } : { sub: "u" }),
    refreshToken: "r1",
    issuedAt: 1,
  });

  it.each([
    { name: "requested, then the token's, then none", tokenOrg: "org_a", requested: "org_b", refused: ["org_b", "org_a", ""], tried: ["org_b", "org_a", null] },
    { name: "the token's organisation when none is requested", tokenOrg: "org_a", requested: undefined, refused: ["org_a", ""], tried: ["org_a", null] },
    { name: "duplicates dropped", tokenOrg: "org_a", requested: "org_a", refused: ["org_a", ""], tried: ["org_a", null] },
    { name: "only none without any organisation", tokenOrg: undefined, requested: undefined, refused: [""], tried: [null] },
  ])("tries $name, and ends with RefreshRejectedError", async ({ tokenOrg, requested, refused, tried }) => {
    const failures = Object.fromEntries(refused.map((org) => [org, "Token refresh failed: status 400, code invalid_grant."]));
    const native = scriptedInvoker(failures);
    await expect(new SessionRefresher(config, native.invoke).refresh(session(tokenOrg), requested)).rejects.toThrow(
      RefreshRejectedError,
    );
    expect(native.organizations()).toEqual(tried);
  });

  it("answers the first organisation that succeeds, with the build's config and refresh token", async () => {
    const native = scriptedInvoker({ org_b: "Token refresh failed: status 403." });
    const answer = await new SessionRefresher(config, native.invoke).refresh(session("org_a"), "org_b");
    expect(answer).toEqual(renewed);
    expect(native.calls).toEqual([
      { config, refreshToken: "r1", organizationId: "org_b" },
      { config, refreshToken: "r1", organizationId: "org_a" },
    ]);
  });

  it.each([
    "Token refresh failed: status 503.",
    "Token refresh failed: status 429, code rate_limited.",
    "Token refresh failed: the operation timed out",
  ])("throws %j at once without trying further organisations", async (message) => {
    const native = scriptedInvoker({ org_b: message });
    const refreshing = new SessionRefresher(config, native.invoke).refresh(session("org_a"), "org_b");
    await expect(refreshing).rejects.toBe(message);
    expect(native.organizations()).toEqual(["org_b"]);
  });

  it("treats an answer without an access token as a failure, not a refusal", async () => {
    const invoke: CommandInvoker = async () => ({ accessToken: "" });
    await expect(new SessionRefresher(config, invoke).refresh(session())).rejects.toThrow("without an access token");
  });

  it("answers a session without a refresh token unchanged", async () => {
    const native = scriptedInvoker({});
    const plain = { accessToken: "a", issuedAt: 1 };
    expect(await new SessionRefresher(config, native.invoke).refresh(plain)).toBe(plain);
    expect(native.calls).toEqual([]);
  });

  it("has the fixed name and message", () => {
    const error = new RefreshRejectedError();
    expect([error.name, error.message]).toEqual(["RefreshRejectedError", "The sign-in session is no longer valid."]);
  });
});

describe("isRefreshRefusal", () => {
  it.each([
    ["There is no refresh token to use.", true],
    ["Token refresh failed: status 400, code invalid_grant, request req_1.", true],
    ["Token refresh failed: status 401.", true],
    ["Token refresh failed: status 403.", true],
    ["Token refresh failed: status 499.", true],
    ["Token refresh failed: status 408.", false],
    ["Token refresh failed: status 429.", false],
    ["Token refresh failed: status 500.", false],
    ["Token refresh failed: status 503, then status 400.", false],
    ["Token refresh failed: status 4000.", false],
    ["Token refresh failed: connection refused", false],
    ["Token refresh failed: 400", false],
  ])("%j → %s", (message, refusal) => {
    expect(isRefreshRefusal(message)).toBe(refusal);
  });
});

describe("accessTokenOrganization", () => {
  it.each([
    [accessToken({ org_id: "org_a", pad: "??>" }), "org_a"],
    [accessToken({ org_id: "org_ü" }), "org_ü"],
    [accessToken({ org_id: 7 }), null],
    [accessToken({}), null],
    ["no-dots", null],
    ["a.%%%.c", null],
    [`a.${Buffer.from("[1]").toString("base64url")}.c`, null],
    [`a.${Buffer.from("null").toString("base64url")}.c`, null],
  ])("%s → %s", (token, organization) => {
    expect(accessTokenOrganization(token)).toBe(organization);
  });
});
