// The session view in the real shell under its real policy: the API hosts tunnel to the
// control-plane stand-in, and the sandbox's chat host to the sandbox stand-in behind TLS with the
// stand-in's certificate, which the test shell accepts for those hosts.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import type { RunActionScript } from "../../testing/control-plane/index.ts";
import type { ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { startLiveSessionWorld, type LiveSessionWorld } from "./live-session-world.ts";
import { SANDBOX_HOST } from "./tls-front.ts";

describe("the session view in the real shell", () => {
  let live: LiveSessionWorld | undefined;
  let world: WorldShell;
  let sandbox: ChatSandbox;
  let actions: RunActionScript;
  let shell: RunningShell | undefined;

  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const keys = (chord: string) => press(driverUrlOf(shell!.driver.spawnargs), shell!.session.id, chord);
  const statusText = () => run<string | null>("return document.querySelector('[data-status-text]')?.textContent ?? null");
  const statusIs = (pattern: RegExp, what: string) =>
    poll(async () => {
      const text = await statusText();
      return text !== null && pattern.test(text) ? text : undefined;
    }, what, 20_000);

  beforeAll(async () => {
    // The control plane hands out the sandbox's public chat address, as in production.
    live = await startLiveSessionWorld("Tidy the release notes");
    ({ world, sandbox, actions } = live);
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await poll(async () => ((await run<boolean>("return Boolean(document.querySelector('[data-session-row=\"r-live\"] a'))")) ? true : undefined), "the run's row", 30_000);
  });

  afterAll(async () => {
    await shell?.close();
    await live?.close();
  });

  it("opens a run to Ready, then shows Working while the agent holds its turn", async () => {
    await run("document.querySelector('[data-session-row=\"r-live\"] a').click()");
    try {
      await statusIs(/^Ready$/, "Ready");
    } catch (failure) {
      const text = await run<string>("return document.body.innerText").catch(String);
      throw new Error(`${String(failure)}; the page shows ${JSON.stringify(text)}; tunnels to ${[...world.tunnel.hosts].join(", ")}`);
    }
    expect(world.tunnel.hosts.has(`${SANDBOX_HOST}:443`)).toBe(true);

    sandbox.agent.holdTurns(true);
    await run("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
    await keys("ship it");
    await keys("Enter");
    await statusIs(/^Working\u00a0— \d+s$/, "Working with its elapsed time");
    expect(actions.actions.map((action) => action.prompt)).toEqual(["ship it"]);
    sandbox.agent.holdTurns(false);
    sandbox.agent.finishTurn();
    await statusIs(/^Ready$/, "Ready after the turn");
    await expect.poll(() => run<string>("return document.querySelector('[data-turn-announcer]').textContent")).toBe("Agent replied: echo: ship it");
  });
});
