import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Code, ConnectError } from "@connectrpc/connect";
import type { RunRef } from "../facade/dashboard-api-client.ts";
import { Toaster } from "../../frame/toasts/Toaster.tsx";
import { ResumeControls, resumeButtonShown, useResumeControls } from "./resume-controls.tsx";

afterEach(cleanup);

const paused: RunRef = {
  id: "run_1",
  regionCode: "us",
  status: "paused",
  failureReason: "",
  desiredState: "running",
  sandboxId: "sbx_1",
};

describe("resumeButtonShown", () => {
  it.each([
    { name: "a run the user paused", run: paused, shown: true },
    { name: "a running run", run: { ...paused, status: "running" }, shown: false },
    {
      name: "a run waiting on its stopped sandbox",
      run: { ...paused, failureReason: "sandbox_stopped" },
      shown: false,
    },
    {
      name: "a sandbox-stopped run without sandbox",
      run: { ...paused, failureReason: "sandbox_stopped", sandboxId: " " },
      shown: true,
    },
    {
      name: "a sandbox-stopped run the user also paused",
      run: { ...paused, failureReason: "sandbox_stopped", desiredState: "paused" },
      shown: true,
    },
    {
      name: "a sandbox-stopped run being cancelled",
      run: { ...paused, failureReason: "sandbox_stopped", desiredState: "cancelled" },
      shown: true,
    },
  ])("$name: $shown", ({ run, shown }) => {
    expect(resumeButtonShown(run)).toBe(shown);
  });
});

describe("ResumeControls", () => {
  function renderControls(
    run: RunRef,
    api: { resumeRunSandbox: () => Promise<null>; resumeRun: () => Promise<never> },
  ) {
    const queryClient = new QueryClient();
    const invalidated: unknown[] = [];
    vi.spyOn(queryClient, "invalidateQueries").mockImplementation(
      async (filters) => void invalidated.push(filters?.queryKey),
    );
    render(
      <QueryClientProvider client={queryClient}>
        <ResumeControls api={api} project={{ id: "proj_1", regionCode: "us" }} run={run} />
        <Toaster />
      </QueryClientProvider>,
    );
    // The failures shown, as error toasts.
    const errors = {
      shown: () =>
        [...document.querySelectorAll("[data-slot=toast][data-type=error] [data-slot=toast-title]")].map((t) => t.textContent),
    };
    return { invalidated, errors };
  }

  it("resumes the run, stays busy while it runs, then refreshes the run and the list", async () => {
    let finish: () => void = () => {};
    const resumeRun = vi.fn(() => new Promise<never>((resolve) => (finish = () => resolve(undefined as never))));
    const { invalidated, errors } = renderControls(paused, { resumeRunSandbox: async () => null, resumeRun });
    const button = screen.getByRole("button", { name: "Resume session" });
    expect(button.hasAttribute("data-resume-session")).toBe(true);
    fireEvent.click(button);
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(true));
    expect(resumeRun).toHaveBeenCalledWith(paused, "Requested from the Mirtolex desktop console");
    finish();
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(false));
    expect(invalidated).toEqual([
      ["runs", "proj_1"],
      ["run", "run_1"],
    ]);
    expect(errors.shown()).toEqual([]);
  });

  it("shows a failure as its sentence", async () => {
    const { invalidated, errors } = renderControls(paused, {
      resumeRunSandbox: async () => null,
      resumeRun: async () => {
        throw new ConnectError("nope", Code.PermissionDenied);
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Resume session" }));
    await waitFor(() => expect(errors.shown()).toEqual(["You don't have access to this session."]));
    expect(invalidated).toEqual([]);
  });

  it.each([
    { name: "a pausing run", run: { ...paused, status: "pausing" }, state: { visible: false, busy: true } },
    { name: "a cancelling run", run: { ...paused, status: "cancelling" }, state: { visible: false, busy: true } },
    {
      name: "a run waiting on its sandbox",
      run: { ...paused, failureReason: "sandbox_stopped" },
      state: { visible: false, busy: false },
    },
    { name: "a paused run", run: paused, state: { visible: true, busy: false } },
  ])("offers the button for $name as $state", ({ run, state }) => {
    const queryClient = new QueryClient();
    const { result } = renderHook(
      () =>
        useResumeControls({
          api: { resumeRunSandbox: async () => null, resumeRun: async () => undefined as never },
          project: { id: "p", regionCode: "us" },
          run,
        }),
      { wrapper: ({ children }) => <QueryClientProvider client={queryClient}>{children}</QueryClientProvider> },
    );
    expect({ visible: result.current.visible, busy: result.current.busy }).toEqual(state);
  });
});
