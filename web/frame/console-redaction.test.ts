import { describe, expect, it } from "vitest";

import { redactConsoleLine } from "./console-redaction.ts";

describe("redactConsoleLine", () => {
  it.each([
    // 1: credential headers, to the end of the line
    ["Authorization: Bearer abc.def", "Authorization: [redacted]"],
    ["proxy-authorization = Basic dXNlcjpwYXNz", "proxy-authorization = [redacted]"],
    [`{"Cookie": "sid=1; theme=dark"}`, `{"Cookie": [redacted]`],
    ["set-cookie:a=b\nnext line", "set-cookie:[redacted]\nnext line"],
    ["X-API-KEY='k1' sent", "X-API-KEY=[redacted]"],
    // 2: bearer tokens
    ["retry with bearer abc-DEF_123.x~y+z/w= now", "retry with Bearer [redacted] now"],
    // 3: URL queries and fragments
    [
      "GET https://api.example.com/v1/runs?page=2#top failed",
      "GET https://api.example.com/v1/runs failed",
    ],
    [
      "open mirtolex-console://auth/callback?code=c1&state=s1.",
      "open mirtolex-console://auth/callback",
    ],
    ["'wss://us.sandbox.example/attach#frag' closed", "'wss://us.sandbox.example/attach' closed"],
    ["see <https://docs.example/a?b=c>", "see <https://docs.example/a>"],
    ["1http://x.example/?q=1 and HTTP://Y.example#f", "1http://x.example/ and HTTP://Y.example"],
    ["https://x.example/path stays", "https://x.example/path stays"],
    // 4: token shapes
    [
      "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.sig-nature_x ok",
      "jwt [token] ok",
    ],
    ["eyJshort.eyJalsoshort.x", "eyJshort.eyJalsoshort.x"],
    // 5: the nine published token prefixes
    ["sk-proj-abcdefghijklmnop1234", "[token]"],
    ["pk_live_abcdefghijklmnop", "[token]"],
    ["rk_test_abcdefghijklmnop", "[token]"],
    ["ghp_abcdefghijklmnopqrstuvwxyz0123456789", "[token]"],
    ["gho_abcdefghijklmnop", "[token]"],
    ["ghs_abcdefghijklmnop", "[token]"],
    ["ghu_abcdefghijklmnop", "[token]"],
    ["github_pat_11ABCDEFG0123456789_abcdef", "[token]"],
    ["xoxb-1234567890-abcdefghij and xoxp-1234567890-abcdefghij", "[token] and [token]"],
    [
      "sk-tooshort SK-ABCDEFGHIJKLMNOPQRS task_abcdefghijklmnopqrst",
      "sk-tooshort SK-ABCDEFGHIJKLMNOPQRS task_abcdefghijklmnopqrst",
    ],
    // 6: secret-named values
    ["token=abc123&next=1", "token=[redacted]&next=1"],
    [`{"refresh_token":"r-1","x":2}`, `{"refresh_token":"[redacted]","x":2}`],
    ["apiKey: 'k-9', idToken= t", "apiKey: '[redacted]', idToken= [redacted]"],
    [
      `PASSWORD = hunter2 and passwd:x and Session-Key=s and secret="z"}`,
      `PASSWORD = [redacted] and passwd:[redacted] and Session-Key=[redacted] and secret="[redacted]"}`,
    ],
    ["mytoken=abc tokens=abc", "mytoken=abc tokens=abc"],
    // 7: e-mail addresses
    ["mail ada.lovelace+ci@mail.example.co.uk now", "mail [email] now"],
    ["a@x.com1b@y.org", "[email][email]"],
    ["ADA@EXAMPLE.ORG, not@x.y", "[email], not@x.y"],
    // the rules in order: a query goes before its secret-named parameter is looked at
    ["https://x.example/cb?token=abc#f user=a@b.io", "https://x.example/cb user=[email]"],
  ])("%j → %j", (line, redacted) => {
    expect(redactConsoleLine(line)).toBe(redacted);
  });

});
