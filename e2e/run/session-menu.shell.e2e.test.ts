// The session menu of the run page's header in the real shell (WebKitGTK under Xvfb, the shipped
// policy), opened with real clicks: keeping the sandbox awake reaches the control plane, and the
// session's link lands on the desktop's clipboard.
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { poll } from "../support/poll.ts";
import { launchShell, type RunningShell } from "../support/shell.ts";
import { addRun, seedSidebarWorld } from "../sidebar/sidebar-world.ts";
import { realClickUntilReached, startWorldShell, systemClipboard, testShellBinary, type WorldShell } from "../sidebar/world-shell.ts";
import { RunStatus } from "../../web/api/gen/mirtolex/run/v1/run_pb.ts";
import { SandboxDesiredState, SandboxService, SandboxStatus } from "../../web/api/gen/mirtolex/sandbox/v1/sandbox_pb.ts";

describe("the session menu in the real shell", () => {
  let world: WorldShell;
  let shell: RunningShell | undefined;
  const run = <T>(script: string, args: unknown[] = []) => shell!.session.execute<T>(script, args);
  const until = (script: string, what: string, args: unknown[] = [], timeoutMs = 15_000) =>
    poll(async () => ((await run<unknown>(script, args).catch(() => null)) ? true : undefined), what, timeoutMs);
  const calls = (method: string) => world.plane.calls.filter((call) => call.method === method);

  /** Marks the menu item with this text so a real click can find it. */
  async function clickItem(text: string) {
    await until(
      "const item = [...document.querySelectorAll('[role^=menuitem]')].find((el) => el.textContent.trim() === arguments[0]); if (!item) return false; item.setAttribute('data-e2e-pick', arguments[0]); return true",
      `the menu item "${text}"`,
      [text],
    );
    await shell!.session.click(`[data-e2e-pick="${text}"]`);
  }

  beforeAll(async () => {
    world = await startWorldShell((seeded) => {
      seedSidebarWorld(seeded);
      addRun(seeded, { id: "r-menu", projectId: "p1", title: "Menu session", status: RunStatus.PAUSED, sandboxId: "sbx-menu" });
      seeded.sandboxes.set("sbx-menu", { id: "sbx-menu", status: SandboxStatus.RUNNING, desiredState: SandboxDesiredState.RUNNING, version: 5n });
    });
    world.plane.handle(SandboxService, {
      updateSandbox: (request) => {
        const sandbox = world.world.sandboxes.get(request.sandboxId)!;
        return { sandbox: { ...sandbox, regionCode: "us", keepAwakeUntil: new Date(Date.now() + Number(request.keepAwakeSeconds ?? 0n) * 1000).toISOString() } };
      },
    });
    shell = await launchShell({ binary: testShellBinary, profile: world.profile });
  });
  afterAll(async () => {
    await shell?.close();
    await world?.close();
  });

  it("opens from the run page's header and keeps the sandbox awake for 8 hours", async () => {
    await until("const row = document.querySelector('[data-session-row=\"r-menu\"] a'); row?.click(); return Boolean(row)", "the session's row", [], 30_000);
    await until("return Boolean(document.querySelector('[data-session-menu-host] [data-session-menu]'))", "the session menu in the header");
    await shell!.session.click("[data-session-menu-host] [data-session-menu]");
    await until("return Boolean(document.querySelector('[data-session-menu-content] [data-keep-awake]'))", "the menu's keep-awake entry");
    await shell!.session.click("[data-session-menu-content] [data-keep-awake]");
    await until("return document.body.textContent.includes('Billed while awake')", "the keep-awake submenu");
    await clickItem("8 hours");
    await until("return document.body.textContent.includes('Keeping the sandbox awake for 8 hours')", "the keep-awake toast");
    expect(calls("UpdateSandbox").map((call) => call.request)).toEqual([expect.objectContaining({ sandboxId: "sbx-menu", keepAwakeSeconds: 28800n })]);
  });

  it("copies the session's link to the system clipboard from a real click", async () => {
    await until("return !document.querySelector('[data-session-menu-content]')", "the menu closed");
    await realClickUntilReached(run, "[data-session-menu-host] [data-session-menu]");
    await until(
      "const item = [...document.querySelectorAll('[data-session-menu-content] [role^=menuitem]')].find((el) => el.textContent.trim() === 'Copy link to session'); if (!item) return false; item.setAttribute('data-e2e-copy', ''); return true",
      "the copy entry",
    );
    await realClickUntilReached(run, "[data-e2e-copy]");
    await until("return document.body.textContent.includes('Link copied')", "the copy's toast");
    // Read back by another X client, as a paste into another application would.
    await poll(async () => (/^https:\/\/[^/]+\/dashboard\/p\/p1\/sessions\/r-menu$/.test(systemClipboard()) ? true : undefined), "the link on the clipboard");
  });
});
