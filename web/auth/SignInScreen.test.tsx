import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { SignInStatus } from "./app-session.ts";
import { SignInScreenView, type SignInScreenViewProps } from "./SignInScreen.tsx";

afterEach(cleanup);

function draw(overrides: Partial<SignInScreenViewProps> = {}) {
  const signIn = vi.fn();
  render(
    <SignInScreenView status="signedOut" error={null} signIn={signIn} signInConfigured environment="production" {...overrides} />,
  );
  return signIn;
}

const mainButton = () => screen.getByRole("button", { name: /Continue in browser|Waiting for your browser/ });
const againButton = () => screen.queryByRole("button", { name: "Open the browser again" });

describe("SignInScreen", () => {
  it.each<[string, SignInStatus, string | null, boolean, { label: string; disabled: boolean; again: boolean }]>([
    ["signed out", "signedOut", null, true, { label: "Continue in browser", disabled: false, again: false }],
    ["waiting for the browser", "authenticating", null, true, { label: "Waiting for your browser", disabled: true, again: true }],
    ["after a failure", "signedOut", "The browser could not be opened.", true, { label: "Continue in browser", disabled: false, again: true }],
    ["without a client id", "signedOut", null, false, { label: "Continue in browser", disabled: true, again: false }],
  ])("%s", (_, status, error, signInConfigured, expected) => {
    draw({ status, error, signInConfigured });
    expect(mainButton().textContent).toBe(expected.label);
    expect((mainButton() as HTMLButtonElement).disabled).toBe(expected.disabled);
    expect(againButton() !== null).toBe(expected.again);
  });

  it("shows the error after its lead-in, and the missing key as a warning", () => {
    draw({ error: "The sign-in callback did not match the pending request.", signInConfigured: false });
    const alerts = screen.getAllByRole("alert").map((alert) => alert.textContent);
    expect(alerts).toEqual([
      "Sign-in didn’t complete. The sign-in callback did not match the pending request.",
      "This build has no VITE_AUTH_CLIENT_ID, so it cannot sign in.",
    ]);
  });

  it("starts sign-in from both buttons", () => {
    const signIn = draw({ error: "Something went wrong." });
    fireEvent.click(mainButton());
    fireEvent.click(againButton()!);
    expect(signIn).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["production", null],
    ["staging", "Staging"],
    ["development", "Development"],
  ] as const)("badges the %s environment as %s", (environment, badge) => {
    draw({ environment });
    const art = document.querySelector("[data-sign-in-art]")!;
    expect(art.querySelector(".font-mono")?.textContent ?? null).toBe(badge);
    expect(art.textContent).toContain("Run every coding agent as one fleet");
  });

  it("marks the screen and the form as window-drag areas, and hides the backdrop from assistive technology", () => {
    draw();
    expect(document.querySelector("[data-sign-in-screen] > [data-mzx-drag-region]")).not.toBeNull();
    expect(document.querySelector("[data-sign-in-form]")?.hasAttribute("data-mzx-drag-region")).toBe(true);
    expect(document.querySelector("[data-slot=flyer-backdrop]")?.getAttribute("aria-hidden")).toBe("true");
    expect(document.querySelectorAll("[data-flyer]")).toHaveLength(22);
    expect(document.querySelectorAll("[data-slot=flyer-backdrop] line")).toHaveLength(70);
  });
});
