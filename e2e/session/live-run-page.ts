// The console page in Chromium with one live run, "r-live" in Acme's "Web console", whose turns
// the given agent plays through the sandbox stand-in: what the Chromium session suites share.
import { resolve } from "node:path";

import { scriptAttachSessions, scriptRunActions, type ControlPlane } from "../../testing/control-plane/index.ts";
import { startChatSandbox, type ChatSandbox, type ChatSandboxOptions } from "../../testing/sandbox/chat-sandbox.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { addRun, minutesAgo, newWorld, serveWorld } from "../sidebar/sidebar-world.ts";
import type { StaticServer } from "../ui/static-server.ts";
import { consoleAddress, serveConsolePage } from "../support/console-page.ts";
import { buildTestPage } from "../support/test-page-build.ts";

export interface LiveRunPage {
  readonly server: StaticServer;
  readonly plane: ControlPlane;
  readonly sandbox: ChatSandbox;
  /** The live run's address on the page. */
  readonly address: string;
  close(): Promise<void>;
}

export async function serveLiveRunPage(title: string, agent?: ChatSandboxOptions["agent"]): Promise<LiveRunPage> {
  await buildTestPage("e2e/sidebar/page/vite.config.ts");
  const { server, plane } = await serveConsolePage(resolve("build/sidebar-page"));
  const world = newWorld();
  world.organizations.push({ id: "o1", workosOrgId: "org_a", name: "Acme" });
  world.projects.set("org_a", [{ id: "p1", name: "Web console" }]);
  addRun(world, { id: "r-live", projectId: "p1", title, status: RunStatus.RUNNING, primaryThreadId: "th_1", createdAt: minutesAgo(2) });
  serveWorld(plane, world);
  const sandbox = await startChatSandbox({ loadSession: true, ...(agent ? { agent } : {}) });
  scriptAttachSessions(plane, { sandbox, threadId: "th_1" });
  scriptRunActions(plane, { runtime: sandbox });
  return {
    server,
    plane,
    sandbox,
    address: consoleAddress(server, plane, "/projects/p1/runs/r-live"),
    async close() {
      await server.close();
      await sandbox.close();
      await plane.close();
    },
  };
}
