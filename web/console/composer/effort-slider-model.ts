// How the effort slider turns pointer positions and keys into levels.

export const TRACK_PADDING_PX = 16;

export interface TrackBox {
  readonly left: number;
  readonly width: number;
}

export function clampIndex(index: number, count: number): number {
  if (count <= 0 || !Number.isFinite(index)) return 0;
  return Math.min(count - 1, Math.max(0, Math.round(index)));
}

/** The nearest level to a pointer, with padding at each end; mirrored right-to-left. */
export function indexAtPointer(clientX: number, track: TrackBox, count: number, rtl: boolean): number {
  if (count <= 1) return 0;
  const usable = Math.max(1, track.width - 2 * TRACK_PADDING_PX);
  const fraction = Math.min(1, Math.max(0, (clientX - track.left - TRACK_PADDING_PX) / usable));
  return clampIndex((rtl ? 1 - fraction : fraction) * (count - 1), count);
}

/** The level a key moves to, or undefined for keys the slider leaves alone. */
export function indexAfterKey(key: string, index: number, count: number, rtl: boolean): number | undefined {
  const horizontal = rtl ? -1 : 1;
  const steps: Record<string, number> = { ArrowRight: horizontal, ArrowLeft: -horizontal, ArrowUp: 1, ArrowDown: -1 };
  if (key === "Home") return 0;
  if (key === "End") return Math.max(0, count - 1);
  const step = steps[key];
  return step === undefined ? undefined : clampIndex(index + step, count);
}

/** Where the thumb sits as a fraction of the track. */
export function indexFraction(index: number, count: number): number {
  return count > 1 ? clampIndex(index, count) / (count - 1) : 0;
}

export interface EffortLevelChoice {
  readonly value: string;
  readonly label: string;
}

/** Levels with repeated or missing values left out. */
export function distinctLevels(levels: readonly EffortLevelChoice[] | null | undefined): EffortLevelChoice[] {
  const seen = new Set<string>();
  return (levels ?? []).filter((level) => {
    if (!level || typeof level.value !== "string" || seen.has(level.value)) return false;
    seen.add(level.value);
    return true;
  });
}

export const EFFORT_DESCRIPTION = "How long the model thinks before it answers. Higher is smarter but slower.";
