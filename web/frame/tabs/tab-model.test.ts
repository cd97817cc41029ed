import fc from "fast-check";
import { describe, expect, it } from "vitest";

import * as TabModel from "./tab-model.ts";
import { CLOSED_LIMIT, EMPTY_TAB_STATE, HISTORY_LIMIT, currentPlace, currentUrl, type TabState } from "./tab-model.ts";

function idMaker(prefix = "t"): TabModel.NewTabId {
  let n = 0;
  return () => `${prefix}${++n}`;
}

/** A state built by opening each URL in its own tab, the first one active. */
function stateOf(...urls: string[]): TabState {
  const newId = idMaker();
  let state = EMPTY_TAB_STATE;
  for (const url of urls) state = TabModel.open(state, url, { activate: state.tabs.length === 0 }, newId);
  return state;
}

const urlsOf = (state: TabState) => state.tabs.map(currentUrl);

// A small universe of places, so that operations collide often.
const urlArb = fc.oneof(
  fc.constantFrom("p1", "p2").chain((project) =>
    fc.oneof(
      fc.constantFrom("s1", "s2", "s3").map((run) => `/projects/${project}/runs/${run}`),
      fc.constantFrom("s1", "s2").map((run) => `/projects/${project}/runs/${run}/terminal/`),
      fc.constant(`/projects/${project}`),
      fc.constant(`/projects/${project}/?agent=a1&sandbox=x1#top`),
    ),
  ),
  fc.constantFrom("/projects", "/", "/settings", "/projects/p1/runs", ""),
);

type Operation = (state: TabState, newId: TabModel.NewTabId) => TabState;

const pickId = (state: TabState, n: number) => state.tabs[n % Math.max(state.tabs.length, 1)]?.id ?? "missing";
const projectArb = fc.constantFrom(undefined, "p1", "p3");

const operationArb: fc.Arbitrary<Operation> = fc.oneof(
  urlArb.map((url): Operation => (state, newId) => TabModel.visit(state, url, newId)),
  fc
    .tuple(urlArb, fc.constantFrom<TabModel.Placement>("end", "next"), fc.boolean())
    .map(([url, placement, activate]): Operation => (state, newId) => TabModel.open(state, url, { placement, activate }, newId)),
  fc.nat(9).map((n): Operation => (state) => TabModel.activate(state, pickId(state, n))),
  fc.tuple(fc.nat(9), projectArb).map(([n, project]): Operation => (state, newId) => TabModel.close(state, pickId(state, n), project, newId)),
  fc.tuple(fc.nat(9), projectArb).map(([n, project]): Operation => (state, newId) => TabModel.drop(state, pickId(state, n), project, newId)),
  fc.constant<Operation>((state) => TabModel.reopen(state)),
  fc.constant<Operation>((state) => TabModel.back(state)),
  fc.constant<Operation>((state) => TabModel.forward(state)),
  fc.constantFrom<1 | -1>(1, -1).map((delta): Operation => (state) => TabModel.cycle(state, delta)),
  fc.integer({ min: 1, max: 9 }).map((n): Operation => (state) => TabModel.select(state, n)),
  fc.constantFrom("p1", "p2").map((project): Operation => (state, newId) => TabModel.newComposer(state, project, {}, newId)),
);

function checkInvariants(state: TabState): void {
  const ids = new Set(state.tabs.map((tab) => tab.id));
  expect(ids.size).toBe(state.tabs.length);
  expect(state.activeId === "" ? state.tabs.length === 0 : ids.has(state.activeId)).toBe(true);
  expect(state.previousId === "" || (ids.has(state.previousId) && state.previousId !== state.activeId)).toBe(true);
  expect(state.closed.length).toBeLessThanOrEqual(CLOSED_LIMIT);
  const sessions = state.tabs.flatMap((tab) => {
    const place = currentPlace(tab);
    return place?.kind === "session" ? [place.sessionId] : [];
  });
  expect(new Set(sessions).size).toBe(sessions.length);
  for (const tab of [...state.tabs, ...state.closed]) {
    expect(tab.history.length).toBeGreaterThan(0);
    expect(tab.history.length).toBeLessThanOrEqual(HISTORY_LIMIT);
    expect(tab.index).toBeGreaterThanOrEqual(0);
    expect(tab.index).toBeLessThan(tab.history.length);
  }
}

describe("TabModel properties", () => {
  it("keeps its invariants and returns the very same state for every no-op", () => {
    fc.assert(
      fc.property(fc.array(operationArb, { maxLength: 60 }), (operations) => {
        const newId = idMaker();
        let state = EMPTY_TAB_STATE;
        for (const operation of operations) {
          const next = operation(state, newId);
          if (next !== state) expect(next).not.toEqual(state);
          checkInvariants(next);
          state = next;
        }
      }),
      { numRuns: 400 },
    );
  });

  it("keeps a history within 100 entries however long the user walks", () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom("s1", "s2", "s3", "s4"), { minLength: 101, maxLength: 250 }), (runs) => {
        let state = stateOf("/projects/p1");
        runs.forEach((run, n) => (state = TabModel.visit(state, `/projects/p1/runs/${run}-${n}`, idMaker("x"))));
        expect(state.tabs[0]!.history).toHaveLength(HISTORY_LIMIT);
        expect(currentUrl(state.tabs[0]!)).toBe(`/projects/p1/runs/${runs.at(-1)}-${runs.length - 1}`);
      }),
      { numRuns: 20 },
    );
  });

  it("loads what it stored: order, ids, histories and the active tab; nothing of previous or closed", () => {
    fc.assert(
      fc.property(fc.array(operationArb, { maxLength: 40 }), (operations) => {
        const newId = idMaker();
        const state = operations.reduce((current, operation) => operation(current, newId), EMPTY_TAB_STATE);
        const loaded = TabModel.load(JSON.parse(JSON.stringify(TabModel.toStored(state))));
        expect(loaded.tabs).toEqual(state.tabs);
        expect(loaded.activeId).toBe(state.activeId);
        expect(loaded.previousId).toBe("");
        expect(loaded.closed).toEqual([]);
      }),
    );
  });
});

describe("TabModel operations", () => {
  it("stores session URLs without /terminal and composer queries with sandbox first", () => {
    const state = TabModel.visit(EMPTY_TAB_STATE, "/projects/p1/runs/r1/terminal", idMaker());
    const pushed = TabModel.visit(state, "/projects/p1?agent=a1&sandbox=x1&other=1#frag", idMaker());
    expect(pushed.tabs[0]!.history).toEqual(["/projects/p1/runs/r1", "/projects/p1?sandbox=x1&agent=a1"]);
    expect(TabModel.visit(pushed, "/projects/p1/?sandbox=x1&agent=a1", idMaker())).toBe(pushed);
    expect(TabModel.visit(pushed, "/projects/p1/settings", idMaker())).toBe(pushed);
  });

  it("opening a session another tab shows activates that tab instead of making a second one", () => {
    const newId = idMaker();
    let state = TabModel.visit(EMPTY_TAB_STATE, "/projects/p1/runs/r2", newId);
    state = TabModel.open(state, "/projects/p1/runs/r1", {}, newId);
    state = TabModel.visit(TabModel.activate(state, "t1"), "/projects/p1", newId);
    for (const opened of ["/projects/p1/runs/r1/terminal", "/projects/p9/runs/r1"]) {
      const next = TabModel.open(state, opened, {}, newId);
      expect(next.tabs.map((tab) => tab.history)).toEqual([
        ["/projects/p1/runs/r2", "/projects/p1"],
        ["/projects/p1/runs/r1"],
      ]);
      expect([next.activeId, next.previousId]).toEqual(["t2", "t1"]);
    }
    // The router following a tab onto a session shown elsewhere moves to that tab, not into this one.
    const moved = TabModel.visit(state, "/projects/p1/runs/r1", newId);
    expect([moved.activeId, moved.tabs[0]!.history.length]).toEqual(["t2", 2]);
  });

  it("places an opened tab after the active one or at the end, in the background when asked", () => {
    const base = TabModel.activate(stateOf("/projects/a", "/projects/b", "/projects/c"), "t1");
    const next = TabModel.open(base, "/projects/p1/runs/r1", { placement: "next", activate: false }, () => "new");
    expect(next.tabs.map((tab) => tab.id)).toEqual(["t1", "new", "t2", "t3"]);
    expect(next.activeId).toBe("t1");
    const atEnd = TabModel.open(base, "/projects/p1/runs/r1", { placement: "end" }, () => "new");
    expect(atEnd.tabs.map((tab) => tab.id)).toEqual(["t1", "t2", "t3", "new"]);
    expect([atEnd.activeId, atEnd.previousId]).toEqual(["new", "t1"]);
    // With no tab active, a background tab is still activated.
    expect(TabModel.open(EMPTY_TAB_STATE, "/projects/p1", { activate: false }, () => "only").activeId).toBe("only");
  });

  it("closing the last tab of a project leaves a composer of that project; dropping with no project leaves none", () => {
    const single = stateOf("/projects/p1/runs/r1");
    const closed = TabModel.close(single, "t1", "p9", () => "fresh");
    expect(urlsOf(closed)).toEqual(["/projects/p1"]);
    expect([closed.activeId, closed.previousId]).toEqual(["fresh", ""]);
    const dropped = TabModel.drop(single, "t1", undefined, () => "fresh");
    expect(dropped).toMatchObject({ tabs: [], activeId: "", previousId: "", closed: [] });
    expect(urlsOf(TabModel.drop(single, "t1", "p2", () => "fresh"))).toEqual(["/projects/p2"]);
  });

  it.each([
    { name: "close picks the tab now at its position", remove: TabModel.close, active: "t3", previous: "t1" },
    { name: "drop prefers the previous tab", remove: TabModel.drop, active: "t1", previous: "" },
  ])("removing the active tab: $name", ({ remove, active, previous }) => {
    const state = TabModel.activate(stateOf("/projects/a", "/projects/b", "/projects/c"), "t2");
    const next = remove(state, "t2", undefined, idMaker("x"));
    expect([next.activeId, next.previousId]).toEqual([active, previous]);
    // Removing the previous tab forgets it; an inactive removal keeps the active tab.
    const gone = remove(state, "t1", undefined, idMaker("x"));
    expect([gone.activeId, gone.previousId]).toEqual(["t2", ""]);
  });

  it("closing 11 tabs and reopening 11 times brings back the 10 newest, in place, then nothing", () => {
    const urls = Array.from({ length: 12 }, (_, n) => `/projects/p1/runs/r${n}`);
    let state = stateOf(...urls);
    for (let n = 1; n <= 11; n += 1) state = TabModel.close(state, `t${n}`, undefined, idMaker("x"));
    expect(urlsOf(state)).toEqual(["/projects/p1/runs/r11"]);
    expect(state.closed.map((tab) => tab.id)).toEqual(["t11", "t10", "t9", "t8", "t7", "t6", "t5", "t4", "t3", "t2"]);
    for (let n = 0; n < 10; n += 1) state = TabModel.reopen(state);
    expect(state.tabs.map((tab) => tab.id)).toEqual(["t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10", "t11", "t12"]);
    expect(state.activeId).toBe("t2");
    expect(TabModel.reopen(state)).toBe(state);
  });

  it("reopening a tab whose session is open again activates that tab and consumes the entry", () => {
    let state = stateOf("/projects/p1", "/projects/p1/runs/r1");
    state = TabModel.close(state, "t2", undefined, idMaker("x"));
    state = TabModel.open(state, "/projects/p1/runs/r1", {}, () => "again");
    state = TabModel.activate(state, "t1");
    const next = TabModel.reopen(state);
    expect([next.tabs.length, next.activeId, next.closed.length]).toEqual([2, "again", 0]);
  });

  it("steps back into a session another tab shows by activating that tab", () => {
    const newId = idMaker();
    let state = TabModel.visit(EMPTY_TAB_STATE, "/projects/p1/runs/r1", newId);
    state = TabModel.visit(state, "/projects/p1", newId);
    state = TabModel.close(TabModel.open(state, "/projects/p2", {}, newId), "t2", undefined, newId);
    state = TabModel.open(state, "/projects/p1/runs/r9", {}, newId);
    state = TabModel.activate(state, "t1");
    expect(TabModel.canGoBack(state)).toBe(true);
    expect(TabModel.canGoForward(state)).toBe(false);
    const stepped = TabModel.back(state);
    expect(currentUrl(stepped.tabs[0]!)).toBe("/projects/p1/runs/r1");
    expect(TabModel.forward(TabModel.forward(stepped))).toEqual({ ...state });
    expect(TabModel.back(stepped)).toBe(stepped);
  });

  it.each([
    { tabs: 3, n: 9, active: "t3" },
    { tabs: 12, n: 9, active: "t12" },
    { tabs: 3, n: 5, active: "t1" },
    { tabs: 3, n: 2, active: "t2" },
    { tabs: 8, n: 8, active: "t8" },
  ])("select $n with $tabs tabs activates $active", ({ tabs, n, active }) => {
    const state = stateOf(...Array.from({ length: tabs }, (_, i) => `/projects/p${i}`));
    const next = TabModel.select(state, n);
    expect(next.activeId).toBe(active);
    if (active === "t1") expect(next).toBe(state);
  });

  it.each([
    { tabs: 1, delta: 1 as const, active: "t1" },
    { tabs: 3, delta: 1 as const, active: "t2" },
    { tabs: 3, delta: -1 as const, active: "t3" },
  ])("cycle by $delta among $tabs tabs activates $active, wrapping", ({ tabs, delta, active }) => {
    const state = stateOf(...Array.from({ length: tabs }, (_, i) => `/projects/p${i}`));
    expect(TabModel.cycle(state, delta).activeId).toBe(active);
  });
});

describe("TabModel load", () => {
  const tab = (id: unknown, history: unknown, index?: unknown) => ({ id, history, index });
  const long = Array.from({ length: 150 }, (_, n) => `/projects/p1/runs/r${n}`);

  it.each([
    { name: "nothing stored", stored: undefined, tabs: [], activeId: "" },
    { name: "another version", stored: { v: 2, tabs: [tab("a", ["/projects/p1"])], activeId: "a" }, tabs: [], activeId: "" },
    { name: "tabs not a list", stored: { v: 1, tabs: {}, activeId: "" }, tabs: [], activeId: "" },
    { name: "a bare list", stored: [tab("a", ["/projects/p1"])], tabs: [], activeId: "" },
    {
      name: "wrong types skipped, the rest kept",
      stored: {
        v: 1,
        tabs: [null, tab(7, ["/projects/p1"]), tab("", ["/projects/p1"]), tab("a", "/projects/p1"), tab("b", ["/projects/p2"], "0")],
        activeId: 3,
      },
      tabs: [{ id: "b", history: ["/projects/p2"], index: 0 }],
      activeId: "b",
    },
    {
      name: "foreign and non-place entries dropped, the index moved to the nearest earlier kept one",
      stored: { v: 1, tabs: [tab("a", ["/projects/p1", 4, "/elsewhere", "/projects/p1/runs/r1/terminal", "/x"], 2)], activeId: "a" },
      tabs: [{ id: "a", history: ["/projects/p1", "/projects/p1/runs/r1"], index: 0 }],
      activeId: "a",
    },
    {
      name: "no place left skips the tab; the active id falls to the first kept",
      stored: { v: 1, tabs: [tab("a", ["/x"]), tab("b", ["/projects/p1"], 5)], activeId: "a" },
      tabs: [{ id: "b", history: ["/projects/p1"], index: 0 }],
      activeId: "b",
    },
    {
      name: "a long history keeps its last 100 and follows its index",
      stored: { v: 1, tabs: [tab("a", long, 120)], activeId: "a" },
      tabs: [{ id: "a", history: long.slice(50), index: 70 }],
      activeId: "a",
    },
    {
      name: "an index before the kept window lands on the first kept entry",
      stored: { v: 1, tabs: [tab("a", long, 10)], activeId: "a" },
      tabs: [{ id: "a", history: long.slice(50), index: 0 }],
      activeId: "a",
    },
    {
      name: "duplicate sessions and ids load as the first",
      stored: {
        v: 1,
        tabs: [
          tab("a", ["/projects/p1/runs/r1"]),
          tab("b", ["/projects/p1", "/projects/p1/runs/r1/terminal"]),
          tab("a", ["/projects/p2"]),
          tab("c", ["/projects/p1/runs/r1", "/projects/p3"]),
        ],
        activeId: "b",
      },
      tabs: [
        { id: "a", history: ["/projects/p1/runs/r1"], index: 0 },
        { id: "c", history: ["/projects/p1/runs/r1", "/projects/p3"], index: 1 },
      ],
      activeId: "a",
    },
  ])("$name", ({ stored, tabs, activeId }) => {
    const state = TabModel.load(stored);
    expect(state).toEqual({ tabs, activeId, previousId: "", closed: [] });
  });
});
