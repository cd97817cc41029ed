// Runs the native sign-in commands (the C++ program mzx_sign_in_flow_tests, built with the
// native half) against the identity stand-in, and checks that the requests they send have the
// form the official SDK sends to the same stand-in.
import { createHash, randomBytes } from "node:crypto";
import { existsSync } from "node:fs";
import { resolve } from "node:path";
import { WorkOS } from "@workos-inc/node";
import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { listNativeTests, runNative as nativeRun } from "../native-tests.ts";
import { fetchTrusting } from "./https-fetch.ts";
import { startIdentityStandIn, type IdentityStandIn, type RecordedRequest } from "./identity-stand-in.ts";

const program = resolve(`build/${process.env.MZX_PRESET ?? "dev"}/shell/src/commands/auth/mzx_sign_in_flow_tests`);
const redirectUri = "mirtolex-console://auth/callback";

let standIn: IdentityStandIn;

beforeAll(async () => {
  standIn = await startIdentityStandIn({
    clients: { client_test: {}, client_without_rotation: { emptyRefreshToken: true } },
    serverNames: ["api.workos.com", "auth.mirtolex.com", "auth-staging.mirtolex.com"],
  });
});
afterAll(() => standIn.close());

function runNative(filter: string) {
  return nativeRun(program, filter, {
    MZX_TEST_IDENTITY_PORT: String(standIn.port),
    MZX_TEST_IDENTITY_CA: standIn.ca.caFile,
  });
}

const nativeTests = listNativeTests(program);

describe("native sign-in commands against the stand-in", () => {
  test("the native test program is built", () => {
    expect(existsSync(program), `${program} is missing: build the native half first`).toBe(true);
    expect(nativeTests.length).toBeGreaterThan(5);
  });

  test.each(nativeTests)("%s", async (name) => {
    const run = await runNative(name);
    expect(run.status, run.stdout + run.stderr).toBe(0);
    expect(run.stdout).toContain("[  PASSED  ] 1 test.");
  });
});

// The parts of a request that make up its form: variable secrets are replaced by their shape.
function form(request: RecordedRequest) {
  const shape = (value: unknown) => (typeof value === "string" && /^(code|refresh)_[0-9a-f]+$/.test(value) ? "<issued>" : value);
  const fields = (record: Record<string, unknown>) =>
    Object.fromEntries(Object.entries(record).map(([k, v]) => [k, shape(v)]));
  const { code_challenge: challenge, state, ...query } = request.query;
  const body = typeof request.body === "object" && request.body ? { ...(request.body as Record<string, unknown>) } : {};
  const verifier = body.code_verifier;
  delete body.code_verifier;
  return {
    method: request.method,
    path: request.path,
    queryOrder: Object.keys(request.query),
    query: fields(query),
    challengeShape: challenge === undefined ? undefined : /^[A-Za-z0-9_-]{43}$/.test(challenge),
    hasState: state === undefined ? undefined : state.length > 0,
    contentType: request.headers["content-type"],
    body: fields(body),
    verifierShape: verifier === undefined ? undefined : /^[A-Za-z0-9_-]{43,128}$/.test(String(verifier)),
  };
}

describe("request forms", () => {
  test("match the official SDK's for the authorisation URL and both exchanges", async () => {
    const start = standIn.requests.length;
    const run = await runNative("SignInFlow.RefreshWithAndWithoutAnOrganisation");
    expect(run.status, run.stdout + run.stderr).toBe(0);
    const native = standIn.requests.slice(start).map(form);

    const fetchFn = fetchTrusting(standIn.ca.caPem);
    const sdk = new WorkOS("sk_test_stand_in", {
      apiHostname: "127.0.0.1", port: standIn.port, https: true, clientId: "client_test", fetchFn,
    });
    const sdkStart = standIn.requests.length;
    const verifier = randomBytes(32).toString("base64url");
    const authorizationUrl = sdk.userManagement.getAuthorizationUrl({
      provider: "authkit", clientId: "client_test", redirectUri, state: randomBytes(32).toString("base64url"),
      codeChallenge: createHash("sha256").update(verifier).digest("base64url"), codeChallengeMethod: "S256",
    });
    const callback = new URL((await fetchFn(authorizationUrl)).headers.get("location")!);
    const first = await sdk.userManagement.authenticateWithCodeAndVerifier({
      clientId: "client_test", code: callback.searchParams.get("code")!, codeVerifier: verifier,
    });
    const plain = await sdk.userManagement.authenticateWithRefreshToken({
      clientId: "client_test", refreshToken: first.refreshToken,
    });
    await sdk.userManagement.authenticateWithRefreshToken({
      clientId: "client_test", refreshToken: plain.refreshToken, organizationId: "org_01ACME",
    });
    // The SDK is a confidential client and always sends its API key; the console is a public
    // client with PKCE and has none.
    const sdkForms = standIn.requests.slice(sdkStart).map(form).map((f) => {
      const { client_secret: _secret, ...body } = f.body;
      return { ...f, body };
    });

    // Native: authorize, code exchange, refresh, refresh with organisation, refused reuse.
    expect(native).toHaveLength(5);
    expect(native.slice(0, 4)).toEqual(sdkForms);
    expect(native[0]!.query).toEqual({ client_id: "client_test", code_challenge_method: "S256", provider: "authkit",
      redirect_uri: redirectUri, response_type: "code" });
    expect(native[0]!.challengeShape).toBe(true);
    expect(native[1]!.body).toEqual({ client_id: "client_test", code: "<issued>", grant_type: "authorization_code" });
    expect(native[3]!.body).toEqual({ client_id: "client_test", grant_type: "refresh_token",
      refresh_token: "<issued>", organization_id: "org_01ACME" });
  });
});
