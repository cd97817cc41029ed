import { Toast, type ToastObject } from "@base-ui/react/toast";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { mountToastProbe } from "../frame/toasts/toast-probe.tsx";
import { Toaster } from "../frame/toasts/Toaster.tsx";
import { createToastService, type ToastData } from "../frame/toasts/toast-service.ts";
import { readReadyVersion, readUpdateStatus, startUpdateNotices } from "./update-notices.ts";
import { UpdateNotices } from "./UpdateNotices.tsx";

afterEach(() => {
  cleanup();
  delete window.__MZX__;
});

describe("update details", () => {
  it.each<[string, unknown, unknown]>([
    ["checking", { state: "checking" }, { state: "checking" }],
    ["failed, other keys ignored", { state: "failed", version: "1.0.0", extra: true }, { state: "failed" }],
    ["unavailable", { state: "unavailable" }, { state: "unavailable" }],
    ["downloading with a version", { state: "downloading", version: "0.14.0" }, { state: "downloading", version: "0.14.0" }],
    ["current with a version", { state: "current", version: "0.13.0" }, { state: "current", version: "0.13.0" }],
    ["downloading without a version", { state: "downloading" }, null],
    ["current with a numeric version", { state: "current", version: 14 }, null],
    ["an unknown state", { state: "installing" }, null],
    ["a state that is not text", { state: 1 }, null],
    ["a bare text", "checking", null],
    ["null", null, null],
    ["an array", ["checking"], null],
  ])("status %s", (_name, detail, expected) => {
    expect(readUpdateStatus(detail)).toEqual(expected);
  });

  it.each<[unknown, string | null]>([
    ["0.14.0", "0.14.0"],
    [14, null],
    [{ version: "0.14.0" }, null],
    [null, null],
    [undefined, null],
  ])("ready detail %j", (detail, expected) => {
    expect(readReadyVersion(detail)).toBe(expected);
  });
});


const shown = (toasts: ToastObject<ToastData>[]) =>
  toasts.map((toast) => ({
    id: toast.id,
    type: toast.type,
    title: toast.title,
    description: toast.description,
    timeout: toast.timeout,
    action: toast.data?.action?.label,
  }));

function notices(staged: Promise<unknown> = Promise.resolve(null)) {
  const service = createToastService(Toast.createToastManager<ToastData>());
  const toasts = mountToastProbe(service);
  const calls: string[] = [];
  const stop = startUpdateNotices({
    window,
    toasts: service,
    invoke: (name) => {
      calls.push(name);
      return name === "update_staged" ? staged : Promise.resolve(null);
    },
  });
  const status = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent("mzx:update-status", { detail })));
  const ready = (detail: unknown) => act(() => void window.dispatchEvent(new CustomEvent("mzx:update-ready", { detail })));
  return { toasts, calls, stop, status, ready };
}

describe("UpdateNotices", () => {
  it("moves one toast from loading to its result, and shows nothing for a malformed detail", async () => {
    const { toasts, status, stop } = notices();
    status({ state: "checking" });
    expect(shown(toasts())).toEqual([
      { id: "update-check", type: "loading", title: "Checking for updates…", description: undefined, timeout: 0, action: undefined },
    ]);
    status({ state: "downloading" });
    status({ state: "current", version: "0.13.0" });
    expect(shown(toasts())).toEqual([
      {
        id: "update-check",
        type: "success",
        title: "You're up to date",
        description: "Mirtolex Console 0.13.0 is the latest version.",
        timeout: 5_000,
        action: undefined,
      },
    ]);
    stop();
    status({ state: "failed" });
    expect(toasts()[0]?.type).toBe("success");
  });

  it.each<[unknown, string, string, string]>([
    [{ state: "downloading", version: "0.14.0" }, "loading", "Downloading Mirtolex Console 0.14.0…", "You can keep working. We'll ask you to restart."],
    [{ state: "failed" }, "error", "Couldn't check for updates", "Check your connection and try again."],
    [{ state: "unavailable" }, "info", "This build doesn't update itself", "Development builds are updated from source."],
  ])("shows %j as %s", (detail, type, title, description) => {
    const { toasts, status } = notices();
    status(detail);
    expect(shown(toasts())).toMatchObject([{ id: "update-check", type, title, description }]);
  });

  it("shows the staged version at start without any event, after dismissing the status toast", async () => {
    let answer: (value: unknown) => void = () => {};
    const { toasts, status, calls } = notices(new Promise((resolve) => (answer = resolve)));
    status({ state: "checking" });
    await act(async () => answer("0.14.0"));
    expect(calls).toEqual(["update_staged"]);
    expect(shown(toasts())).toEqual([
      {
        id: "update-ready",
        type: "info",
        title: "Mirtolex Console 0.14.0 is ready",
        description: "Restart to finish updating.",
        timeout: 0,
        action: "Restart",
      },
    ]);
  });

  it.each<[string, () => Promise<unknown>]>([
    ["no staged version", () => Promise.resolve(null)],
    ["a failed ask", () => Promise.reject(new Error("The updater is not started."))],
    ["a staged answer that is not text", () => Promise.resolve({ version: "0.14.0" })],
  ])("shows no ready toast for %s or a malformed ready detail", async (_name, answer) => {
    const staged = answer();
    const { toasts, ready } = notices(staged);
    await act(async () => {
      await staged.catch(() => undefined);
    });
    ready(14);
    ready({ version: "0.14.0" });
    expect(toasts()).toEqual([]);
  });

  it("calls restart_to_update through the command trail when Restart is pressed", async () => {
    const invoke = vi.fn(async (name: string) => (name === "update_staged" ? null : null));
    window.__MZX__ = { desktop: true, platform: "linux", osVersion: "12", invoke, listen: async () => () => {} };
    render(
      <>
        <Toaster />
        <UpdateNotices />
      </>,
    );
    act(() => void window.dispatchEvent(new CustomEvent("mzx:update-ready", { detail: "0.14.0" })));
    fireEvent.click(await screen.findByRole("button", { name: "Restart" }));
    await vi.waitFor(() => expect(invoke.mock.calls.map(([name]) => name)).toEqual(["update_staged", "restart_to_update"]));
  });
});
