// The run page's own states and redirects, and its run refetch, over a scripted backend.
import { Code, ConnectError } from "@connectrpc/connect";
import { useQuery } from "@tanstack/react-query";
import { act, cleanup, render, screen } from "@testing-library/react";
import { Profiler, useState, type ReactNode } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import type { DashboardApiClient } from "../../api/facade/dashboard-api-client.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { AppProvider, useApp, useBackend } from "../../auth/AppProvider.tsx";
import { storedThreadQuery } from "../session/stored-thread-query.ts";
import { AppSession } from "../../auth/app-session.ts";
import { makeProject } from "../projects/test-fixtures.ts";
import { useRunOutlet, type RunOutletContext } from "./run-outlet.ts";
import { RunDetailView } from "./RunDetailView.tsx";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

beforeAll(() => {
  // jsdom has neither observer; the panels and the backdrop only need them to exist.
  class Observer {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  globalThis.ResizeObserver ??= Observer as never;
  globalThis.IntersectionObserver ??= Observer as never;
});

function SignedIn({ children }: { children: ReactNode }) {
  return useApp().backend ? children : null;
}

function mount(
  at: string,
  getRun: (runId: string) => Promise<RunModel | null>,
  page: ReactNode = null,
  onCommit: () => void = () => {},
  listThreadMessages: (project: unknown, threadId: string) => Promise<unknown[]> = async () => [],
) {
  const session = { accessToken: "e30.e30.sig", issuedAt: 0 };
  const backend = {
    mode: "remote",
    listThreadMessages,
    listProjects: async () => [makeProject({ id: "p1", name: "Web console" })],
    listAgents: async () => [],
    getRun: (_project: unknown, runId: string) => getRun(runId),
  };
  const model = new AppSession({
    tokens: { session, load: async () => session, subscribe: () => () => {} },
    signIn: { beginSignIn: async () => {}, completeSignIn: async () => null, signOut: async () => {} },
    deepLinks: { listen: async () => () => {}, current: async () => null },
    queryClient: createAppQueryClient(),
    createBackend: () => backend as unknown as DashboardApiClient,
    signInConfigured: true,
  });
  const router = createMemoryRouter(
    [
      { path: "/start", element: <p>Start</p> },
      { path: "/projects", element: <p>Projects</p> },
      { path: "/projects/:projectId", element: <p>Launch</p> },
      { path: "/projects/:projectId/runs/:runId", element: <RunDetailView />, children: [{ index: true, element: page }] },
      { path: "/projects/:projectId/runs/", element: <RunDetailView /> },
    ],
    { initialEntries: ["/start", at] },
  );
  render(
    <AppProvider model={model}>
      <SignedIn>
        <Profiler id="run page" onRender={onCommit}>
          <RouterProvider router={router} />
        </Profiler>
      </SignedIn>
    </AppProvider>,
  );
  return router;
}

const runOf = (status: RunModel["status"]) => ({ id: "r1", projectId: "p1", status, sessionTitle: "Fix it", objective: "", regionCode: "us", sandboxId: "", agentDefinitionId: "", primaryThreadId: "" }) as RunModel;

describe("RunDetailView", () => {
  it.each([
    ["an unknown project", "/projects/nope/runs/r1", "Projects"],
    ["a missing run id", "/projects/p1/runs/", "Launch"],
  ])("redirects %s, replacing the history entry", async (_name, at, landing) => {
    const router = mount(at, async () => null);
    await screen.findByText(landing);
    expect(router.state.historyAction).toBe("REPLACE");
    await router.navigate(-1);
    await screen.findByText("Start");
  });

  it.each<[string, () => Promise<RunModel | null>, string]>([
    ["a missing run", async () => null, "This run no longer exists"],
    ["a run answering not found", async () => Promise.reject(new ConnectError("run not found", Code.NotFound)), "This run no longer exists"],
    ["any other failure", async () => Promise.reject(new ConnectError("the region is down", Code.Internal)), "Couldn't load this run"],
  ])("shows %s", async (_name, getRun, text) => {
    mount("/projects/p1/runs/r1", getRun);
    expect(await screen.findByText(text, {}, { timeout: 5_000 })).toBeTruthy();
    if (text === "Couldn't load this run") expect(screen.getByText(/the region is down/)).toBeTruthy();
  });

  it("starts loading the stored thread with the layout, before the session page, which reads that same load", async () => {
    let release: (messages: unknown[]) => void = () => {};
    const listThreadMessages = vi.fn((_project: unknown, _threadId: string) => new Promise<unknown[]>((done) => (release = done)));
    function Session() {
      const stored = useQuery(storedThreadQuery(useBackend(), { id: "p1", regionCode: "us" }, "th_1"));
      return <p>{stored.isPending ? "Loading the thread" : `${stored.data?.length ?? 0} stored messages`}</p>;
    }
    // The session page's code is still on its way while the layout is up.
    let arrive: () => void = () => {};
    function LateSession() {
      const [here, setHere] = useState(false);
      arrive = () => setHere(true);
      return here ? <Session /> : <p>Session code loading</p>;
    }
    mount("/projects/p1/runs/r1", async () => ({ ...runOf("succeeded"), primaryThreadId: "th_1" }), <LateSession />, () => {}, listThreadMessages);
    await screen.findByText("Session code loading");
    await vi.waitFor(() => expect(listThreadMessages.mock.calls.map(([, threadId]) => threadId)).toEqual(["th_1"]));
    act(() => arrive());
    await screen.findByText("Loading the thread");
    await act(async () => release([{ id: "m1" }]));
    await screen.findByText("1 stored messages");
    expect(listThreadMessages).toHaveBeenCalledTimes(1);
  });

  it("refetches the run every 10 s until it has ended", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let status: RunModel["status"] = "running";
    const getRun = vi.fn(async () => runOf(status));
    mount("/projects/p1/runs/r1", getRun);
    await screen.findByRole("toolbar", { name: "Panes" });
    const first = getRun.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(getRun.mock.calls.length).toBe(first + 1);
    status = "succeeded";
    await vi.advanceTimersByTimeAsync(10_000);
    const ended = getRun.mock.calls.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(getRun.mock.calls.length).toBe(ended);
  });

  it("draws the run page again for a new title, not for the session's turn, stop control or role", async () => {
    let outlet: RunOutletContext | null = null;
    function Session() {
      outlet = useRunOutlet();
      return <p>The session page</p>;
    }
    let commits = 0;
    mount("/projects/p1/runs/r1", async () => runOf("running"), <Session />, () => (commits += 1));
    await screen.findByText("The session page");
    // Let the page's own queries settle first.
    await act(() => new Promise((done) => setTimeout(done, 100)));
    const sinks = outlet!.sinks;
    const before = commits;
    act(() => {
      sinks.onTurnActiveChange?.(true);
      sinks.onStopTurnChange?.(() => true);
      sinks.onControllerRoleChange?.("controller");
    });
    expect(commits).toBe(before);
    act(() => sinks.onTitleChange?.("Fix the flaky test"));
    expect(await screen.findByText("Fix the flaky test")).toBeTruthy();
  });
});
