import { afterEach, describe, expect, it } from "vitest";

import { bridgeInvoker } from "../api/transport/command-invoker.ts";
import type { CommandArgs } from "../frame/shell-bridge.ts";
import { connectCommandTrail, createCommandTrail, type CommandFailure } from "./command-trail.ts";
import { pageCommandTrail } from "./page-command-trail.ts";
import { testClient } from "./test-support.ts";

function fakeBridge(answers: Record<string, () => Promise<unknown>>) {
  const calls: unknown[][] = [];
  const call = (name: string, args: CommandArgs, options: unknown) => {
    calls.push([name, args, options]);
    return answers[name]?.() ?? Promise.reject(new Error(`unknown command ${name}`));
  };
  return { calls, call };
}

describe("CommandTrail", () => {
  it("passes results through and leaves one breadcrumb for a failure, rethrowing the same error", async () => {
    const failure = new Error(`The secret could not be read. ${"x".repeat(300)}`);
    const bridge = fakeBridge({ secret_get: () => Promise.reject(failure), platform: async () => "linux" });
    let clock = 100;
    const trail = createCommandTrail(bridge.call, () => (clock += 7));
    const { client } = testClient();
    connectCommandTrail(trail, client);

    expect(await trail.invokeCommand("platform", { a: 1 }, { headers: { h: "v" } })).toBe("linux");
    await expect(trail.invokeCommand("secret_get", { key: "k" })).rejects.toBe(failure);
    expect(bridge.calls).toEqual([
      ["platform", { a: 1 }, { headers: { h: "v" } }],
      ["secret_get", { key: "k" }, {}],
    ]);
    const crumbs = client.breadcrumbs();
    expect(crumbs).toHaveLength(1);
    expect(crumbs[0]).toMatchObject({
      category: "api",
      level: "error",
      message: "Command secret_get failed",
      data: { command: "secret_get", error: failure.message.slice(0, 200), duration_ms: "7" },
    });
  });

  it("takes a rejected sentence as its text and ignores a failing sink", async () => {
    const trail = createCommandTrail(fakeBridge({ a: () => Promise.reject("No such key.") }).call);
    const seen: CommandFailure[] = [];
    trail.setCommandFailureSink((failure) => {
      seen.push(failure);
      throw new Error("sink broke");
    });
    await expect(trail.invokeCommand("a")).rejects.toBe("No such key.");
    expect(seen.map((failure) => failure.error)).toEqual(["No such key."]);

    const { client } = testClient();
    connectCommandTrail(trail, client);
    await trail.invokeCommand("a").catch(() => {});
    expect(client.breadcrumbs()[0]!.data.error).toBe("No such key.");
  });

  it("restores the previous sink only while the registered one is current", async () => {
    const trail = createCommandTrail(fakeBridge({}).call);
    const seen: string[] = [];
    const unregisterFirst = trail.setCommandFailureSink(() => seen.push("first"));
    const unregisterSecond = trail.setCommandFailureSink(() => seen.push("second"));
    const unregisterThird = trail.setCommandFailureSink(() => seen.push("third"));
    unregisterSecond(); // not current: nothing changes
    await trail.invokeCommand("x").catch(() => {});
    unregisterThird(); // back to second's predecessor chain: second
    await trail.invokeCommand("x").catch(() => {});
    unregisterFirst();
    expect(seen).toEqual(["third", "second"]);
  });
});

describe("the page's command invoker", () => {
  afterEach(() => {
    delete window.__MZX__;
  });

  it("goes through the page trail over the real bridge object", async () => {
    const { client } = testClient();
    const unregister = connectCommandTrail(pageCommandTrail, client);
    window.__MZX__ = {
      desktop: true,
      platform: "linux",
      osVersion: "12",
      invoke: (name: string) => (name === "secret_get" ? Promise.reject("The keychain is locked.") : Promise.resolve(null)),
      listen: async () => () => {},
    };
    await expect(bridgeInvoker("secret_get", { key: "console.auth.session.v1" })).rejects.toBe("The keychain is locked.");
    await expect(bridgeInvoker("secret_set", {})).resolves.toBeNull();
    unregister();
    expect(client.breadcrumbs().map((crumb) => crumb.message)).toEqual(["Command secret_get failed"]);
  });
});
