// The walk's one view of an engine: headless Chromium through playwright-core, or the real shell
// through WebKitWebDriver with real X pointer input. Everything the walk does goes through here,
// as trusted input, so the steps and their assertions read the same in both.
import { execFileSync } from "node:child_process";
import { resolve } from "node:path";

import type { Page } from "playwright-core";

import type { BridgeHost } from "../support/bridge-host.ts";
import { pageOrigin } from "../support/page-pointer.ts";
import { poll } from "../support/poll.ts";
import { clickUntilReached } from "../support/reached-click.ts";
import { localStorageOnDisk, type RunningShell } from "../support/shell.ts";
import { shellWindow, xdotool } from "../sidebar/world-shell.ts";
import { press } from "../ui/webdriver-keys.ts";

/** A CSS selector, narrowed to the first visible match whose label or text holds `name`. */
export type Target = string | { css: string; name: string };

export interface WalkDriver {
  readonly engine: "chromium" | "shell";
  /** A real mouse click at the target's centre (`button` "right" for a context click). */
  click(target: Target, button?: "left" | "right"): Promise<void>;
  /** Moves the pointer over the target, as a user's hover. */
  hover(target: Target): Promise<void>;
  /** Presses the left button on the target's centre, moves by (dx, dy) and lets go. */
  drag(target: Target, dx: number, dy: number): Promise<void>;
  /** Types text into whatever holds the focus, one key at a time. */
  type(text: string): Promise<void>;
  /** A chord such as "Control+k", "Enter" or "Escape". */
  press(chord: string): Promise<void>;
  /** The target's visible text, or null when it is not there. */
  text(target: Target): Promise<string | null>;
  /** Waits until the target shows, holding `text` when given. */
  waitFor(target: Target, text?: string): Promise<void>;
  /** Waits until the target is gone. */
  waitForGone(target: Target): Promise<void>;
  /** Runs `body` as a function body in the page; `arguments` holds `args`. */
  evaluate<T>(body: string, args?: unknown[]): Promise<T>;
  /**
   * Reloads the page (Chromium) or quits and launches the shell again in the same profile. `kept`
   * is a short text of local storage that must survive: the shell quits only once it is on disk.
   */
  relaunch(kept?: string): Promise<void>;
  close(): Promise<void>;
}

// Page-side: the target's element, found the same way in both engines.
const FIND = `
  const [css, name] = arguments;
  const shown = (element) => { const box = element.getBoundingClientRect(); return box.width > 0 && box.height > 0; };
  const named = (element) => name === null || (element.getAttribute("aria-label") ?? "").includes(name) || element.textContent.trim().includes(name);
  const element = [...document.querySelectorAll(css)].find((candidate) => shown(candidate) && named(candidate)) ?? null;`;
const CENTRE = `${FIND}
  if (!element) return null;
  element.scrollIntoView({ block: "nearest" });
  const box = element.getBoundingClientRect();
  const [x, y] = [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
  // Not yet in the window (a toast still sliding in): no place to click yet.
  return x >= 0 && y >= 0 && x < innerWidth && y < innerHeight ? [x, y] : null;`;
const TEXT = `${FIND}
  return element ? element.innerText : null;`;

// Pointer moves in a drag, so a handle follows the pointer as it would a hand's.
const DRAG_STEPS = 8;

const argsOf = (target: Target): [string, string | null] => (typeof target === "string" ? [target, null] : [target.css, target.name]);
const describeTarget = (target: Target) => (typeof target === "string" ? target : `${target.css} "${target.name}"`);

/** The driver answers null for a script's undefined; poll waits for a value. */
function pollFor<T>(read: () => Promise<T | null>, what: string, timeoutMs?: number): Promise<T> {
  return poll(async () => (await read()) ?? undefined, what, timeoutMs);
}

/**
 * What every engine shares, over its one way of running a page script. `waitMs` bounds each wait:
 * the shell under Xvfb draws far fewer frames than headless Chromium.
 */
function common(run: <T>(body: string, args: unknown[]) => Promise<T>, waitMs: number) {
  const read = (target: Target) => pollFor(() => run<[number, number] | null>(CENTRE, argsOf(target)), describeTarget(target), waitMs);
  // A transcript that follows its end can still be moving the target: click where it rests.
  const centre = async (target: Target): Promise<[number, number]> => {
    let last = await read(target);
    for (let tries = 0; tries < 20; tries += 1) {
      await new Promise((settle) => setTimeout(settle, 150));
      const now = await read(target);
      if (now[0] === last[0] && now[1] === last[1]) return now;
      last = now;
    }
    return last;
  };
  const text = (target: Target) => run<string | null>(TEXT, argsOf(target));
  /**
   * Clicks at the target's resting place until a click reaches it. After a third miss the walk
   * goes on: its next wait says what did not happen.
   */
  const click = async (target: Target, button: "left" | "right", press: (x: number, y: number) => Promise<void>) => {
    const kind = button === "right" ? "contextmenu" : "click";
    await clickUntilReached(run, { find: FIND, args: argsOf(target), what: describeTarget(target) }, { kind, locate: () => centre(target), press });
  };
  return {
    centre,
    click,
    text,
    async waitFor(target: Target, wanted?: string) {
      try {
        await pollFor(async () => {
          const shown = await text(target);
          return shown !== null && (wanted === undefined || shown.includes(wanted)) ? true : null;
        }, wanted === undefined ? describeTarget(target) : `${describeTarget(target)} to show "${wanted}"`, waitMs);
      } catch (failure) {
        // Say what the page showed instead: its end, where the newest of a transcript is.
        const page = await run<string>("return document.body.innerText", []).catch(String);
        throw new Error(`${String(failure)}; the page shows ${JSON.stringify(page.length > 2000 ? `…${page.slice(-2000)}` : page)}`);
      }
    },
    async waitForGone(target: Target) {
      await pollFor(async () => ((await text(target)) === null ? true : null), `${describeTarget(target)} to go`, waitMs);
    },
    evaluate: <T>(body: string, args: unknown[] = []) => run<T>(body, args),
  };
}

export function chromiumDriver(page: Page, address: string, close: () => Promise<void>): WalkDriver {
  // Playwright runs an expression; wrapping the body makes `arguments` and `return` mean what they mean in WebDriver.
  const run = <T>(body: string, args: unknown[]) =>
    page.evaluate(([source, values]) => new Function(source as string).apply(null, values as unknown[]) as T, [body, args] as const) as Promise<T>;
  const shared = common(run, 20_000);
  return {
    engine: "chromium",
    ...shared,
    click: (target, button = "left") => shared.click(target, button, (x, y) => page.mouse.click(x, y, { button })),
    async hover(target) {
      const [x, y] = await shared.centre(target);
      await page.mouse.move(x, y);
    },
    async drag(target, dx, dy) {
      const [x, y] = await shared.centre(target);
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y + dy, { steps: DRAG_STEPS });
      await page.mouse.up();
    },
    type: (text) => page.keyboard.type(text),
    press: (chord) => page.keyboard.press(chord),
    async relaunch() {
      await page.goto(address);
    },
    close,
  };
}

/** What the driver needs of a running shell: its WebDriver session and profile. */
export type DrivenShell = Pick<RunningShell, "session" | "profile" | "driverUrl" | "close">;

/**
 * `launch` starts the shell in the walk's profile, first and on each relaunch (or hands over one
 * running already); `window` finds the shell's window for the pointer (by default the console
 * test shell's).
 */
export async function shellDriver(launch: () => Promise<DrivenShell>, window: () => string = shellWindow): Promise<WalkDriver> {
  let shell = await launch();
  const run = <T>(body: string, args: unknown[]) => shell.session.execute<T>(body, args);
  const shared = common(run, 45_000);
  // Real X pointer input into the shell's window, as a user's mouse gives it.
  const pointer = async (x: number, y: number, button: "left" | "right" | null) => {
    const [left, top] = await pageOrigin(run, window());
    xdotool("mousemove", "--window", window(), "--sync", String(left + x), String(top + y));
    if (button) xdotool("click", button === "right" ? "3" : "1");
  };
  return {
    engine: "shell",
    ...shared,
    click: (target, button = "left") => shared.click(target, button, (x, y) => pointer(x, y, button)),
    async hover(target) {
      const [x, y] = await shared.centre(target);
      await pointer(x, y, null);
    },
    async drag(target, dx, dy) {
      const [x, y] = await shared.centre(target);
      const window = shellWindow();
      const [left, top] = await pageOrigin(run, window);
      xdotool("mousemove", "--window", window, "--sync", String(left + x), String(top + y));
      xdotool("mousedown", "1");
      for (let step = 1; step <= DRAG_STEPS; step += 1) {
        xdotool("mousemove", "--window", window, "--sync", String(left + Math.round(x + (dx * step) / DRAG_STEPS)), String(top + Math.round(y + (dy * step) / DRAG_STEPS)));
      }
      xdotool("mouseup", "1");
    },
    type: (text) => press(shell.driverUrl, shell.session.id, text),
    press: (chord) => press(shell.driverUrl, shell.session.id, chord),
    async relaunch(kept) {
      // WebKit writes local storage on a timer: quitting before then loses the latest change.
      if (kept !== undefined) await localStorageOnDisk(shell.profile, kept);
      await shell.close();
      shell = await launch();
    },
    close: () => shell.close(),
  };
}

/** The application menu of an engine, chosen by item id ("report-problem", "check-updates", …). */
export type ChooseMenuItem = (id: string) => Promise<void>;

/** Chromium's menu: the bridge host's, as a click on the shell's menu bar would choose it. */
export const bridgeHostMenu = (host: BridgeHost): ChooseMenuItem => (id) => host.chooseMenuItem(id);

/** The shell's menu, activated through its actions on the session bus as the desktop does. */
export const shellMenu: ChooseMenuItem = async (id) => {
  execFileSync("/usr/bin/python3", [resolve("e2e/shell/menu_bus.py"), "activate", id], { encoding: "utf8" });
};
