import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { AppProvider } from "../auth/AppProvider.tsx";
import { session, signInRig } from "../auth/test-support.ts";
import * as toasts from "../frame/toasts/toast.ts";
import { REPORT_PROBLEM_EVENT, ReportProblemLauncher } from "./ReportProblemLauncher.tsx";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const report = (detail?: unknown) => act(() => void window.dispatchEvent(new CustomEvent(REPORT_PROBLEM_EVENT, { detail })));
const dialogs = () => document.querySelectorAll("[data-slot=report-problem-dialog]");

function mount(signedIn: boolean) {
  const rig = signInRig(signedIn ? { stored: session("alice") } : {});
  render(
    <AppProvider model={rig.model}>
      <ReportProblemLauncher />
    </AppProvider>,
  );
  return rig;
}

describe("ReportProblemLauncher", () => {
  it("only says to sign in while signed out", async () => {
    const plain = vi.spyOn(toasts, "toast");
    const rig = mount(false);
    await waitFor(() => expect(rig.model.snapshot.status).toBe("signedOut"));
    report();
    expect(plain).toHaveBeenCalledWith("Sign in to report a problem.");
    await new Promise((done) => setTimeout(done, 50));
    expect(dialogs()).toHaveLength(0);
  });

  it("opens the session's dialog once, ignores events while open, and closes on sign-out", async () => {
    const rig = mount(true);
    await waitFor(() => expect(rig.model.snapshot.status).toBe("signedIn"));
    report({ runId: "r1", projectId: "p1", title: " " });
    await waitFor(() => expect(dialogs()).toHaveLength(1), { timeout: 15_000 });
    expect(screen.getByText("Report this session")).toBeTruthy();
    expect(screen.getByText("This session")).toBeTruthy();
    report();
    await new Promise((done) => setTimeout(done, 50));
    expect(dialogs()).toHaveLength(1);
    expect(screen.queryByText("Report a problem")).toBeNull();
    await act(async () => rig.model.endSession());
    await waitFor(() => expect(dialogs()).toHaveLength(0));
  });
});
