import { afterEach, describe, expect, it, vi } from "vitest";

import {
  invokeCommand,
  isDesktop,
  LogLevel,
  nativeLog,
  osVersion,
  platformName,
  type ShellBridge,
} from "./shell-bridge.ts";

function installBridge(overrides: Partial<ShellBridge> = {}) {
  const invoke = vi.fn(async (..._args: unknown[]) => "answer" as unknown);
  window.__MZX__ = {
    desktop: true,
    platform: "macos",
    osVersion: "14.5",
    invoke,
    listen: async () => () => {},
    ...overrides,
  };
  return invoke;
}

describe("shell bridge", () => {
  afterEach(() => {
    delete window.__MZX__;
  });

  it("reads the desktop flag and the OS values the shell published", () => {
    installBridge();
    expect([isDesktop(), platformName(), osVersion()]).toEqual([true, "macos", "14.5"]);
  });

  it.each<[string, (() => void) | undefined, boolean]>([
    ["no bridge at all", undefined, false],
    ["a bridge without the desktop flag", () => installBridge({ desktop: false }), false],
    [
      "a bridge without OS values",
      () => installBridge({ platform: undefined as unknown as string, osVersion: 7 as unknown as string }),
      true,
    ],
  ])("with %s, the OS reads throw", (_, setUp, desktop) => {
    setUp?.();
    expect(isDesktop()).toBe(desktop);
    expect(() => platformName()).toThrow("The desktop shell is not available.");
    expect(() => osVersion()).toThrow("The desktop shell is not available.");
  });

  it("calls commands with empty arguments by default, headers when given, and rejects outside the shell", async () => {
    const invoke = installBridge();
    await expect(invokeCommand("secret_get", { key: "k" })).resolves.toBe("answer");
    await invokeCommand("update_staged");
    await invokeCommand("attachment_put", {}, { headers: { "x-mzx-attachment-target": "{}" } });
    await nativeLog(LogLevel.Warn, "careful");
    expect(invoke.mock.calls).toEqual([
      ["secret_get", { key: "k" }, {}],
      ["update_staged", {}, {}],
      ["attachment_put", {}, { headers: { "x-mzx-attachment-target": "{}" } }],
      ["plugin:log|log", { level: 4, message: "careful" }, {}],
    ]);

    delete window.__MZX__;
    await expect(invokeCommand("secret_get", { key: "k" })).rejects.toThrow("The desktop shell is not available.");
  });
});
