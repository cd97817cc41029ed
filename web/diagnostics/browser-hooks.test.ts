import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installDiagnosticsBrowserHooks } from "./browser-hooks.ts";
import { consoleText } from "./console-values.ts";
import { testClient } from "./test-support.ts";

let uninstall: (() => void) | null = null;
beforeEach(() => {
  document.body.innerHTML = "";
  history.replaceState(null, "", "/start");
});
afterEach(() => {
  uninstall?.();
  uninstall = null;
});

function hooked(options: Parameters<typeof installDiagnosticsBrowserHooks>[1] = {}) {
  const setup = testClient();
  const flushes: (number | undefined)[] = [];
  const client = { ...setup.client, flush: async (timeoutMs?: number) => void flushes.push(timeoutMs) };
  uninstall = installDiagnosticsBrowserHooks(client, options);
  return { ...setup, flushes };
}

describe("console value forms", () => {
  class Widget {}
  it.each<[string, unknown[], string]>([
    ["text then object", ["failed", {}], "failed [Object]"],
    ["later text hidden", ["a", "secret"], "a [string]"],
    ["scalars", [1, true, 2n, undefined, null], "1 true 2 undefined null"],
    ["symbol and function", [Symbol("s"), () => 1], "[symbol] [function]"],
    ["error, array, class", [new TypeError("bad"), [1, 2, 3], new Widget()], "TypeError: bad [Array(3)] [Widget]"],
    ["null prototype", [Object.create(null)], "[Object]"],
    ["long first text cut to 500", ["y".repeat(600)], "y".repeat(500)],
  ])("%s", (_name, args, expected) => {
    expect(consoleText(args)).toBe(expected);
  });
});

describe("DiagnosticsBrowserHooks", () => {
  it("records console.warn and console.error once each and still calls the console", () => {
    const original = vi.fn();
    const target = { ...console, warn: original, error: original };
    const win = Object.create(window, { console: { value: target } }) as Window;
    const { client } = testClient();
    uninstall = installDiagnosticsBrowserHooks(client, { window: win });
    target.warn("password=abc", { a: 1 });
    target.error("second");
    expect(original.mock.calls).toEqual([["password=abc", { a: 1 }], ["second"]]);
    expect(client.logLines().map((line) => [line.level, line.message, line.source])).toEqual([
      ["warning", "password=[redacted] [Object]", "console"],
      ["error", "second", "console"],
    ]);
    expect(client.breadcrumbs().map((crumb) => [crumb.category, crumb.level, crumb.message])).toEqual([
      ["console", "warning", "password=[redacted] [Object]"],
      ["console", "error", "second"],
    ]);
  });

  it("does not record a warning written while recording one, nor break the console when recording fails", () => {
    const original = vi.fn();
    const target = { ...console, warn: original, error: original };
    const win = Object.create(window, { console: { value: target } }) as Window;
    const { client } = testClient();
    const failing = {
      ...client,
      addLog: () => {
        target.warn("nested");
      },
      addBreadcrumb: () => {
        throw new Error("broken");
      },
    };
    uninstall = installDiagnosticsBrowserHooks(failing, { window: win });
    target.warn("outer");
    expect(original.mock.calls).toEqual([["nested"], ["outer"]]);
  });

  it("captures window errors and unhandled rejections, skipping resize-observer noise", () => {
    const { events } = hooked();
    window.dispatchEvent(new ErrorEvent("error", { message: "ResizeObserver loop limit exceeded" }));
    window.dispatchEvent(new ErrorEvent("error", { message: "" }));
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", filename: "mzx://localhost/a.js", lineno: 3, colno: 4 }));
    const rejection = new Event("unhandledrejection") as Event & { reason?: unknown };
    rejection.reason = { code: 7 };
    window.dispatchEvent(rejection);
    expect(events().map((event) => [event.mechanism, event.handled, event.message])).toEqual([
      ["onerror", false, "boom"],
      ["unhandledrejection", false, "Non-error Object thrown with keys: code"],
    ]);
    expect(events()[0]!.frames).toEqual([{ function: "", file: "/a.js", line: 3, column: 4, inApp: true }]);
  });

  it("leaves navigation breadcrumbs for history changes and keeps the route in the context", () => {
    const { client } = hooked();
    expect(client.context().route).toBe("/start");
    history.pushState(null, "", "/projects/p1?tab=secret");
    history.replaceState(null, "", "/projects/p1#x");
    history.pushState(null, "", "/projects/p1/runs/r1");
    window.dispatchEvent(new PopStateEvent("popstate"));
    expect(client.breadcrumbs().map((crumb) => [crumb.message, crumb.data])).toEqual([
      ["Navigated to /projects/p1", { from: "/start", to: "/projects/p1" }],
      ["Navigated to /projects/p1/runs/r1", { from: "/projects/p1", to: "/projects/p1/runs/r1" }],
    ]);
    expect(client.context().route).toBe("/projects/p1/runs/r1");
  });

  it.each<[string, string, string | null, Record<string, string> | undefined]>([
    ["named control", `<button data-diagnostics-name=" New session "><span id="t">+</span></button>`, "Pressed New session", { element: "button" }],
    ["role and slot", `<div data-slot="tabs"><div role="tab"><b id="t">x</b></div></div>`, "Pressed div[role=tab] (tabs)", { element: "div", role: "tab", slot: "tabs" }],
    ["link without name", `<a href="/x"><i id="t">x</i></a>`, "Pressed a", { element: "a" }],
    ["plain text", `<p id="t">nothing</p>`, null, undefined],
  ])("clicks: %s", (_name, html, message, data) => {
    const { client } = hooked();
    document.body.innerHTML = html;
    document.getElementById("t")!.click();
    const crumbs = client.breadcrumbs().filter((crumb) => crumb.category === "ui");
    expect(crumbs.map((crumb) => [crumb.message, crumb.data])).toEqual(message ? [[message, data]] : []);
  });

  it("tracks connectivity and visibility, with one page flush at a time", async () => {
    const { client, flushes } = hooked({ unloadFlushMs: 900 });
    window.dispatchEvent(new Event("offline"));
    expect(client.context().online).toBe(false);
    window.dispatchEvent(new Event("online"));
    expect(client.context().online).toBe(true);
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new Event("pagehide")); // dropped: the hidden flush still runs
    await Promise.resolve();
    await Promise.resolve();
    window.dispatchEvent(new Event("pagehide"));
    visibility.mockReturnValue("visible");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(client.breadcrumbs().map((crumb) => [crumb.category, crumb.level, crumb.message])).toEqual([
      ["connection", "warning", "Went offline"],
      ["connection", "info", "Back online"],
      ["lifecycle", "info", "Page hidden"],
      ["lifecycle", "info", "Page visible"],
    ]);
    expect(flushes).toEqual([undefined, 1_500, 900]);
    visibility.mockRestore();
  });

  it("uninstalls in reverse, restoring only what is still its own", () => {
    const before = { warn: console.warn, push: history.pushState, replace: history.replaceState };
    const { client } = hooked();
    const later = () => {};
    history.replaceState = later as typeof history.replaceState;
    uninstall!();
    uninstall = null;
    expect(console.warn).toBe(before.warn);
    expect(history.pushState).toBe(before.push);
    expect(history.replaceState).toBe(later);
    history.replaceState = before.replace;
    window.dispatchEvent(new Event("offline"));
    history.pushState(null, "", "/elsewhere");
    expect(client.breadcrumbs()).toEqual([]);
  });
});
