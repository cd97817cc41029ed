import { createHash } from "node:crypto";
import { afterAll, beforeAll, describe, expect, test } from "vitest";

import { fetchTrusting } from "./https-fetch.ts";
import { startIdentityStandIn, type IdentityStandIn } from "./identity-stand-in.ts";

let standIn: IdentityStandIn;
let get: typeof fetch;

beforeAll(async () => {
  standIn = await startIdentityStandIn({ clients: { client_test: {} }, now: () => 1_000 });
  get = fetchTrusting(standIn.ca.caPem);
});
afterAll(() => standIn.close());

const verifier = "verifier-0123456789-0123456789-0123456789-abc";
const challenge = createHash("sha256").update(verifier).digest("base64url");

function authorizeUrl(overrides: Record<string, string | undefined> = {}) {
  const query = {
    client_id: "client_test", code_challenge: challenge, code_challenge_method: "S256", provider: "authkit",
    redirect_uri: "mirtolex-console://auth/callback", response_type: "code", state: "state-1", ...overrides,
  };
  const params = new URLSearchParams(Object.entries(query).filter((e): e is [string, string] => e[1] !== undefined));
  return `${standIn.origin}/user_management/authorize?${params}`;
}

async function codeFor(url = authorizeUrl()) {
  const answer = await get(url);
  expect(answer.status).toBe(302);
  return new URL(answer.headers.get("location")!).searchParams.get("code")!;
}

function authenticate(body: Record<string, unknown>) {
  return get(`${standIn.origin}/user_management/authenticate`, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body),
  });
}

describe("authorize", () => {
  test("redirects back to the app with a code and the request's state", async () => {
    const answer = await get(authorizeUrl());
    const location = new URL(answer.headers.get("location")!);
    expect(`${location.protocol}//${location.host}${location.pathname}`).toBe("mirtolex-console://auth/callback");
    expect(location.searchParams.get("state")).toBe("state-1");
    expect(location.searchParams.get("code")).toMatch(/^code_[0-9a-f]+$/);
    expect(answer.headers.get("x-request-id")).toMatch(/^req_/);
  });

  test.each([
    ["no challenge", { code_challenge: undefined }, 422],
    ["plain challenge method", { code_challenge_method: "plain" }, 422],
    ["another provider", { provider: "GoogleOAuth" }, 422],
    ["unknown client", { client_id: "client_other" }, 404],
    ["no state", { state: undefined }, 422],
  ])("refuses a request with %s", async (_name, overrides, status) => {
    expect((await get(authorizeUrl(overrides))).status).toBe(status);
  });
});

describe("authenticate", () => {
  test("exchanges a code once, only with its verifier", async () => {
    const code = await codeFor();
    const wrong = await authenticate({ grant_type: "authorization_code", client_id: "client_test", code,
      code_verifier: "other" });
    expect(wrong.status).toBe(400);
    expect(await wrong.json()).toMatchObject({ error: "invalid_grant" });

    const fresh = await codeFor();
    const ok = await authenticate({ grant_type: "authorization_code", client_id: "client_test", code: fresh,
      code_verifier: verifier });
    expect(ok.status).toBe(200);
    const session = await ok.json();
    const claims = JSON.parse(Buffer.from(session.access_token.split(".")[1], "base64url").toString());
    expect(claims).toMatchObject({ sub: "user_01STANDIN", iat: 1_000, exp: 1_300 });
    expect(session.refresh_token).toMatch(/^refresh_/);

    const again = await authenticate({ grant_type: "authorization_code", client_id: "client_test", code: fresh,
      code_verifier: verifier });
    expect(again.status).toBe(400);
  });

  test("rotates refresh tokens and scopes to an organisation when asked", async () => {
    const code = await codeFor();
    const first = await (await authenticate({ grant_type: "authorization_code", client_id: "client_test", code,
      code_verifier: verifier })).json();
    const scoped = await authenticate({ grant_type: "refresh_token", client_id: "client_test",
      refresh_token: first.refresh_token, organization_id: "org_1" });
    const body = await scoped.json();
    expect(JSON.parse(Buffer.from(body.access_token.split(".")[1], "base64url").toString()).org_id).toBe("org_1");
    const reused = await authenticate({ grant_type: "refresh_token", client_id: "client_test",
      refresh_token: first.refresh_token });
    expect(reused.status).toBe(400);
  });

  test.each([
    ["an unknown client", { grant_type: "refresh_token", client_id: "nobody", refresh_token: "x" }, 401],
    ["an unknown grant", { grant_type: "password", client_id: "client_test" }, 400],
  ])("refuses %s", async (_name, body, status) => {
    expect((await authenticate(body)).status).toBe(status);
  });

  test("records every request", () => {
    const paths = standIn.requests.map((r) => `${r.method} ${r.path}`);
    expect(paths).toContain("GET /user_management/authorize");
    expect(paths).toContain("POST /user_management/authenticate");
    const posted = standIn.requests.find((r) => r.method === "POST");
    expect(posted?.headers["content-type"]).toBe("application/json");
    expect(posted?.body).toMatchObject({ client_id: "client_test" });
  });
});
