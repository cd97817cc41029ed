// A signed-in session the page holds, loaded the way the page loads it, and the lines that carry
// its tokens with what each must become once redacted: every secret replaced, the rest kept.
import type { StoredAuthSession } from "../session/auth-session.ts";
import { SessionSecretStorage } from "../session/session-secret-storage.ts";
import { SessionTokenStore } from "../session/session-token-store.ts";

const base64url = (value: object | string) =>
  Buffer.from(typeof value === "string" ? value : JSON.stringify(value)).toString("base64url");

export const HELD_ACCESS_TOKEN = [
  base64url({ alg: "RS256", typ: "JWT" }),
  base64url({ sub: "user_01", org_id: "org_a", exp: 1_900_000_000 }),
  base64url("a signature of forty-three characters, more"),
].join(".");
export const HELD_REFRESH_TOKEN = "refresh_7f3a9c2e5b1d4f6a8c0e2b4d";

export const HELD_SESSION: StoredAuthSession = {
  accessToken: HELD_ACCESS_TOKEN,
  refreshToken: HELD_REFRESH_TOKEN,
  issuedAt: 1_800_000_000,
};

/** [case, line, the line redacted]; the console forwarder and the scrubber agree on each. */
export const HELD_SECRET_LINES: readonly (readonly [string, string, string])[] = [
  ["the refresh token after the word token", `token ${HELD_REFRESH_TOKEN}`, "token [redacted]"],
  ["the refresh token inside a sentence", `refresh with ${HELD_REFRESH_TOKEN} failed (503)`, "refresh with [redacted] failed (503)"],
  ["the access token cut short", `sent ${HELD_ACCESS_TOKEN.slice(0, 40)}… to us`, "sent [redacted]… to us"],
  ["the access token whole", `retrying with ${HELD_ACCESS_TOKEN}, once`, "retrying with [redacted], once"],
  ["a query string", `?access_token=${HELD_ACCESS_TOKEN}&x=1`, "?access_token=[redacted]&x=1"],
  [
    "a URL with the token in its query",
    `GET https://api.example.test/v1/runs?access_token=${HELD_ACCESS_TOKEN}&x=1 failed`,
    "GET https://api.example.test/v1/runs failed",
  ],
];

/** The page's token store over the native secret store, holding the session once loaded. */
export async function loadHeldSession(session: StoredAuthSession = HELD_SESSION): Promise<SessionTokenStore> {
  const secret = JSON.stringify(session);
  const storage = new SessionSecretStorage(async (name) => (name === "secret_get" ? secret : null));
  const tokens = new SessionTokenStore({ store: storage });
  await tokens.load();
  return tokens;
}
