// Real pointer input at the page's own coordinates: in the shell's X window the page starts below
// the window's menu bar, so a point the page measures lies that much lower in the window.
import { execFileSync } from "node:child_process";

type PageScript = (script: string, args: unknown[]) => Promise<unknown>;

/** The page's top-left corner in `window`'s coordinates; the page fills the window below its bar. */
export async function pageOrigin(run: PageScript, window: string): Promise<[number, number]> {
  const [width, height] = (await run("return [innerWidth, innerHeight]", [])) as [number, number];
  const geometry = /Geometry: (\d+)x(\d+)/.exec(execFileSync("xdotool", ["getwindowgeometry", window], { encoding: "utf8" }));
  if (!geometry) throw new Error(`window ${window} has no geometry`);
  return [Number(geometry[1]) - width, Number(geometry[2]) - height];
}
