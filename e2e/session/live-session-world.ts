// The world the real-shell session suites share: a signed-in shell's control plane with one live
// run, "r-live" in Acme's "Web console", whose sandbox chat host is reached over wss through the
// TLS front, as in production.
import type { AddressInfo } from "node:net";

import { scriptAttachSessions, scriptRunActions, type RunActionScript } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox, type ChatSandboxOptions } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { ThreadService } from "../../web/api/gen/mirtolex/thread/v1/thread_pb.ts";
import { addRun, minutesAgo } from "../sidebar/sidebar-world.ts";
import { startWorldShell, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { registerTestBrowser, type BrowserSetup } from "../signin/desktop-setup.ts";
import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { SANDBOX_HOST, behindPublicHost, tlsFront } from "./tls-front.ts";

export interface LiveSessionWorld {
  readonly world: WorldShell;
  readonly sandbox: ChatSandbox;
  readonly actions: RunActionScript;
  close(): Promise<void>;
}

/** `title` names the live run; `agent` plays its turns. */
export async function startLiveSessionWorld(title: string, agent?: ChatSandboxOptions["agent"]): Promise<LiveSessionWorld> {
  const sandbox = await startChatSandbox({ loadSession: true, ...(agent ? { agent } : {}) });
  const front = await tlsFront(Number(new URL(sandbox.origin).port));
  const frontPort = (front.address() as AddressInfo).port;
  const world = await startWorldShell(
    (seeded) => {
      seeded.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
      seeded.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
      addRun(seeded, { id: "r-live", projectId: "p1", title, status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
    },
    "org_a",
    (host) => (host === `${SANDBOX_HOST}:443` ? frontPort : undefined),
  );
  scriptAttachSessions(world.plane, { sandbox: behindPublicHost(sandbox), threadId: "th_1" });
  const actions = scriptRunActions(world.plane, { runtime: sandbox });
  world.plane.handle(ThreadService, { getThreadMessages: () => ({ messages: [] }) });
  return {
    world,
    sandbox,
    actions,
    async close() {
      await world.close();
      await sandbox.close();
      front.close();
    },
  };
}

/**
 * Launches the shell on the world's profile beside a test browser that only records what it is
 * asked to open (there is no identity stand-in to reach), and opens the live run until it is Ready.
 */
export async function openLiveSessionInShell(world: WorldShell): Promise<{ browser: BrowserSetup; shell: RunningShell }> {
  const browser = registerTestBrowser(world.profile, { shellBinary: testShellBinary, identityPort: 9, identityCaFile: "/nonexistent" });
  const shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  const until = (script: string, what: string) =>
    poll(async () => ((await shell.session.execute<unknown>(script, []).catch(() => null)) ? true : undefined), what, 30_000);
  await until("return Boolean(document.querySelector('[data-session-row=\"r-live\"] a'))", "the run's row");
  await shell.session.execute("document.querySelector('[data-session-row=\"r-live\"] a').click(); return null", []);
  await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the session Ready");
  return { browser, shell };
}
