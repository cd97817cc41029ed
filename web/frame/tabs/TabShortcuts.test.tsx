// The tab shortcuts against the control-plane stand-in, under fake time.
import { Code, ConnectError } from "@connectrpc/connect";
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { RunService, RunStatus } from "../../api/gen/mirtolex/run/v1/run_pb.ts";
import type { ProjectModel } from "../../api/models/page-records.ts";
import { REGIONAL_PROJECT, startFacadeStandIns, type FacadeStandIns } from "../../api/test-support/facade-stand-ins.ts";
import { AppProvider, useApp } from "../../auth/AppProvider.tsx";
import { session, signInRig } from "../../auth/test-support.ts";
import { memoryStorage } from "../browser-storage.ts";
import { currentUrl } from "./tab-model.ts";
import { TabShortcuts } from "./TabShortcuts.tsx";
import { TABS_STORAGE_KEY, TabStore } from "./tab-store.ts";
import { TabStoreContext } from "./use-tabs.ts";

const realSetTimeout = globalThis.setTimeout;
const realSleep = (ms: number) => new Promise((done) => realSetTimeout(done, ms));

let standIns: FacadeStandIns;
beforeAll(async () => {
  standIns = await startFacadeStandIns();
});
afterAll(async () => {
  await standIns.close();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  standIns.reset();
});

const project = (id: string, regionCode = "us") => ({ id, regionCode }) as ProjectModel;
const PROJECTS = [project("p_us"), project(REGIONAL_PROJECT.id, REGIONAL_PROJECT.regionCode)];

function storeWith(...histories: string[][]): TabStore {
  const storage = memoryStorage();
  const tabs = histories.map((history, n) => ({ id: `start-${n}`, history, index: history.length - 1 }));
  storage.setItem(TABS_STORAGE_KEY, JSON.stringify({ v: 1, tabs, activeId: tabs[0]?.id ?? "" }));
  return new TabStore({ storage, now: () => 0 });
}

interface Rig {
  readonly store: TabStore;
  readonly router: ReturnType<typeof createMemoryRouter>;
  setProjects(projects: ProjectModel[] | undefined): void;
}

/** Mounts with the project list loaded, unless `loading` says it has not loaded yet. */
async function mount(store: TabStore, { loading = false } = {}): Promise<Rig> {
  const projects = loading ? undefined : PROJECTS;
  const rig = signInRig({ stored: session("alice"), backend: () => standIns.facade() });
  let setProjects: (next: ProjectModel[] | undefined) => void = () => {};
  function Shortcuts() {
    const [list, set] = useState(projects);
    setProjects = set;
    // As in the console: mounted only once signed in.
    return useApp().backend ? <TabShortcuts projects={list} /> : null;
  }
  const router = createMemoryRouter([{ path: "*", element: <Shortcuts /> }], { initialEntries: [store.initialEntry()] });
  render(
    <TabStoreContext.Provider value={store}>
      <AppProvider model={rig.model}>
        <RouterProvider router={router} />
      </AppProvider>
    </TabStoreContext.Provider>,
  );
  await until(() => expect(rig.model.snapshot.status).toBe("signedIn"));
  await act(async () => {
    await realSleep(1);
  });
  return { store, router, setProjects: (next) => act(() => setProjects(next)) };
}


/** Lets real network I/O and fake time both move until `check` passes. */
async function until(check: () => void, tries = 400): Promise<void> {
  for (let attempt = 0; ; attempt += 1) {
    try {
      check();
      return;
    } catch (failure) {
      if (attempt >= tries) throw failure;
      await act(async () => {
        await realSleep(5);
        if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(0);
      });
    }
  }
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const getRunCalls = () => standIns.planes.primary.calls.filter((call) => call.method === "GetRun").length;
const urls = (store: TabStore) => store.get().tabs.map(currentUrl);

describe("TabShortcuts run freshness", () => {
  it("refreshes a session tab every 10 s until its run reaches a terminal status", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    const statuses = [RunStatus.RUNNING, RunStatus.PAUSING, RunStatus.SUCCEEDED];
    standIns.respond(RunService, {
      getRun: (request) => ({ run: { id: request.runId, status: statuses.shift() ?? RunStatus.FAILED } }),
    });
    const { store } = await mount(storeWith(["/projects/p_us/runs/r1"]));
    await until(() => expect(getRunCalls()).toBe(1));
    await advance(9_000);
    expect(getRunCalls()).toBe(1);
    await advance(1_000);
    await until(() => expect(getRunCalls()).toBe(2));
    await advance(10_000);
    await until(() => expect(getRunCalls()).toBe(3));
    await advance(60_000);
    await realSleep(30);
    expect(getRunCalls()).toBe(3);
    expect(urls(store)).toEqual(["/projects/p_us/runs/r1"]);
  });

  it.each([
    { name: "a not-found failure drops it without a retry", answer: "not-found", calls: 1, dropped: true },
    { name: "a run answered as absent drops it", answer: "absent", calls: 1, dropped: true },
    { name: "another failure is retried once and keeps it", answer: "unavailable", calls: 2, dropped: false },
    { name: "a not-found message without the code drops it", answer: "message", calls: 1, dropped: true },
  ])("a restored tab of a missing run: $name", async ({ answer, calls, dropped }) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    standIns.respond(RunService, {
      getRun: (request) => {
        if (request.runId !== "r_gone") return { run: { id: request.runId, status: RunStatus.SUCCEEDED } };
        if (answer === "absent") return {};
        if (answer === "not-found") throw new ConnectError("no such run", Code.NotFound);
        if (answer === "message") throw new ConnectError("Run not found", Code.FailedPrecondition);
        throw new ConnectError("try later", Code.Unavailable);
      },
    });
    const { store } = await mount(storeWith(["/projects/p_us/runs/r_gone"], [`/projects/${REGIONAL_PROJECT.id}/runs/r_ok`]));
    await until(() => expect(standIns.planes.region.calls.length).toBe(1));
    await advance(1_000);
    await realSleep(30);
    await advance(1_000);
    await until(() => expect(getRunCalls()).toBe(calls));
    await until(() => expect(urls(store)).toEqual(dropped ? [`/projects/${REGIONAL_PROJECT.id}/runs/r_ok`] : ["/projects/p_us/runs/r_gone", `/projects/${REGIONAL_PROJECT.id}/runs/r_ok`]));
    // Each run was asked at its own project's region.
    expect(standIns.planes.region.calls.map((call) => call.method)).toEqual(["GetRun"]);
    await advance(30_000);
    await realSleep(30);
    if (dropped) expect(getRunCalls()).toBe(calls);
    else expect(urls(store)).toHaveLength(2);
  });

  it("keeps a newly opened tab of a missing run", async () => {
    standIns.respond(RunService, {
      getRun: () => {
        throw new ConnectError("no such run", Code.NotFound);
      },
    });
    const { store } = await mount(storeWith(["/projects/p_us"]));
    act(() => store.open("/projects/p_us/runs/r_new"));
    await until(() => expect(getRunCalls()).toBe(1));
    await realSleep(50);
    expect(urls(store)).toEqual(["/projects/p_us", "/projects/p_us/runs/r_new"]);
  });

  it("drops the tabs of projects not in the list once it has loaded, falling back to the first project", async () => {
    standIns.respond(RunService, { getRun: (request) => ({ run: { id: request.runId, status: RunStatus.SUCCEEDED } }) });
    const { store, setProjects, router } = await mount(storeWith(["/projects/p_old/runs/r1"], ["/projects/p_old"]), { loading: true });
    await realSleep(30);
    expect(urls(store)).toEqual(["/projects/p_old/runs/r1", "/projects/p_old"]);
    setProjects(PROJECTS);
    await until(() => expect(urls(store)).toEqual(["/projects/p_us"]));
    await until(() => expect(router.state.location.pathname).toBe("/projects/p_us"));
    expect(getRunCalls()).toBe(0);
  });
});

describe("TabShortcuts router sync", () => {
  it("follows the router into the active tab and the active tab into the router", async () => {
    standIns.respond(RunService, { getRun: (request) => ({ run: { id: request.runId, status: RunStatus.SUCCEEDED } }) });
    const { store, router } = await mount(storeWith(["/projects/p_us"]));
    await act(() => router.navigate("/projects/p_us/runs/r1/terminal"));
    expect(store.get().tabs.map((tab) => tab.history)).toEqual([["/projects/p_us", "/projects/p_us/runs/r1"]]);
    act(() => store.open("/projects/p_us/runs/r2"));
    await until(() => expect(router.state.location.pathname).toBe("/projects/p_us/runs/r2"));
    // Its own navigation is not fed back: the new tab's history stays one entry.
    expect(store.get().tabs.map((tab) => tab.history.length)).toEqual([2, 1]);
    act(() => store.back());
    act(() => store.activate(store.get().tabs[0]!.id));
    act(() => store.back());
    await until(() => expect(router.state.location.pathname).toBe("/projects/p_us"));
    expect(router.state.historyAction).toBe("REPLACE");
  });
});

describe("TabShortcuts commands", () => {
  const pressNewTab = () =>
    window.dispatchEvent(new KeyboardEvent("keydown", { code: "KeyT", key: "t", ctrlKey: true, bubbles: true }));

  it("makes one tab for one press arriving as a key and as the menu's event, another after the window", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"] });
    const { store } = await mount(storeWith(["/projects/p_us"]));
    act(() => {
      pressNewTab();
      window.dispatchEvent(new Event("mzx:new-tab"));
    });
    expect(urls(store)).toEqual(["/projects/p_us", "/projects/p_us"]);
    await advance(149);
    act(() => window.dispatchEvent(new Event("mzx:new-tab")));
    expect(store.get().tabs).toHaveLength(2);
    await advance(150);
    act(() => pressNewTab());
    expect(store.get().tabs).toHaveLength(3);
  });

  it("closes, reopens, cycles and selects from keys and window events, also while typing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date", "performance"] });
    const { store } = await mount(storeWith(["/projects/a"], ["/projects/b"], ["/projects/c"]), { loading: true });
    const input = document.body.appendChild(document.createElement("input"));
    input.focus();
    const key = (code: string, init: KeyboardEventInit = {}) =>
      act(() => void input.dispatchEvent(new KeyboardEvent("keydown", { code, bubbles: true, ctrlKey: true, ...init })));
    const active = () => currentUrl(store.get().tabs.find((tab) => tab.id === store.get().activeId)!);

    key("Tab");
    expect(active()).toBe("/projects/b");
    key("Tab", { shiftKey: true });
    key("Tab", { shiftKey: true });
    expect(active()).toBe("/projects/c");
    key("Digit1");
    expect(active()).toBe("/projects/a");
    key("Digit9");
    expect(active()).toBe("/projects/c");
    key("Digit5");
    expect(active()).toBe("/projects/c");
    key("KeyW");
    expect(urls(store)).toEqual(["/projects/a", "/projects/b"]);
    await advance(200);
    act(() => void window.dispatchEvent(new Event("mzx:reopen-tab")));
    expect(urls(store)).toEqual(["/projects/a", "/projects/b", "/projects/c"]);
    act(() => void window.dispatchEvent(new Event("mzx:close-tab")));
    key("KeyW");
    expect(store.get().tabs).toHaveLength(2);
    await advance(200);
    key("KeyT", { shiftKey: true });
    expect(store.get().tabs).toHaveLength(3);
    input.remove();
  });
});
