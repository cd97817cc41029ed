import { describe, expect, it } from "vitest";

import type { RunFolderModel, RunModel } from "../../api/models/page-records.ts";
import { baseOrder, buildSessionList, forkBadge, nestForks, type BuildOptions, type SessionList } from "./session-list.ts";
import { DEFAULT_VIEW_PREFS, type SessionViewPrefs } from "./session-view-prefs.ts";
import { makeRow } from "./test-fixtures.ts";

type Change = Partial<Omit<BuildOptions, "prefs">> & { prefs?: Partial<SessionViewPrefs> };

const T0 = "2026-02-01T10:00:00Z";
const at = (minutes: number) => new Date(Date.parse(T0) + minutes * 60_000).toISOString();

function options(change: Change = {}): BuildOptions {
  return {
    scope: "team",
    pinned: new Set(),
    ...change,
    prefs: { ...DEFAULT_VIEW_PREFS, ...change.prefs },
  };
}

/** The list as lines: section headers and run ids, forks indented. */
function outline(list: SessionList): string[] {
  if (list.kind === "empty") return [`empty:${list.empty}`];
  return list.sections.flatMap((section) => {
    const header =
      section.kind === "status" ? `# ${section.label} ${section.count}` : section.kind === "folder" ? `# ${section.folder.name} ${section.count}` : `# - ${section.count}`;
    return [header, ...section.trees.flatMap((tree) => [tree.root.runId, ...tree.forks.map((fork) => `  ${fork.runId}`)])];
  });
}

const ids = (rows: ReturnType<typeof baseOrder>) => rows.map((row) => row.runId);

describe("base order", () => {
  it("ranks paused, then live runs, then the rest; newest first; received order on ties", () => {
    const rows = [
      makeRow({ id: "done-old", status: "succeeded", updatedAt: at(1) }),
      makeRow({ id: "queued", status: "queued", updatedAt: at(2) }),
      makeRow({ id: "done-new", status: "failed", updatedAt: at(9) }),
      makeRow({ id: "paused", status: "paused", updatedAt: at(0) }),
      makeRow({ id: "running", status: "running", updatedAt: at(5) }),
      makeRow({ id: "tie-a", status: "cancelled", updatedAt: at(4) }),
      makeRow({ id: "tie-b", status: "succeeded", updatedAt: at(4) }),
      makeRow({ id: "no-time", status: "succeeded", updatedAt: "soon", createdAt: "" }),
      makeRow({ id: "cancelling", status: "cancelling", updatedAt: at(7) }),
    ];
    expect(ids(baseOrder(rows))).toEqual([
      "paused",
      "cancelling",
      "running",
      "queued",
      "done-new",
      "tie-a",
      "tie-b",
      "done-old",
      "no-time",
    ]);
  });
});

describe("building the list", () => {
  const mixed = [
    makeRow({ id: "done", status: "succeeded", updatedAt: at(9), sessionTitle: "Écrire la doc" }),
    makeRow({ id: "asks", status: "running", attentionKind: "ask_user", updatedAt: at(1), sessionTitle: "beta" }),
    makeRow({ id: "works", status: "running", updatedAt: at(5), sessionTitle: "Alpha", createdByUserId: "someone" }),
    makeRow({ id: "failed", status: "failed", updatedAt: at(3), sessionTitle: "ecrire le code" }),
  ];

  it.each<[string, Change, string[]]>([
    ["groups by status in their order", {}, ["# Needs you 1", "asks", "# Working 1", "works", "# Recent 2", "done", "failed"]],
    ["keeps only my runs in scope mine", { scope: "mine", userId: "user_me" }, ["# Needs you 1", "asks", "# Recent 2", "done", "failed"]],
    ["drops pinned runs", { pinned: new Set(["asks", "done"]) }, ["# Working 1", "works", "# Recent 1", "failed"]],
    ["shows only the chosen groups", { prefs: { groups: ["working", "recent"] } }, ["# Working 1", "works", "# Recent 2", "done", "failed"]],
    ["sorts by activity inside groups", { prefs: { sortBy: "activity" } }, ["# Needs you 1", "asks", "# Working 1", "works", "# Recent 2", "done", "failed"]],
    [
      "sorts by name, ignoring case and accents",
      { prefs: { sortBy: "name", groupBy: "folder" } },
      ["# - 4", "works", "asks", "done", "failed"],
    ],
    [
      "sorts by priority, stable over the base order",
      { prefs: { sortBy: "priority", groupBy: "folder" } },
      ["# - 4", "asks", "works", "done", "failed"],
    ],
  ])("%s", (_, change, expected) => {
    expect(outline(buildSessionList(mixed, options(change)))).toEqual(expected);
  });

  it.each<[string, readonly ReturnType<typeof makeRow>[], Change, string]>([
    ["no runs at all", [], {}, "empty:no-runs"],
    ["none of mine", mixed, { scope: "mine", userId: "nobody" }, "empty:none-in-scope"],
    ["mine without a known user", mixed, { scope: "mine" }, "empty:none-in-scope"],
    ["every run pinned", mixed, { pinned: new Set(mixed.map((row) => row.runId)) }, "empty:none-in-scope"],
    ["no status shown", mixed, { prefs: { groups: [] } }, "empty:filtered-out"],
    ["only a group nobody is in", mixed, { prefs: { groups: ["in_review"] } }, "empty:filtered-out"],
  ])("empty state: %s", (_, rows, change, expected) => {
    expect(outline(buildSessionList(rows, options(change)))).toEqual([expected]);
  });
});

describe("fork nesting", () => {
  const run = (id: string, forkSourceRunId = "", more: Partial<RunModel> = {}) =>
    makeRow({ id, forkSourceRunId, status: "succeeded", ...more });
  const shape = (rows: ReturnType<typeof run>[]) =>
    nestForks(rows).map((tree) => [tree.root.runId, ...tree.forks.map((fork) => fork.runId)].join("<"));

  it.each<[string, ReturnType<typeof run>[], string[]]>([
    ["a chain nests under its first run", [run("A"), run("B", "A"), run("C", "B")], ["A<B<C"]],
    ["a fork listed before its source still nests", [run("C", "B"), run("A"), run("B", "A")], ["A<C<B"]],
    ["a fork of itself is a root", [run("A", "A"), run("B", "A")], ["A<B"]],
    ["a fork of a run elsewhere is a root", [run("A", "other-project-run"), run("B")], ["A", "B"]],
    ["a two-run cycle leaves both roots", [run("A", "B"), run("B", "A")], ["A", "B"]],
    ["a fork into a cycle hangs under the cycle member", [run("A", "B"), run("B", "A"), run("C", "A")], ["A<C", "B"]],
    ["a three-run cycle with a tail", [run("X", "Z"), run("Y", "X"), run("Z", "Y"), run("T", "Y")], ["X", "Y<T", "Z"]],
  ])("%s", (_, rows, expected) => {
    expect(shape(rows)).toEqual(expected);
  });

  it("counts the whole subtree on the badge", () => {
    const [tree] = nestForks([run("A"), run("B", "A"), run("C", "B")]);
    expect(forkBadge(tree!)).toBe("2 forks");
    expect(forkBadge(nestForks([run("A"), run("B", "A")])[0]!)).toBe("1 fork");
    expect(forkBadge(nestForks([run("A")])[0]!)).toBeNull();
  });

  it("puts a tree in the most urgent group of its members, counting all of them", () => {
    const rows = [
      run("root", "", { updatedAt: at(9) }),
      run("fork", "root", { status: "running", attentionKind: "acp", updatedAt: at(1) }),
      run("alone", "", { updatedAt: at(2) }),
    ];
    expect(outline(buildSessionList(rows, options()))).toEqual(["# Needs you 2", "root", "  fork", "# Recent 1", "alone"]);
  });

  it("hangs a fork sorted before its source under that source", () => {
    const rows = [run("fork", "root", { status: "running", attentionKind: "acp" }), run("root", "", { status: "running" })];
    // Priority puts the fork (needs you) first; the tree still starts at its source.
    expect(outline(buildSessionList(rows, options()))).toEqual(["# Needs you 2", "root", "  fork"]);
  });
});

describe("group by folder", () => {
  const folder = (id: string, name: string): RunFolderModel => ({ id, projectId: "p1", name, position: 0, runCount: 0 });
  it("lists every folder in order, empty ones too, then the runs of no known folder", () => {
    const rows = [
      makeRow({ id: "in-b", folderId: "b", updatedAt: at(3) }),
      makeRow({ id: "unknown", folderId: "gone", updatedAt: at(2) }),
      makeRow({ id: "loose", updatedAt: at(1) }),
      makeRow({ id: "fork-in-a", folderId: "a", forkSourceRunId: "in-b", updatedAt: at(0) }),
    ];
    const list = buildSessionList(rows, options({ prefs: { groupBy: "folder" }, folders: [folder("a", "Alpha"), folder("b", "🚀 Beta")] }));
    // A fork goes with its root, whatever folder it sits in.
    expect(outline(list)).toEqual(["# Alpha 0", "# 🚀 Beta 2", "in-b", "  fork-in-a", "# - 2", "unknown", "loose"]);
  });
});
