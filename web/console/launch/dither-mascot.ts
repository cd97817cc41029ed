// The pixel mascot's frames: a density per cell from a few shapes in unit coordinates, then
// ordered dithering into an alpha per cell.
import type { MascotMood } from "./launch-rules.ts";

export type MascotScene = "head" | "pilot" | "guard" | "plane";

export const SceneAspect: Readonly<Record<MascotScene, number>> = { head: 1, pilot: 2, guard: 1, plane: 2 };

export interface MoodMotion {
  readonly bob: number;
  readonly bobRate: number;
  readonly trail: number;
  readonly flap: number;
  readonly ears: number;
  readonly tilt: number;
  readonly wind: number;
}

export const MoodMotions: Readonly<Record<MascotMood, MoodMotion>> = {
  idle: { bob: 0.016, bobRate: 0.22, trail: 0.45, flap: 0.5, ears: 0, tilt: 0.02, wind: 0.05 },
  working: { bob: 0.026, bobRate: 0.5, trail: 1, flap: 1.6, ears: 0.22, tilt: 0.045, wind: 0.22 },
  waiting: { bob: 0.005, bobRate: 0.3, trail: 0, flap: 0.25, ears: -0.12, tilt: 0, wind: 0.02 },
  asleep: { bob: 0.008, bobRate: 0.12, trail: 0, flap: 0.1, ears: 0.05, tilt: 0, wind: 0.01 },
  celebrate: { bob: 0.04, bobRate: 1.1, trail: 1, flap: 2.4, ears: -0.18, tilt: 0.08, wind: 0.3 },
};

const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
const DITHER_ABOVE_COLUMNS = 32;
export const STILL_FRAME_SECONDS = 1.1;
export const MAX_FPS = 24;

export function cellSize(widthPx: number): number {
  if (widthPx <= 40) return 1;
  if (widthPx <= 96) return 1.5;
  return 2.5;
}

export function gridSize(widthPx: number, heightPx: number): { columns: number; rows: number } {
  const size = cellSize(widthPx);
  const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, Math.floor(value)));
  return { columns: clamp(widthPx / size, 4, 360), rows: clamp(heightPx / size, 4, 200) };
}

export function bobOffset(mood: MascotMood, t: number): number {
  const motion = MoodMotions[mood];
  if (mood === "celebrate") return -motion.bob * Math.abs(Math.sin(Math.PI * motion.bobRate * t));
  return motion.bob * Math.sin(2 * Math.PI * motion.bobRate * t);
}

export function eyesClosed(mood: MascotMood, t: number): boolean {
  if (mood === "asleep") return true;
  const phase = (t + 0.7) / 4.3;
  return (phase - Math.floor(phase)) * 4.3 < 0.16;
}

export function ditheredAlpha(density: number, column: number, row: number, dither: boolean): number {
  if (!dither) return density;
  const threshold = (BAYER[(row % 4) * 4 + (column % 4)]! + 0.5) / 16;
  return density > threshold ? 0.35 + 0.65 * density : 0.1 * density;
}

function ellipse(x: number, y: number, cx: number, cy: number, rx: number, ry: number): number {
  const d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2;
  return d >= 1 ? 0 : Math.min(1, (1 - d) * 3);
}

/**
 * Fills `alpha` (columns × rows) and `tone` (0 main, 1 accent, 2 alert) for one instant.
 * Unit coordinates run 0..1 across the scene's width and height.
 */
export function mascotFrame(
  scene: MascotScene,
  mood: MascotMood,
  t: number,
  columns: number,
  rows: number,
  alpha: Float32Array,
  tone: Uint8Array,
): void {
  const motion = MoodMotions[mood];
  const bob = bobOffset(mood, t);
  const closed = eyesClosed(mood, t);
  const dither = columns > DITHER_ABOVE_COLUMNS;
  const wide = SceneAspect[scene] === 2;
  const headX = wide ? 0.62 : 0.5;
  const headY = 0.52 + bob;
  const headRx = wide ? 0.16 : 0.32;
  const headRy = 0.34;
  const ring = mood === "waiting" ? (t * 0.4) % 1 : -1;
  for (let row = 0; row < rows; row += 1) {
    const y = (row + 0.5) / rows;
    for (let column = 0; column < columns; column += 1) {
      const x = (column + 0.5) / columns;
      let density = ellipse(x, y, headX, headY, headRx, headRy);
      let cellTone = 0;
      const earY = headY - headRy * (0.9 + motion.ears);
      density = Math.max(density, ellipse(x, y, headX - headRx * 0.6, earY, headRx * 0.25, headRy * 0.3));
      density = Math.max(density, ellipse(x, y, headX + headRx * 0.6, earY, headRx * 0.25, headRy * 0.3));
      if (wide && motion.trail > 0) {
        const wave = Math.sin((x * 6 - t * motion.wind * 10) * Math.PI) * 0.03;
        if (x < headX - headRx && Math.abs(y - (headY + wave)) < 0.04) {
          const trail = motion.trail * (x / (headX - headRx));
          if (trail > density) {
            density = trail;
            cellTone = 1;
          }
        }
      }
      const eye = Math.max(
        ellipse(x, y, headX - headRx * 0.35, headY - 0.05, headRx * 0.12, closed ? 0.015 : 0.06),
        ellipse(x, y, headX + headRx * 0.35, headY - 0.05, headRx * 0.12, closed ? 0.015 : 0.06),
      );
      if (eye > 0) density = Math.max(0, density - eye);
      if (ring >= 0) {
        const distance = Math.hypot((x - headX) * (wide ? 2 : 1), y - headY);
        if (Math.abs(distance - 0.3 - ring * 0.3) < 0.02) {
          density = Math.max(density, 0.6 * (1 - ring));
          cellTone = 2;
        }
      }
      const index = row * columns + column;
      alpha[index] = ditheredAlpha(density, column, row, dither);
      tone[index] = cellTone;
    }
  }
}
