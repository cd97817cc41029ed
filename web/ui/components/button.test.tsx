import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { Button } from "./button";

function settleIn(ms: number, fail = false) {
  return () => new Promise<void>((resolve, reject) => setTimeout(() => (fail ? reject(new Error("nope")) : resolve()), ms));
}

describe("Button", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("mirrors its variants and lets a caller's class win", () => {
    render(
      <Button variant="outline" size="sm" shape="pill" className="px-8">
        Go
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Go" });
    expect([button.dataset.variant, button.dataset.size, button.dataset.shape]).toEqual(["outline", "sm", "pill"]);
    expect(button.className).toContain("px-8");
    expect(button.className).not.toContain("px-3");
    expect(button.dataset.status).toBeUndefined();
  });

  it("walks loading, success and idle, busy but focusable while loading, announcing each state", async () => {
    const onStatusChange = vi.fn();
    render(
      <Button feedback onClick={settleIn(200)} onStatusChange={onStatusChange} successLabel="Saved">
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    const status = () => document.querySelector("[data-slot=button-status]")?.textContent;
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(150));
    expect(button.dataset.status).toBe("loading");
    expect(button.getAttribute("aria-busy")).toBe("true");
    expect(button.getAttribute("tabindex")).not.toBe("-1");
    expect(status()).toBe("Loading");
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect([button.dataset.status, button.dataset.variant, status()]).toEqual(["success", "success", "Saved"]);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect([button.dataset.status, button.dataset.variant, status()]).toEqual(["idle", "default", ""]);
    expect(onStatusChange.mock.calls.map(([value]) => value)).toEqual(["loading", "success", "idle"]);
  });

  it.each([
    ["outline", "error", "Could not save: nope"],
    ["ghost", "ghost", "Could not save: nope"],
  ] as const)("a %s button that fails shows variant %s and the error label", async (variant, shown, label) => {
    const onError = vi.fn();
    render(
      <Button feedback variant={variant} onClick={settleIn(10, true)} onError={onError} errorLabel={(error) => `Could not save: ${(error as Error).message}`}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect([button.dataset.status, button.dataset.variant]).toEqual(["error", shown]);
    expect(document.querySelector("[data-slot=button-status]")?.textContent).toBe(label);
    expect(onError).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["success", false],
    ["error", true],
  ] as const)("an icon-only button shows the %s icon without its label", async (state, fail) => {
    render(
      <Button feedback size="icon" aria-label="Sync" onClick={settleIn(10, fail)}>
        S
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Sync" });
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(10));
    const layer = button.querySelector<HTMLElement>("[data-slot=button-layer][data-state=active]");
    expect(button.dataset.status).toBe(state);
    expect(layer?.querySelector("svg")).not.toBeNull();
    expect(layer?.textContent).toBe("");
    expect(document.querySelector("[data-slot=button-status]")?.textContent).toBe(state === "success" ? "Done" : "Failed");
  });

  it("returns to idle when the page is left while loading, and ignores the late result", async () => {
    const onStatusChange = vi.fn();
    render(
      <Button feedback onClick={settleIn(1_000)} onStatusChange={onStatusChange}>
        Save
      </Button>,
    );
    const button = screen.getByRole("button", { name: "Save" });
    fireEvent.click(button);
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(button.dataset.status).toBe("loading");
    act(() => void window.dispatchEvent(new Event("pagehide")));
    expect(button.dataset.status).toBe("idle");
    await act(() => vi.advanceTimersByTimeAsync(3_000));
    expect(button.dataset.status).toBe("idle");
    expect(onStatusChange.mock.calls.map(([value]) => value)).toEqual(["loading", "idle"]);
  });
});
