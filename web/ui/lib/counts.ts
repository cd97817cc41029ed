/** Which avatars a group shows: the first maximum − 1 and a count of the rest, when over the maximum. */
export function avatarGroupLayout(total: number, max: number | undefined): { shown: number; count: string | undefined } {
  if (max === undefined || total <= Math.max(2, Math.floor(max))) return { shown: total, count: undefined };
  const limit = Math.max(2, Math.floor(max));
  const shown = limit - 1;
  const hidden = total - shown;
  return { shown, count: hidden > 99 ? "99+" : `+${hidden}` };
}

export type InputCountState = "normal" | "near" | "limit";

/** Near when few characters remain (at most max(1, ceil(min(10 % of the maximum, 20))), limit at none. */
export function inputCountState(length: number, max: number): InputCountState {
  const left = max - length;
  if (left <= 0) return "limit";
  return left <= Math.max(1, Math.ceil(Math.min(max * 0.1, 20))) ? "near" : "normal";
}

export function inputCountMessage(length: number, max: number): string {
  const left = Math.max(0, max - length);
  if (left === 0) return "Character limit reached";
  return `${left} ${left === 1 ? "character" : "characters"} left`;
}

/** Percent of a value between a minimum and a maximum, clamped to 0-100; undefined means indeterminate. */
export function progressPercent(value: number | null | undefined, min = 0, max = 100): number | undefined {
  if (value === null || value === undefined || !Number.isFinite(value)) return undefined;
  if (max <= min) return value >= max ? 100 : 0;
  return Math.min(100, Math.max(0, ((value - min) * 100) / (max - min)));
}
