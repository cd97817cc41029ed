// An HTTPS stand-in of the identity service's user-management API on 127.0.0.1: the hosted
// authorisation page (answered with the redirect a signed-in user would get) and the
// authenticate endpoint for the authorization_code (PKCE) and refresh_token grants. Every
// request is recorded.
import { createHash, randomBytes } from "node:crypto";
import { createServer, type Server } from "node:https";
import type { AddressInfo } from "node:net";

import { makeTestCa, type TestCa } from "./test-ca.ts";

export interface RecordedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  body: unknown;
}

export interface StandInClient {
  // Refresh answers carry an empty refresh token instead of a rotated one.
  emptyRefreshToken?: boolean;
}

export interface IdentityStandInOptions {
  clients?: Record<string, StandInClient>;
  // Server names besides 127.0.0.1 that the certificate covers.
  serverNames?: string[];
  now?: () => number;
  tokenLifetimeSeconds?: number;
  /** The organisation a code sign-in lands in, as for a user with one membership; none by default. */
  organizationId?: string;
  /** The user a code sign-in signs in as. */
  userId?: string;
}

export interface IdentityStandIn {
  origin: string;
  port: number;
  ca: TestCa;
  requests: RecordedRequest[];
  /** A refresh token the stand-in honours once, as held by a session signed in before the test. */
  issueRefreshToken(clientId: string, userId: string): string;
  close(): Promise<void>;
}

interface IssuedCode {
  clientId: string;
  challenge: string;
  redirectUri: string;
  used: boolean;
}

interface IssuedRefresh {
  clientId: string;
  userId: string;
}

const base64url = (data: Buffer | string) => Buffer.from(data).toString("base64url");

function accessToken(claims: Record<string, unknown>): string {
  return [base64url(JSON.stringify({ alg: "none", typ: "JWT" })), base64url(JSON.stringify(claims)),
    base64url("stand-in")].join(".");
}

export async function startIdentityStandIn(options: IdentityStandInOptions = {}): Promise<IdentityStandIn> {
  const clients = options.clients ?? { client_test: {} };
  const now = options.now ?? (() => Math.floor(Date.now() / 1000));
  const lifetime = options.tokenLifetimeSeconds ?? 300;
  const ca = makeTestCa(["IP:127.0.0.1", "localhost", ...(options.serverNames ?? [])]);
  const codes = new Map<string, IssuedCode>();
  const refreshTokens = new Map<string, IssuedRefresh>();
  const requests: RecordedRequest[] = [];

  const session = (clientId: string, userId: string, organizationId?: string) => {
    const refreshToken = `refresh_${randomBytes(12).toString("hex")}`;
    refreshTokens.set(refreshToken, { clientId, userId });
    const issuedAt = now();
    return {
      user: { object: "user", id: userId, email: "ada@example.com", first_name: "Ada", last_name: "Lovelace",
        email_verified: true, profile_picture_url: null, created_at: "2026-01-01T00:00:00.000Z",
        updated_at: "2026-01-01T00:00:00.000Z" },
      organization_id: organizationId,
      access_token: accessToken({ sub: userId, sid: `session_${userId}`, org_id: organizationId,
        iat: issuedAt, exp: issuedAt + lifetime }),
      refresh_token: clients[clientId]?.emptyRefreshToken ? "" : refreshToken,
      authentication_method: "GoogleOAuth",
    };
  };

  const authenticate = (body: Record<string, unknown>): [number, unknown] => {
    const clientId = body.client_id;
    if (typeof clientId !== "string" || !(clientId in clients))
      return [401, { error: "invalid_client", error_description: "Invalid client ID." }];
    if (body.grant_type === "authorization_code") {
      const issued = typeof body.code === "string" ? codes.get(body.code) : undefined;
      if (!issued || issued.used || issued.clientId !== clientId)
        return [400, { error: "invalid_grant", error_description: "The code is invalid or has expired." }];
      issued.used = true;
      const verifier = typeof body.code_verifier === "string" ? body.code_verifier : "";
      if (base64url(createHash("sha256").update(verifier).digest()) !== issued.challenge)
        return [400, { error: "invalid_grant", error_description: "The code verifier does not match." }];
      return [200, session(clientId, options.userId ?? "user_01STANDIN", options.organizationId)];
    }
    if (body.grant_type === "refresh_token") {
      const token = typeof body.refresh_token === "string" ? body.refresh_token : "";
      const issued = refreshTokens.get(token);
      if (!issued || issued.clientId !== clientId)
        return [400, { error: "invalid_grant", error_description: "The refresh token is invalid." }];
      refreshTokens.delete(token);
      const organization = body.organization_id;
      if (organization !== undefined && typeof organization !== "string")
        return [422, { code: "invalid_request_parameters", message: "organization_id must be a string." }];
      return [200, session(clientId, issued.userId, organization)];
    }
    return [400, { error: "unsupported_grant_type", error_description: "Unsupported grant type." }];
  };

  const authorize = (query: Record<string, string>): [number, unknown, string?] => {
    const missing = ["client_id", "redirect_uri", "response_type", "code_challenge", "code_challenge_method",
      "provider", "state"].filter((name) => !query[name]);
    if (missing.length > 0)
      return [422, { code: "invalid_request_parameters", message: `Missing ${missing.join(", ")}.` }];
    if (!(query.client_id! in clients)) return [404, { code: "entity_not_found", message: "Unknown client." }];
    if (query.response_type !== "code" || query.code_challenge_method !== "S256" || query.provider !== "authkit")
      return [422, { code: "invalid_request_parameters", message: "Unsupported authorisation request." }];
    const code = `code_${randomBytes(12).toString("hex")}`;
    codes.set(code, { clientId: query.client_id!, challenge: query.code_challenge!, redirectUri: query.redirect_uri!,
      used: false });
    const location = new URL(query.redirect_uri!);
    location.searchParams.set("code", code);
    location.searchParams.set("state", query.state!);
    return [302, null, location.href];
  };

  const server: Server = createServer({ cert: ca.certPem, key: ca.keyPem }, (request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const url = new URL(request.url ?? "/", "https://stand-in");
      const text = Buffer.concat(chunks).toString("utf8");
      let body: unknown = text;
      try {
        body = text ? JSON.parse(text) : null;
      } catch {
        // kept as text
      }
      const headers = Object.fromEntries(
        Object.entries(request.headers).map(([name, value]) => [name, String(value)]),
      );
      requests.push({ method: request.method ?? "", path: url.pathname, query: Object.fromEntries(url.searchParams),
        headers, body });

      let status = 404;
      let answer: unknown = { code: "not_found", message: "Not found." };
      let location: string | undefined;
      if (request.method === "GET" && url.pathname === "/user_management/authorize") {
        [status, answer, location] = authorize(Object.fromEntries(url.searchParams));
      } else if (request.method === "POST" && url.pathname === "/user_management/authenticate") {
        const isJson = (request.headers["content-type"] ?? "").startsWith("application/json");
        [status, answer] = isJson && body && typeof body === "object"
          ? authenticate(body as Record<string, unknown>)
          : [400, { code: "invalid_request", message: "Expected a JSON body." }];
      }
      response.setHeader("X-Request-ID", `req_${randomBytes(8).toString("hex")}`);
      if (location) {
        response.writeHead(status, { Location: location });
        response.end();
        return;
      }
      response.writeHead(status, { "Content-Type": "application/json" });
      response.end(JSON.stringify(answer));
    });
  });

  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  // Nothing keeps a test process alive for the stand-in's sake.
  server.unref();
  const port = (server.address() as AddressInfo).port;
  return {
    origin: `https://127.0.0.1:${port}`,
    port,
    ca,
    requests,
    issueRefreshToken: (clientId, userId) => {
      const refreshToken = `refresh_${randomBytes(12).toString("hex")}`;
      refreshTokens.set(refreshToken, { clientId, userId });
      return refreshToken;
    },
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          ca.remove();
          resolve();
        });
      }),
  };
}
