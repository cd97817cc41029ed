import { Toast } from "@base-ui/react/toast";
import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { createToastService, readingTimeout, textOf, type ToastData } from "./toast-service.ts";
import { mountToastProbe } from "./toast-probe.tsx";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");


const freshService = () => createToastService(Toast.createToastManager<ToastData>());

describe("reading time", () => {
  it.each([
    { title: words(12), description: undefined, timeout: undefined },
    { title: words(6), description: words(6), timeout: undefined },
    { title: words(6), description: words(7), timeout: 5_120 },
    { title: words(13), description: "", timeout: 5_120 },
    { title: words(50), description: undefined, timeout: 14_000 },
    { title: words(54), description: undefined, timeout: 14_960 },
    { title: words(55), description: undefined, timeout: 15_000 },
    { title: words(30), description: words(30), timeout: 15_000 },
    { title: "  spaced\n\tout   words  ", description: undefined, timeout: undefined },
  ])("$timeout ms for a title and description of the given words", ({ title, description, timeout }) => {
    expect(readingTimeout(title, description)).toBe(timeout);
  });

  it("counts the words of markup from its text, parts joined with spaces", () => {
    const markup = (
      <span>
        Pull request <strong>#12</strong> merged{["into", <em key="b">main</em>]}
        {false}
        {null}
        {3}
      </span>
    );
    expect(textOf(markup).split(/\s+/).filter(Boolean)).toEqual(["Pull", "request", "#12", "merged", "into", "main", "3"]);
    expect(readingTimeout(markup, <p>{words(6)}</p>)).toBe(5_120);
  });
});

describe("ToastService", () => {
  it("numbers ids from toast-1 unless the caller gives one; the same id addresses the same toast", () => {
    const service = freshService();
    const toasts = mountToastProbe(service);
    act(() => {
      expect(service("first")).toBe("toast-1");
      expect(service.success("saved", { id: "save" })).toBe("save");
      expect(service.info("second")).toBe("toast-2");
      expect(service.warning("saved again", { id: "save" })).toBe("save");
    });
    expect(toasts().map((toast) => [toast.id, toast.type, toast.title])).toEqual([
      ["toast-2", "info", "second"],
      ["save", "warning", "saved again"],
      ["toast-1", "default", "first"],
    ]);
  });

  it("gives errors high priority, loading toasts no timeout, and a given timeout precedence", () => {
    const service = freshService();
    const toasts = mountToastProbe(service);
    act(() => {
      service.error("failed");
      service.error("quiet failure", { priority: "low" });
      service.loading(words(40), { timeout: 3_000 });
      service("long", { description: words(40) });
      service(words(40), { timeout: 1_000 });
      service("short");
    });
    expect(toasts().map((toast) => [toast.type, toast.priority, toast.timeout]).reverse()).toEqual([
      ["error", "high", undefined],
      ["error", "low", undefined],
      ["loading", undefined, 0],
      ["default", undefined, 11_840],
      ["default", undefined, 1_000],
      ["default", undefined, undefined],
    ]);
  });

  it("keeps a loading toast until updated; as a success without a timeout it then times out", () => {
    vi.useFakeTimers();
    const service = freshService();
    const toasts = mountToastProbe(service);
    let id = "";
    act(() => void (id = service.loading("Uploading")));
    act(() => vi.advanceTimersByTime(60_000));
    expect(toasts().map((toast) => toast.type)).toEqual(["loading"]);

    act(() => service.update(id, { type: "success", title: "Uploaded" }));
    expect(toasts()[0]).toMatchObject({ type: "success", title: "Uploaded", timeout: 5_000 });
    act(() => vi.advanceTimersByTime(4_999));
    expect(toasts()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(toasts()).toHaveLength(0);
  });

  it.each([
    { name: "to an error with a long description", update: { type: "error" as const, description: words(20) }, timeout: 7_040, priority: "high" },
    { name: "with its own timeout", update: { type: "info" as const, timeout: 900 }, timeout: 900, priority: undefined },
    { name: "keeping its type", update: { title: words(30) }, timeout: 0, priority: undefined },
    { name: "to loading again", update: { type: "loading" as const }, timeout: 0, priority: undefined },
  ])("updating a loading toast $name", ({ update, timeout, priority }) => {
    const service = freshService();
    const toasts = mountToastProbe(service);
    act(() => void service.loading("Working"));
    act(() => service.update("toast-1", update));
    const [updated] = toasts();
    expect([updated?.timeout, updated?.priority]).toEqual([timeout, priority]);
  });

  it("replaces the action on update and ignores unknown ids", () => {
    const service = freshService();
    const toasts = mountToastProbe(service);
    const first = { label: "Undo", onClick: () => {} };
    const second = { label: "Retry", onClick: () => {} };
    act(() => void service("Archived", { action: first }));
    expect(toasts()[0]!.data?.action).toBe(first);
    act(() => {
      service.update("toast-1", { action: second });
      service.update("nobody", { type: "error", title: "x" });
      service.dismiss("nobody");
      service.dismiss("");
    });
    expect(toasts().map((toast) => [toast.id, toast.data?.action?.label])).toEqual([["toast-1", "Retry"]]);
    act(() => service.dismiss("toast-1"));
    expect(toasts()).toEqual([]);
  });

  it("holds toasts raised before the viewport mounts and shows them in order once it does", () => {
    const service = freshService();
    service("early");
    service.loading("working", { id: "job" });
    service.update("job", { type: "success", title: "done" });
    service("gone");
    service.dismiss("toast-2");
    const toasts = mountToastProbe(service);
    expect(toasts().map((toast) => [toast.id, toast.type, toast.title])).toEqual([
      ["job", "success", "done"],
      ["toast-1", "default", "early"],
    ]);
  });

  it("turns a promise into a success or error toast, and no rejection goes unhandled", async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on("unhandledRejection", onUnhandled);
    try {
      const service = freshService();
      const toasts = mountToastProbe(service);
      const failure = new Error("disk full");
      let settled: Promise<unknown>[] = [];
      act(() => {
        settled = [
          service.promise(Promise.resolve(7), { loading: "Saving", success: (n) => ({ title: `Saved ${n}`, description: "ok" }), error: "no" }),
          service.promise(Promise.reject(failure), {
            loading: { title: "Sending", description: "one moment" },
            success: "sent",
            error: (reason) => `Failed: ${(reason as Error).message}`,
          }),
        ];
      });
      expect(toasts().map((toast) => toast.type)).toEqual(["loading", "loading"]);
      await act(async () => {
        await expect(settled[0]).resolves.toBe(7);
        await expect(settled[1]).rejects.toBe(failure);
      });
      expect(toasts().map((toast) => [toast.type, toast.title, toast.priority])).toEqual([
        ["error", "Failed: disk full", "high"],
        ["success", "Saved 7", undefined],
      ]);
      expect(toasts().every((toast) => toast.timeout === 5_000)).toBe(true);

      // Nobody awaits this one.
      act(() => void service.promise(Promise.reject(new Error("ignored")), { loading: "a", success: "b", error: "c" }));
      await new Promise((done) => setTimeout(done, 20));
      expect(unhandled).toEqual([]);
    } finally {
      process.off("unhandledRejection", onUnhandled);
    }
  });
});
