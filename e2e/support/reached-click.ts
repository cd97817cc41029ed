// Real clicks repeated only while none has reached their target: a layout that moves between
// reading the target's place and the press (a panel growing, a transcript following its end)
// sends the click elsewhere, and a click that did arrive must never be doubled.
import { poll } from "./poll.ts";

type PageRun = <T>(body: string, args: unknown[]) => Promise<T>;

export interface ClickTarget {
  /** A page script that declares `element` from the leading arguments. */
  readonly find: string;
  readonly args: readonly unknown[];
  readonly what: string;
}

export interface Press {
  readonly kind?: "click" | "contextmenu";
  /** Where to press, read again before each attempt. */
  readonly locate: () => Promise<[number, number]>;
  readonly press: (x: number, y: number) => Promise<void>;
}

// Watches for the next click (or context click) on the target, seen before the page's handlers.
const watchScript = (find: string) => `${find}
  if (!element) return false;
  const [kind, fresh] = [...arguments].slice(-2);
  if (fresh) window.__reachedClicks = [];
  const watch = { reached: false };
  window.__reachedClicks.push(watch);
  addEventListener(kind, (event) => { if (event.composedPath().includes(element)) watch.reached = true; }, { capture: true, once: true });
  return true;`;
// A late arrival of an earlier press counts too: it must not be followed by another.
const REACHED = "return (window.__reachedClicks ?? []).some((watch) => watch.reached);";

/** Presses up to three times; true once a press has reached the target. */
export async function clickUntilReached(run: PageRun, target: ClickTarget, { kind = "click", locate, press }: Press): Promise<boolean> {
  const watch = watchScript(target.find);
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    const [x, y] = await locate();
    if (attempt > 1 && (await run<boolean>(REACHED, []))) return true;
    await run<boolean>(watch, [...target.args, kind, attempt === 1]);
    await press(x, y);
    const reached = await poll(async () => ((await run<boolean>(REACHED, [])) ? true : undefined), `the click on ${target.what}`, 3_000).catch(() => false);
    if (reached) return true;
    if (attempt < 3) console.warn(`the click on ${target.what} did not reach it (attempt ${attempt}); clicking again`);
  }
  return false;
}
