import { describe, expect, it } from "vitest";

import { scrubRoute, scrubStackFile, scrubText } from "./secret-scrubber.ts";

const JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";
const R = "[redacted]";

describe("scrubText", () => {
  it.each<[string, string, string]>([
    // 1. credential headers
    ["header, rest of line", "Authorization: Bearer abcdefgh12345678\nnext", `Authorization: ${R}\nnext`],
    ["header, double-quoted", `{"cookie": "sid=1; theme=dark", "x": 1}`, `{"cookie": ${R}, "x": 1}`],
    ["header, single-quoted", `set-cookie='a b c' tail`, `set-cookie=${R} tail`],
    ["header near miss: no separator", "authorization failed for this call", "authorization failed for this call"],
    // 2. schemes
    ["bearer scheme", "sent Bearer abc.DEF_ghi-123 today", `sent Bearer ${R} today`],
    ["basic scheme", "basic dXNlcjpwYXNz", `basic ${R}`],
    ["scheme near miss: too short", "Token 1234567", "Token 1234567"],
    // 3. token shapes
    ["private key block", "a -----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY----- b", `a ${R} b`],
    ["private key block without end", "x -----BEGIN OPENSSH PRIVATE KEY-----\nAAAA rest", `x ${R}`],
    ["public key near miss", "-----BEGIN PUBLIC KEY-----", "-----BEGIN PUBLIC KEY-----"],
    ["JSON Web Token", `jwt ${JWT} end`, `jwt ${R} end`],
    ["JSON Web Token without signature", "t=eyJhbGciOi.eyJzdWIiOi.", `t=${R}`],
    ["JSON Web Token near miss", "eyJhbGciOi.abcdefghij", "eyJhbGciOi.abcdefghij"],
    ["signed three segments", "eyJhbGciOiJIUzI1NiJ9.abcdefghijklmnopqr.abcdefghij", R],
    ["OpenAI key", "key sk-proj-abcdefghijklmnop1234", `key ${R}`],
    ["Anthropic key", "sk-ant-api03-abcdefghijklmnopqrstuv", R],
    ["OpenAI near miss: short", "sk-abc123", "sk-abc123"],
    ["Stripe secret", "sk_live_abcdefghij12", R],
    ["Stripe restricted", "rk_test_abcdefghij12", R],
    ["Stripe near miss", "sk_live_short", "sk_live_short"],
    ["Stripe publishable", "pk_test_abcdefghij12", R],
    ["Stripe webhook", "whsec_abcdefghij12", R],
    ["GitHub personal", "ghp_abcdefghijklmnopqrstuvwxyz0123", R],
    ["GitHub server-to-server", "ghs_abcdefghijklmnopqrst", R],
    ["GitHub near miss: unknown kind", "ghx_abcdefghijklmnopqrstuvwxyz0123", "ghx_abcdefghijklmnopqrstuvwxyz0123"],
    ["GitHub fine-grained", "github_pat_11ABCDEFG0123456789_abcdefgh", R],
    ["GitLab", "glpat-abcdefghij-klmnop", R],
    ["Slack", "xoxb-1234567890-abcdef", R],
    ["Slack near miss: unknown kind", "xoxz-1234567890-abcdef", "xoxz-1234567890-abcdef"],
    ["npm", `npm_${"a1".repeat(18)}`, R],
    ["npm near miss", "npm_abc", "npm_abc"],
    ["AWS key id", "id AKIAABCDEFGHIJKLMNOP done", `id ${R} done`],
    ["AWS near miss: seventeen characters", "AKIAABCDEFGHIJKLMNOPQ", "AKIAABCDEFGHIJKLMNOPQ"],
    ["Google API key", `AIza${"b".repeat(35)}`, R],
    ["Google API key near miss: 36", `AIza${"b".repeat(36)}`, `AIza${"b".repeat(36)}`],
    ["Google OAuth", "ya29.abcdefghijklmnopqrstu", R],
    ["token inside a word is kept", "mysk-abcdefghijklmnopqrstu", "mysk-abcdefghijklmnopqrstu"],
    // 4. named secrets
    ["named, unquoted", "password=hunter2 next", `password=${R} next`],
    ["named, query pair", "user=a&password=s3cret&next=1", `user=a&password=${R}&next=1`],
    ["named, double-quoted with spaces", `{"password": "correct horse battery staple"}`, `{"password": "${R}"}`],
    ["named, single-quoted with spaces", `{'client_secret': 'two words'}`, `{'client_secret': '${R}'}`],
    ["named, escaped quote inside", `"api_key": "a\\"b c"`, `"api_key": "${R}"`],
    ["named, quote left open", `refresh-token: "never closed here\nnext`, `refresh-token: "${R}\nnext`],
    ["named, prefixed name", "X-Api-Key: abc123", `X-Api-Key: ${R}`],
    ["named, joined name", "accesstoken=abc", `accesstoken=${R}`],
    ["named, stops at brace", "{session_token:abc}", `{session_token:${R}}`],
    ["named near miss: no separator", "password reset sent", "password reset sent"],
    // 5. home folders
    ["home, macOS", "open /Users/jane/project/a.ts", "open ~/project/a.ts"],
    ["home, Linux", "/home/jane", "~"],
    ["home, space in segment", "/Users/jane doe/file", "~/file"],
    ["home, shared folder stays", "/Users/Shared/file", "/Users/Shared/file"],
    ["home, drive letter", "C:\\Users\\jane\\file.txt", "~\\file.txt"],
    ["home, preceded by word character", "x/home/jane/file", "x/home/jane/file"],
    ["home, preceded by dot", "./home/jane/file", "./home/jane/file"],
    // 6. URLs
    [
      "URL with user information, query and full stop",
      "see https://ada:pw@example.com/a/b?token=1#x.",
      "see https://example.com/a/b.",
    ],
    ["URL with fragment", "(mzx://localhost/runs#top)", "(mzx://localhost/runs)"],
    ["URL e-mail in query goes with the query", "https://x.io/p?to=ada@example.com", "https://x.io/p"],
    ["URL near miss: one-letter scheme", "c://x?y", "c://x"],
    // 7. paths with a query
    ["path with query", "GET /v1/runs?page=2 ok", "GET /v1/runs ok"],
    ["relative path with query", "api/v1?x=1, next", "api/v1, next"],
    ["path near miss: no slash", "what?ever", "what?ever"],
    // a marker an earlier pattern wrote is stepped over, never cut into
    ["named value already a token shape", `?access_token=${JWT}&x=1`, `?access_token=${R}&x=1`],
    ["URL whose query held a token", `GET https://x.example/v1/runs?access_token=${JWT}&x=1 failed`, "GET https://x.example/v1/runs failed"],
    ["URL with a token in its path", `https://x.example/t/${JWT}/runs?x=1 ok`, `https://x.example/t/${R}/runs ok`],
    ["path whose query held a token", `GET /v1/runs?id=${JWT}&x=1 ok`, "GET /v1/runs ok"],
    // 8. e-mail
    ["e-mail", "mail ada.l+x@mail.example.co.uk now", "mail [email] now"],
    ["e-mail near miss: one-letter label", "ada@example.c", "ada@example.c"],
  ])("%s", (_name, input, expected) => {
    expect(scrubText(input)).toBe(expected);
  });

  it("returns empty input unchanged", () => {
    expect(scrubText("")).toBe("");
  });
});

describe("scrubRoute and scrubStackFile", () => {
  it.each<[string, string, string]>([
    ["route keeps the path", "https://ada:pw@host.test/projects/p1?tab=2#x", "/projects/p1"],
    ["route keeps home-like paths", "/Users/jane doe/file", "/Users/jane doe/file"],
    ["route keeps the shared folder", "/Users/Shared/file", "/Users/Shared/file"],
    ["route scrubs an e-mail segment", "/invite/ada@example.com", "/invite/[email]"],
  ])("%s", (_name, input, expected) => {
    expect(scrubRoute(input)).toBe(expected);
  });

  it.each<[string, string, string]>([
    ["app URL keeps its path", "mzx://localhost/assets/index-abc.js", "/assets/index-abc.js"],
    ["query and user information go", "http://u:p@127.0.0.1:5173/assets/a.js?v=1", "/assets/a.js"],
    ["URL without path", "https://host.test", "/"],
    ["bundler prefix", "webpack-internal:///./src/app.ts", "./src/app.ts"],
    ["local file under home", "/home/jane/src/app.ts", "~/src/app.ts"],
    ["native location untouched", "[native code]", "[native code]"],
  ])("%s", (_name, input, expected) => {
    expect(scrubStackFile(input)).toBe(expected);
  });
});
