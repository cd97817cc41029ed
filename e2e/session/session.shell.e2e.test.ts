// The session view in the real shell under its real policy: the API hosts tunnel to the
// control-plane stand-in, and the sandbox's chat host to the sandbox stand-in behind TLS with the
// stand-in's certificate, which the test shell accepts for those hosts.
import type { AddressInfo } from "node:net";
import type { Server } from "node:tls";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { scriptAttachSessions, scriptRunActions, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun, minutesAgo } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "./tls-front.ts";

describe("the session view in the real shell", () => {
  let world: WorldShell;
  let sandbox: ChatSandbox;
  let front: Server;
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
    sandbox = await startChatSandbox({ loadSession: true });
    front = await tlsFront(Number(new URL(sandbox.origin).port));
    const frontPort = (front.address() as AddressInfo).port;
    world = await startWorldShell(
      (seeded) => {
        seeded.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
        seeded.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
        addRun(seeded, { id: "r-live", projectId: "p1", title: "Tidy the release notes", status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
      },
      "org_a",
      (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined),
    );
    // The control plane hands out the sandbox's public chat address, as in production.
    scriptAttachSessions(world.plane, {
      sandbox: behindPublicHost(sandbox),
      threadId: "th_1",
    });
    actions = scriptRunActions(world.plane, { runtime: sandbox });
    world.plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
    await poll(async () => ((await run<boolean>("return Boolean(document.querySelector('[data-session-row=\"r-live\"] a'))")) ? true : undefined), "the run's row", 30_000);
  });

  afterAll(async () => {
    await shell?.close();
    await world?.close();
    await sandbox?.close();
    front?.close();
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
    expect(await run<string>("return document.querySelector('[data-turn-announcer]').textContent")).toBe("Agent replied: echo: ship it");
  });
});
