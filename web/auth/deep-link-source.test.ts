import { afterEach, describe, expect, it } from "vitest";

import type { ShellEvent } from "../frame/shell-bridge.ts";
import { DEEP_LINK_EVENT, shellDeepLinks } from "./deep-link-source.ts";

type Callback = (event: ShellEvent) => void;

function installBridge(current: unknown) {
  const listeners: Array<{ event: string; callback: Callback }> = [];
  const calls: string[] = [];
  window.__MZX__ = {
    desktop: true,
    platform: "linux",
    osVersion: "",
    invoke: async (name: string) => {
      calls.push(name);
      return current;
    },
    listen: async (event: string, callback: Callback) => {
      listeners.push({ event, callback });
      return () => {};
    },
  };
  return { listeners, calls };
}

afterEach(() => {
  delete window.__MZX__;
});

describe("shellDeepLinks", () => {
  it.each<[string, unknown, unknown[][]]>([
    ["the shell's event record", { event: DEEP_LINK_EVENT, id: 1, payload: ["mirtolex-console://projects/p"] }, [["mirtolex-console://projects/p"]]],
    ["a bare list", ["mirtolex-console://projects/p"], [["mirtolex-console://projects/p"]]],
    ["a record without a list", { event: DEEP_LINK_EVENT, payload: "mirtolex-console://projects/p" }, []],
    ["nothing", null, []],
  ])("hands on the URLs of %s", async (_, delivered, expected) => {
    const { listeners } = installBridge(null);
    const heard: unknown[][] = [];
    await shellDeepLinks.listen((urls) => heard.push([...urls]));
    expect(listeners.map((listener) => listener.event)).toEqual([DEEP_LINK_EVENT]);
    listeners[0]!.callback(delivered as ShellEvent);
    expect(heard).toEqual(expected);
  });

  it("asks the shell for the link that launched the app", async () => {
    const { calls } = installBridge(["mirtolex-console://projects/p"]);
    await expect(shellDeepLinks.current()).resolves.toEqual(["mirtolex-console://projects/p"]);
    installBridge(null);
    await expect(shellDeepLinks.current()).resolves.toBeNull();
    expect(calls).toEqual(["plugin:deep-link|get_current"]);
  });

  it("fails to subscribe outside the shell", async () => {
    await expect(shellDeepLinks.listen(() => {})).rejects.toThrow("The desktop shell is not available.");
  });
});
