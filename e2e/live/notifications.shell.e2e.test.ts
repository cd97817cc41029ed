// Desktop notifications in the real shell (CMake target mzx-live-shell): the permission only a
// user's click on our own page gets, kept across launches; Notify on a stand-in notification
// service with the tag's replaces-id and the body escaped; a click on it back into the page.
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";

import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startNotificationPeer, type NotificationPeer, type PeerCall } from "../../testing/notifications/notification-peer.ts";
import type { NotificationSnapshot } from "../../web/console/live/desktop-notifications.ts";
import { poll } from "../support/poll.ts";
import { launchShell, makeProfile, processesOf, type RunningShell, type ShellProfile } from "../support/shell.ts";
import { clickInto, focusedWindow, takeFocusAway, windowsOf } from "../support/x-focus.ts";
import { runningSnapshot, snapshotWith } from "./snapshots.ts";

const liveShell = resolve(process.env.MZX_LIVE_SHELL ?? "build/dev/shell/mzx-live-shell");

const running = runningSnapshot;
const failed = snapshotWith({ runStatus: "failed", failureReason: "Out of <i>disk</i> & memory" });

describe("desktop notifications in the real shell", () => {
  let peer: NotificationPeer;
  let profile: ShellProfile;
  let shell: RunningShell;
  const run = <T>(script: string, args: unknown[] = []) => shell.session.execute<T>(script, args);
  const notifies = () => peer.calls.filter((call): call is PeerCall => call.call === "Notify");
  const grant = () => {
    const file = join(profile.configDir, "defaults.json");
    return existsSync(file) ? (JSON.parse(readFileSync(file, "utf8")) as Record<string, unknown>).notifications_allowed : undefined;
  };
  const launch = () => launchShell({ binary: liveShell, profile, loadedWhen: "window.__live" });
  const feed = (runId: string, snapshot: NotificationSnapshot, title: string) => run("window.__live.feed(arguments[0], arguments[1], arguments[2])", [runId, snapshot, title]);

  beforeAll(async () => {
    peer = await startNotificationPeer();
    profile = makeProfile();
    profile.env.DBUS_SESSION_BUS_ADDRESS = peer.busAddress;
    shell = await launch();
  });
  afterAll(async () => {
    await shell?.close();
    profile?.remove();
    await peer?.close();
  });

  it("grants the permission to a click on our own page only, and keeps it in the defaults", async () => {
    // Without a user gesture WebKit answers "denied" by itself, and asks again on a click.
    expect(await shell.session.evaluate("window.__live.enable()")).toEqual({ ok: "denied" });
    expect(grant()).toBeUndefined();
    await shell.session.click("[data-slot=enable-notifications]");
    await poll(async () => ((await run<string>("return document.querySelector('[data-slot=notification-state]').textContent")) === "true|granted" ? true : undefined), "notifications on", 10_000);
    expect(grant()).toBe(true);
  });

  it("notifies a failure in the background once, replaces it by its tag and escapes the body", async () => {
    const thief = await takeFocusAway();
    try {
      await poll(async () => ((await run<boolean>("return document.hasFocus()")) ? undefined : true), "the page in the background", 10_000);
      await feed("run-1", running, "Fix <b>the</b> build");
      await feed("run-1", failed, "Fix <b>the</b> build");
      const [first] = await poll(() => (notifies().length >= 1 ? notifies() : undefined), "a Notify", 10_000);
      expect(first).toMatchObject({
        summary: "Session failed",
        body: "Fix &lt;b&gt;the&lt;/b&gt; build: Out of &lt;i&gt;disk&lt;/i&gt; &amp; memory",
        replacesId: 0,
        appName: "Mirtolex Console",
      });
      expect(first!.actions).toContain("default");

      await feed("run-1", running, "Fix <b>the</b> build");
      await feed("run-1", failed, "Fix <b>the</b> build");
      const [, second] = await poll(() => (notifies().length >= 2 ? notifies() : undefined), "a second Notify", 10_000);
      expect(second).toMatchObject({ replacesId: first!.id, id: first!.id });
      expect(notifies()).toHaveLength(2);
    } finally {
      thief.kill();
    }
  });

  it("brings the window back focused on a click, and the page closes the notification", async () => {
    // The user worked in the window before another one took the focus.
    const mainWindows = () => windowsOf(processesOf(liveShell)[0] ?? -1);
    clickInto(mainWindows()[0]!);
    const thief = await takeFocusAway();
    try {
      await poll(async () => ((await run<boolean>("return document.hasFocus()")) ? undefined : true), "the page in the background", 10_000);
      const shown = notifies().at(-1)!;
      peer.invoke(shown.id, "default", "mzx-notification-click-1");
      await poll(async () => ((await run<boolean>("return document.hasFocus()")) ? true : undefined), "the focused page", 10_000);
      expect(mainWindows()).toContain(focusedWindow());
      // The page's click handler closes it, which reaches the service.
      await poll(() => peer.calls.find((call) => call.call === "CloseNotification" && call.id === shown.id), "CloseNotification", 10_000);
    } finally {
      thief.kill();
    }
  });

  // WebKit already refuses about:blank (the one other page window main may show) before asking the
  // shell; the shell's own origin check is AppOrigin's.
  it("refuses a page that is not our own", async () => {
    await shell.session.navigate("about:blank");
    await run("const b = document.createElement('button'); b.id = 'ask'; b.textContent = 'Ask'; b.style.cssText = 'width:200px;height:80px'; b.onclick = () => Notification.requestPermission().then((p) => (window.__asked = p)); document.body.append(b)");
    await shell.session.click("#ask");
    expect(await poll(() => run<string | null>("return window.__asked ?? null").then((answer) => answer ?? undefined), "the answer", 10_000)).toBe("denied");
  });

  it("reads the grant again after a relaunch of the same profile", async () => {
    await shell.close();
    shell = await launch();
    await expect.poll(() => run("return window.__live.state()")).toEqual({ supported: true, enabled: true, permission: "granted" });
  });
});
