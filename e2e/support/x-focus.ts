// The X keyboard focus as the display sees it, for tests of which window has it: another
// client's window that takes it, real input into a program's window, and who holds it now.
// There is no window manager on the test display, so focus moves only by XSetInputFocus.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";

import { poll } from "./poll.ts";

function xdotool(...args: string[]): string {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

/** The visible X windows of process `pid`. */
export function windowsOf(pid: number): string[] {
  try {
    return xdotool("search", "--onlyvisible", "--pid", String(pid)).split("\n").filter(Boolean);
  } catch {
    return []; // xdotool fails when nothing matches
  }
}

/** The window that has the X input focus. */
export function focusedWindow(): string {
  return xdotool("getwindowfocus");
}

/**
 * A real click (XTEST, as a user's) into the middle of `window` after focusing it: the program
 * then counts it as its last input, which a later focus request of its own may be dated by.
 */
export function clickInto(window: string): void {
  xdotool("windowfocus", "--sync", window);
  const geometry = Object.fromEntries(
    xdotool("getwindowgeometry", "--shell", window)
      .split("\n")
      .map((line) => line.split("=")),
  ) as Record<string, string>;
  const x = Number(geometry.X) + Math.round(Number(geometry.WIDTH) / 2);
  const y = Number(geometry.Y) + Math.round(Number(geometry.HEIGHT) / 2);
  xdotool("mousemove", String(x), String(y));
  xdotool("click", "1");
}

/** Another X client's window, which takes the keyboard focus; kill it to end it. */
export async function takeFocusAway(): Promise<ChildProcess> {
  const script = "import gi\ngi.require_version('Gtk', '3.0')\nfrom gi.repository import Gtk\nw = Gtk.Window(title='mzx-focus-thief')\nw.show_all()\nGtk.main()";
  const thief = spawn("/usr/bin/python3", ["-c", script], { stdio: "ignore" });
  const window = await poll(() => xdotool("search", "--name", "^mzx-focus-thief$") || undefined, "the other window", 10_000);
  xdotool("windowfocus", "--sync", window.split("\n")[0]!);
  return thief;
}
