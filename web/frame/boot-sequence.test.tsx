import { type ComponentType, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { type BootEnvironment, defaultBootEnvironment, startBoot } from "./boot-sequence.tsx";

const quietRoot = { onCaughtError: () => {}, onUncaughtError: () => {} };

// Every value `data-boot` takes, in order.
function recordBootStates(): { states: Array<string | undefined>; stop: () => void } {
  const states: Array<string | undefined> = [];
  const observer = new MutationObserver(() => states.push(document.documentElement.dataset.boot));
  observer.observe(document.documentElement, { attributeFilter: ["data-boot"] });
  return { states, stop: () => observer.disconnect() };
}

function environment(App: ComponentType, overrides: Partial<BootEnvironment> = {}): BootEnvironment {
  return {
    loadApplication: async () => App,
    platformName: () => "linux",
    installDiagnostics: () => {},
    installConsoleForwarder: () => {},
    rootOptions: quietRoot,
    ...overrides,
  };
}

const rootText = () => document.getElementById("root")?.textContent;

describe("BootSequence", () => {
  beforeEach(() => {
    delete document.documentElement.dataset.boot;
    delete document.documentElement.dataset.vibrancy;
    document.body.innerHTML = `<div id="root"></div>`;
  });
  afterEach(() => {
    delete window.__MZX__;
  });

  it.each([
    ["macos", "macos"],
    ["linux", undefined],
  ])("on %s installs diagnostics and the forwarder, marks loading, then renders and marks ready", async (platform, vibrancy) => {
    const steps: string[] = [];
    const started = startBoot(
      environment(() => <p>console</p>, {
        installDiagnostics: () => steps.push(`diagnostics, boot=${document.documentElement.dataset.boot}`),
        installConsoleForwarder: () => steps.push(`forwarder, boot=${document.documentElement.dataset.boot}`),
        platformName: () => {
          steps.push(`platform, boot=${document.documentElement.dataset.boot}`);
          return platform;
        },
      }),
    );
    steps.push(`returned, boot=${document.documentElement.dataset.boot}`);
    await started;
    await vi.waitFor(() => expect(document.documentElement.dataset.boot).toBe("ready"));

    expect(steps).toEqual([
      "diagnostics, boot=undefined",
      "forwarder, boot=undefined", "returned, boot=loading", "platform, boot=loading"]);
    expect(document.documentElement.dataset.vibrancy).toBe(vibrancy);
    expect(rootText()).toBe("console");
  });

  it("outside the desktop shell fails at the platform read and forwards nothing", async () => {
    const warn = console.warn;
    const error = console.error;
    await expect(startBoot({ ...defaultBootEnvironment(), installDiagnostics: () => {}, rootOptions: quietRoot })).rejects.toThrow(
      "The desktop shell is not available.",
    );
    expect(document.documentElement.dataset.boot).toBe("error");
    expect(rootText()).toBe("The console failed to start: The desktop shell is not available.");
    expect(console.warn).toBe(warn);
    expect(console.error).toBe(error);
  });

  it.each<[string, Partial<BootEnvironment>, string]>([
    [
      "the application module cannot be loaded",
      { loadApplication: () => Promise.reject(new TypeError("Importing a module script failed.")) },
      "The console failed to start: Importing a module script failed.",
    ],
    [
      "the platform read throws a non-error",
      {
        platformName: () => {
          throw "no platform";
        },
      },
      "The console failed to start: no platform",
    ],
  ])("when %s, shows the failure text in place of the root's content", async (_, overrides, text) => {
    document.getElementById("root")!.innerHTML = "<span>stale</span>";
    await expect(startBoot(environment(() => <p>never</p>, overrides))).rejects.toBeDefined();
    expect(document.documentElement.dataset.boot).toBe("error");
    expect(rootText()).toBe(text);
    expect(document.querySelector("#root span")).toBeNull();
  });

  it("without #root fails with the missing-container error and shows no text", async () => {
    document.body.innerHTML = "";
    await expect(startBoot(environment(() => <p>never</p>))).rejects.toThrow("Missing #root container");
    expect(document.documentElement.dataset.boot).toBe("error");
    expect(document.body.textContent).toBe("");
  });

  it.each<[string, unknown, string]>([
    ["an error object", new Error("render broke"), "The console failed to start: render broke"],
    ["a string", "boom", "The console failed to start: boom"],
    ["a number", 42, "The console failed to start: 42"],
    ["nothing at all", undefined, "The console failed to start: unknown error"],
  ])("a first render that throws %s ends in error, never ready", async (_, thrown, text) => {
    const recorder = recordBootStates();
    await startBoot(
      environment(() => {
        throw thrown;
      }),
    );
    await vi.waitFor(() => expect(rootText()).toBe(text));
    await Promise.resolve();
    recorder.stop();
    expect(recorder.states).toEqual(["loading", "error"]);
  });

  it("a later render error turns ready into error for good", async () => {
    let breakApp: () => void = () => {};
    function Breakable() {
      const [broken, setBroken] = useState(false);
      breakApp = () => setBroken(true);
      if (broken) throw new Error("later failure");
      return <p>fine</p>;
    }
    await startBoot(environment(Breakable));
    await vi.waitFor(() => expect(document.documentElement.dataset.boot).toBe("ready"));

    breakApp();
    await vi.waitFor(() => expect(rootText()).toBe("The console failed to start: later failure"));
    expect(document.documentElement.dataset.boot).toBe("error");
  });
});
