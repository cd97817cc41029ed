// The session list's and the pinned runs' polling, under fake timers, through the real hooks.
import { act, cleanup, render } from "@testing-library/react";
import { ConnectError, Code } from "@connectrpc/connect";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createAppQueryClient } from "../../api/facade/app-query-client.ts";
import type { DashboardApiClient } from "../../api/facade/dashboard-api-client.ts";
import type { RunModel } from "../../api/models/page-records.ts";
import { AppProvider, useApp } from "../../auth/AppProvider.tsx";
import { AppSession } from "../../auth/app-session.ts";
import { PinnedGroup } from "./PinnedGroup.tsx";
import { useProjectRuns } from "./use-sidebar-queries.ts";
import { pinnedSessions } from "./sidebar-stores.ts";
import { streamedQueryRegistry, type StreamSink } from "./streamed-query.ts";
import type { SessionScope } from "./session-view-prefs.ts";
import { makeProject, makeRun } from "./test-fixtures.ts";
import { MemoryRouter } from "react-router";

const token = (organization: string) => `e30.${btoa(JSON.stringify({ org_id: organization }))}.sig`;

function SignedIn({ children }: { children: React.ReactNode }) {
  return useApp().backend ? children : null;
}

function mount(backend: Partial<DashboardApiClient>, ui: React.ReactNode) {
  const queryClient = createAppQueryClient();
  const session = { accessToken: token("org_a"), issuedAt: 0 };
  const model = new AppSession({
    tokens: { session, load: async () => session, subscribe: () => () => {} },
    signIn: { beginSignIn: async () => {}, completeSignIn: async () => null, signOut: async () => {} },
    deepLinks: { listen: async () => () => {}, current: async () => null },
    queryClient,
    createBackend: () => ({ mode: "remote", ...backend }) as DashboardApiClient,
    signInConfigured: true,
  });
  render(
    <AppProvider model={model}>
      <MemoryRouter>
        <SignedIn>{ui}</SignedIn>
      </MemoryRouter>
    </AppProvider>,
  );
  return queryClient;
}

function Runs({ scope }: { scope: SessionScope }) {
  useProjectRuns(makeProject({ id: "p1" }), scope);
  return null;
}

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(0);
});

beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: false }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
  pinnedSessions.prune(() => true);
});

describe("session list polling", () => {
  it.each<[SessionScope, "live" | "fallback" | null, RunModel["status"], number]>([
    ["mine", "live", "running", 60_000],
    ["mine", "live", "succeeded", 60_000],
    ["team", "live", "running", 5_000],
    ["team", "live", "succeeded", 15_000],
    ["mine", "fallback", "queued", 5_000],
    ["mine", null, "succeeded", 15_000],
    ["team", null, "running", 5_000],
  ])("scope %s, feed %s, a %s run: every %i ms", async (scope, feed, status, period) => {
    const listRuns = vi.fn(async () => [makeRun({ id: "r1", status })]);
    const queryClient = mount({ listRuns }, <Runs scope={scope} />);
    if (feed) {
      let sink!: StreamSink<unknown>;
      streamedQueryRegistry(queryClient).join(["inbox"], { open: (given) => ((sink = given), () => {}) });
      act(() => sink.status(feed));
    }
    await flush();
    await flush();
    expect(listRuns).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(period - 100);
    });
    expect(listRuns).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(200);
    });
    expect(listRuns).toHaveBeenCalledTimes(2);
  });
});

describe("pinned runs", () => {
  const projects = [makeProject({ id: "p1" })];
  const pin = (runId: string, projectId = "p1") => pinnedSessions.set({ runId, projectId, organizationId: "org_a" }, true);

  it.each([
    ["a connect not-found", new ConnectError("gone", Code.NotFound), 1, true],
    ["a message naming not_found", new Error("run not_found"), 1, true],
    ["another failure", new ConnectError("down", Code.Unavailable), 2, false],
  ])("after %s", async (_, error, calls, removed) => {
    pin("r1");
    const getRun = vi.fn(async () => {
      throw error;
    });
    mount({ getRun }, <PinnedGroup projects={projects} projectsLoaded />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(getRun).toHaveBeenCalledTimes(calls);
    expect(pinnedSessions.read().has("r1")).toBe(!removed);
  });

  it("polls a live run every 10 s, stops once it finished, and drops a pin whose run is absent", async () => {
    pin("r1");
    pin("r2");
    let status: RunModel["status"] = "running";
    const getRun = vi.fn(async (_project: unknown, runId: string) => (runId === "r2" ? null : makeRun({ id: runId, status })));
    mount({ getRun: getRun as never }, <PinnedGroup projects={projects} projectsLoaded />);
    await flush();
    await flush();
    const callsOf = (runId: string) => getRun.mock.calls.filter((call) => call[1] === runId).length;
    expect(callsOf("r1")).toBe(1);
    expect(pinnedSessions.read().has("r2")).toBe(false);
    status = "succeeded";
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10_000);
    });
    expect(callsOf("r1")).toBe(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(30_000);
    });
    expect(callsOf("r1")).toBe(2);
  });

  it("prunes a pin of a project gone from the loaded list, but not before the list loads", async () => {
    pin("r1", "p-gone");
    const getRun = vi.fn();
    mount({ getRun }, <PinnedGroup projects={projects} projectsLoaded={false} />);
    await flush();
    expect(pinnedSessions.read().has("r1")).toBe(true);
    cleanup();
    mount({ getRun }, <PinnedGroup projects={projects} projectsLoaded />);
    await flush();
    expect(pinnedSessions.read().has("r1")).toBe(false);
    expect(getRun).not.toHaveBeenCalled();
  });
});
