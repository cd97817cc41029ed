import { describe, expect, it } from "vitest";

import { firstDeepLink, parseDeepLink, type DeepLink } from "./deep-link-router.ts";

const route = (path: string): DeepLink => ({ kind: "route", path });
const callback = (code: string, state: string): DeepLink => ({ kind: "signInCallback", code, state });

const id128 = "a".repeat(128);
const id129 = "a".repeat(129);

describe("parseDeepLink", () => {
  it.each<[string, DeepLink | null]>([
    // The sign-in callback.
    ["mirtolex-console://auth/callback?code=c1&state=s1", callback("c1", "s1")],
    ["mirtolex-console-staging://auth/callback?code=c1&state=s1", callback("c1", "s1")],
    ["mirtolex-console-dev://auth/callback?code=c1&state=s1", callback("c1", "s1")],
    ["mirtolex-consolex://auth/callback?code=c1&state=s1", callback("c1", "s1")],
    ["mirtolex-console://auth/callback?code=%20c%2F1%20&state=%09s1", callback("c/1", "s1")],
    ["mirtolex-console://auth/callback?code=c1&state=s1&extra=1#fragment", callback("c1", "s1")],
    ["mirtolex-console://auth/callback/?state=s1&code=c1", callback("c1", "s1")],
    ["mirtolex-console://auth/callback?code=%20%20&state=s1", null],
    ["mirtolex-console://auth/callback?code=&state=s1", null],
    ["mirtolex-console://auth/callback?code=c1", null],
    ["mirtolex-console://auth/callback/more?code=c1&state=s1", null],
    ["mirtolex-console://auth/?code=c1&state=s1", null],
    ["mirtolex-console://Auth/callback?code=c1&state=s1", null],
    ["mirtolex-console://auth:1/callback?code=c1&state=s1", null],
    ["mirtolex-console://user:pw@auth/callback?code=c1&state=s1", null],
    ["mirtolex-console://user@auth/callback?code=c1&state=s1", null],
    ["other-app://auth/callback?code=c1&state=s1", null],
    ["https://auth/callback?code=c1&state=s1", null],
    // Links into the console.
    ["mirtolex-console://projects/p_1", route("/projects/p_1")],
    ["mirtolex-console://projects/p.1/runs/r-1", route("/projects/p.1/runs/r-1")],
    ["mirtolex-console://projects/p/runs/r/", route("/projects/p/runs/r")],
    ["mirtolex-console://projects/p/runs/r/terminal", route("/projects/p/runs/r/terminal")],
    ["mirtolex-console://projects//p//runs/r", route("/projects/p/runs/r")],
    [`mirtolex-console://projects/${id128}`, route(`/projects/${id128}`)],
    [`mirtolex-console://projects/${id129}`, null],
    [`mirtolex-console://projects/p/runs/${id129}`, null],
    ["mirtolex-console://projects/p/run/r", null],
    ["mirtolex-console://projects/p/runs", null],
    ["mirtolex-console://projects/p/runs/r/terminal/x", null],
    ["mirtolex-console://projects/p/runs/r/shell", null],
    ["mirtolex-console://projects/p?tab=1", null],
    ["mirtolex-console://projects/p#top", null],
    ["mirtolex-console://projects/a/../b", null],
    ["mirtolex-console://projects/a/%2E%2e/b", null],
    ["mirtolex-console://projects/./p", null],
    ["mirtolex-console://projects/p%20q", null],
    ["mirtolex-console://projects", null],
    ["mirtolex-console://projects:80/p", null],
    ["mirtolex-console://elsewhere/p", null],
    ["mirtolex-console:projects/p", null],
    // Not URLs at all.
    ["", null],
    ["not a url", null],
    ["mirtolex-console://[bad/projects/p", null],
  ])("%s", (text, expected) => {
    expect(parseDeepLink(text)).toEqual(expected);
  });
});

describe("firstDeepLink", () => {
  it("acts on the first accepted link and skips texts that are not links", () => {
    expect(
      firstDeepLink([42, "::not a url::", "mirtolex-console://projects/p1", "mirtolex-console://projects/p2"]),
    ).toEqual(route("/projects/p1"));
  });

  it("gives null when no link is accepted", () => {
    expect(firstDeepLink(["mirtolex-console://projects/p?x", null])).toBeNull();
    expect(firstDeepLink([])).toBeNull();
  });
});
