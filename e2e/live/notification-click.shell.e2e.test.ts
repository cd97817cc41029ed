// A session's desktop notification clicked in the console's real shell: the user worked in window
// main, moved to another window, the agent finished its turn there, and the notification it raised
// is clicked after the console's tab went elsewhere. Window main comes back with the X input focus
// and the session showing. The notification service is the recording stand-in on the test's session
// bus, beside the keyring the signed-in shell needs.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startNotificationPeer, type NotificationPeer, type PeerCall } from "../../testing/notifications/notification-peer.ts";
import { openLiveSessionInShell, startLiveSessionWorld, type LiveSessionWorld } from "../session/live-session-world.ts";
import { testShellBinary } from "../sidebar/world-shell.ts";
import { poll } from "../support/poll.ts";
import { processesOf, type RunningShell } from "../support/shell.ts";
import { driverUrlOf, press } from "../ui/webdriver-keys.ts";
import { clickInto, focusedWindow, takeFocusAway, windowsOf } from "../support/x-focus.ts";

describe("a session's notification clicked, in the real shell", () => {
  let peer: NotificationPeer;
  let live: LiveSessionWorld;
  let shell: RunningShell;
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const until = (script: string, what: string) => poll(async () => ((await run<boolean>(script)) ? true : undefined), what, 20_000);
  const statusText = "return document.querySelector('[data-status-text]')?.textContent ?? null";
  const mainWindows = () => windowsOf(processesOf(testShellBinary)[0] ?? -1);

  beforeAll(async () => {
    peer = await startNotificationPeer({ onSessionBus: true });
    live = await startLiveSessionWorld("Tidy the release notes");
    // Notifications were switched on in an earlier launch.
    const config = live.world.profile.configDir;
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "defaults.json"), JSON.stringify({ notifications_allowed: true }));
    ({ shell } = await openLiveSessionInShell(live.world));
    await run("localStorage.setItem('mzx:browser-notifications', 'on')");
  });
  afterAll(async () => {
    await shell?.close();
    await live?.close();
    await peer?.close();
  });

  it("raises and focuses window main and shows the session again", async () => {
    live.sandbox.agent.holdTurns(true);
    await run("document.querySelector('textarea[aria-label=\"Message\"]').focus()");
    const keys = (chord: string) => press(driverUrlOf(shell.driver.spawnargs), shell.session.id, chord);
    await keys("ship it");
    await keys("Enter");
    await poll(async () => ((await run<string | null>(statusText))?.startsWith("Working") ? true : undefined), "the turn working");
    clickInto(mainWindows()[0]!);

    const thief = await takeFocusAway();
    try {
      await until("return !document.hasFocus()", "the page in the background");
      live.sandbox.agent.holdTurns(false);
      live.sandbox.agent.finishTurn();
      const shown = await poll(() => peer.calls.find((call): call is PeerCall => call.call === "Notify"), "the notification");
      expect(shown.summary).toMatch(/ finished$/);
      // The console's tab moves on to a new session while the user is away.
      await run("window.dispatchEvent(new Event('mzx:new-tab'))");
      await until("return !document.querySelector('[data-status-text]')", "the session out of view");

      peer.invoke(shown.id, "default", "mzx-notification-click-1");
      await until("return document.hasFocus()", "the focused page");
      expect(mainWindows()).toContain(focusedWindow());
      await until("return document.querySelector('[data-status-text]')?.textContent === 'Ready'", "the session showing");
      await poll(() => peer.calls.find((call) => call.call === "CloseNotification" && call.id === shown.id), "the notification closed");
    } finally {
      thief.kill();
    }
  });
});
