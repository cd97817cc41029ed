import { describe, expect, it } from "vitest";

import { accountDisplay, projectAvatarFace } from "./account-display.ts";
import { repositoriesText, sandboxesText } from "./launch-context.ts";
import { matchingProjects, rankSessions, searchTokens } from "./quick-search.ts";
import { keyboardWidth, railWidth } from "./sidebar-geometry.ts";
import { makeProject, makeRow } from "./test-fixtures.ts";

const at = (minutes: number) => new Date(Date.parse("2026-02-01T10:00:00Z") + minutes * 60_000).toISOString();

describe("quick search", () => {
  const rows = [
    makeRow({ id: "any-order", sessionTitle: "Review the build fix", updatedAt: at(9) }),
    makeRow({ id: "prefix", sessionTitle: "Fix build on Linux", updatedAt: at(1) }),
    makeRow({ id: "inside", sessionTitle: "Please fix build", updatedAt: at(2) }),
    makeRow({ id: "one-word", sessionTitle: "Fix the tests", updatedAt: at(8) }),
    makeRow({ id: "untitled", sessionTitle: "", objective: "", updatedAt: at(3) }),
  ];
  const ranked = (query: string) => rankSessions(rows, searchTokens(query)).map((hit) => `${hit.row.runId}:${hit.score}`);

  it.each([
    ["fix build", ["prefix:3", "inside:1", "any-order:0"]],
    ["  FIX   Build ", ["prefix:3", "inside:1", "any-order:0"]],
    ["build fix", ["any-order:1", "inside:0", "prefix:0"]],
    ["fix", ["one-word:3", "prefix:3", "any-order:1", "inside:1"]],
    ["untitled", ["untitled:3"]],
    ["nothing-like-it", []],
  ])("%j", (query, expected) => {
    // Within a score, the newer first.
    expect(ranked(query)).toEqual(expected);
  });

  it("caps the recent list at 8 and the matches at 50", () => {
    const many = Array.from({ length: 60 }, (_, index) => makeRow({ id: `r${index}`, sessionTitle: `Task ${index}`, updatedAt: at(index) }));
    const recent = rankSessions(many, []);
    expect(recent.map((hit) => hit.row.runId)).toEqual(["r59", "r58", "r57", "r56", "r55", "r54", "r53", "r52"]);
    expect(rankSessions(many, ["task"])).toHaveLength(50);
  });

  it("matches projects holding every token", () => {
    const projects = [makeProject({ id: "a", name: "Web Console" }), makeProject({ id: "b", name: "Console API" })];
    expect(matchingProjects(projects, searchTokens("console web")).map((p) => p.id)).toEqual(["a"]);
    expect(matchingProjects(projects, []).map((p) => p.id)).toEqual(["a", "b"]);
  });
});

describe("account display", () => {
  it.each([
    [{ firstName: " Ada ", lastName: " Lovelace ", email: " ada@example.com " }, "Ada Lovelace", "ada@example.com", "AL"],
    [{ firstName: "Ada", lastName: "", email: "" }, "Ada", "Signed in", "AD"],
    [{ firstName: "", lastName: "", email: "ada@example.com" }, "ada@example.com", "Signed in", "AD"],
    [{ firstName: " ", lastName: "", email: " " }, "Signed-in user", "Account details unavailable", "SU"],
    [{ firstName: "Jean", lastName: "de la Fontaine", email: "" }, "Jean de la Fontaine", "Signed in", "JF"],
    [{ firstName: "émile", lastName: "", email: "" }, "émile", "Signed in", "ÉM"],
    [null, "Account", "Account details unavailable", "?"],
  ])("%o", (user, primary, secondary, initials) => {
    expect(accountDisplay(user)).toEqual({ primary, secondary, initials });
  });

  it.each([
    [{ name: "web", icon: "🚀" }, { kind: "icon", text: "🚀" }],
    [{ name: "  web console" }, { kind: "letter", text: "W" }],
    [{ name: "🇫🇷 Paris", icon: " " }, { kind: "letter", text: "🇫🇷" }],
    [{ name: "  " }, { kind: "letter", text: "?" }],
  ])("project avatar of %o", (project, face) => {
    expect(projectAvatarFace(project)).toEqual(face);
  });
});

describe("sidebar geometry", () => {
  it("makes room for the window buttons only under the macOS mark", () => {
    expect(railWidth(true)).toBe(92);
    expect(railWidth(false)).toBe(56);
  });

  it.each([
    ["Home", 300, 232],
    ["End", 300, 408],
    ["ArrowRight", 300, 316],
    ["ArrowRight", 400, 408],
    ["ArrowLeft", 240, 232],
    ["ArrowLeft", 300, 284],
    ["Enter", 300, null],
  ])("%s from %i gives %s", (key, last, width) => {
    expect(keyboardWidth(key, last)).toBe(width);
  });
});

describe("launch context wording", () => {
  it.each([
    [[], "None linked"],
    [["acme/web"], "acme/web"],
    [["acme/web", "acme/api", "acme/docs"], "3 linked"],
  ])("repositories %j", (names, text) => {
    expect(repositoriesText(names)).toBe(text);
  });

  it.each([
    [0, "A new one is created"],
    [1, "1 running"],
    [4, "4 running"],
  ])("%i sandboxes", (count, text) => {
    expect(sandboxesText(count)).toBe(text);
  });
});
