import { afterEach, describe, expect, it, vi } from "vitest";

import { removeAnalyticsState, runHookSteps } from "./diagnostics-hooks.ts";
import { diagnosticsHookSteps } from "./telemetry-bridge.ts";

afterEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

describe("installDiagnosticsHooks", () => {
  it("names its five steps in order", () => {
    expect(diagnosticsHookSteps().map((step) => step.name)).toEqual([
      "the browser handlers",
      "the command trail",
      "the panic report",
      "the old analytics state",
      "the crash reporting",
    ]);
  });

  it("runs every step in order; one that throws and one that rejects each write their warning", async () => {
    const ran: string[] = [];
    const warn = vi.fn();
    const steps = diagnosticsHookSteps().map((step, index) => ({
      name: step.name,
      run: () => {
        ran.push(step.name);
        if (index === 1) throw new Error("trail");
        if (index === 2) return Promise.reject(new Error("panic"));
        return index === 4 ? Promise.resolve() : undefined;
      },
    }));
    const done = runHookSteps(steps, warn);
    expect(ran).toHaveLength(5);
    expect(warn.mock.calls).toEqual([["Error tracking: the command trail failed."]]);
    await done;
    expect(warn.mock.calls).toEqual([["Error tracking: the command trail failed."], ["Error tracking: the panic report failed."]]);
  });

  it("removes every analytics key from both storages and nothing else", () => {
    for (const storage of [localStorage, sessionStorage]) {
      storage.setItem("ph_phc_test_posthog", "{}");
      storage.setItem("ph_window_id", "w");
      storage.setItem("mirtolex.console.tabs.v1", "{}");
      storage.setItem("graph_ph_", "kept");
    }
    removeAnalyticsState([localStorage, sessionStorage, undefined]);
    for (const storage of [localStorage, sessionStorage]) {
      expect(Object.keys(storage).sort()).toEqual(["graph_ph_", "mirtolex.console.tabs.v1"]);
    }
  });
});

describe("the page's client", () => {
  it("is a do-nothing client, with a warning, when it cannot be made", async () => {
    vi.resetModules();
    vi.doMock("../diagnostics/diagnostics-client.ts", () => ({
      createDiagnosticsClient: () => {
        throw new Error("no crypto");
      },
    }));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    try {
      const bridge = await import("./telemetry-bridge.ts");
      expect(warn.mock.calls).toEqual([["Error tracking could not start."]]);
      expect(bridge.diagnosticsClient).toBe(bridge.inertDiagnosticsClient);
      expect(bridge.reportError(new Error("x"))).toBe("");
      await expect(bridge.inertDiagnosticsClient.reportProblem()).rejects.toThrow("Problem reports are unavailable.");
      const call = vi.fn(async () => "answer");
      expect(bridge.diagnosticsClient.interceptor(call as never)).toBe(call);
      await bridge.installDiagnosticsHooks();
    } finally {
      warn.mockRestore();
      vi.doUnmock("../diagnostics/diagnostics-client.ts");
      vi.resetModules();
    }
  });
});
