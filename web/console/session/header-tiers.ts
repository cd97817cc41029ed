// The session header's four responsive tiers. Each turns on when its content overflows and
// remembers the width it needed; it turns off only once the header is 24 px wider than that, so
// a width inside the band never flips it back and forth.

export const TIER_NAMES = ["compact", "tight", "tighter", "tightest"] as const;
export type TierName = (typeof TIER_NAMES)[number];

export const TIER_BAND_PX = 24;
const OVERFLOW_PX = 0.5;
const COMPACT_TITLE_CAP_PX = 240;
const ROW_TITLE_CAP_PX = 96;

export interface HeaderMeasure {
  /** The header row's own width. */
  readonly available: number;
  /** How far each part overflows its box (scroll width minus client width). */
  readonly detailOverflow: number;
  readonly titleOverflow: number;
  readonly rowOverflow: number;
}

export interface HeaderTiers {
  readonly on: readonly [boolean, boolean, boolean, boolean];
  /** The width each tier needed when it turned on. */
  readonly need: readonly [number, number, number, number];
}

export const NO_TIERS: HeaderTiers = { on: [false, false, false, false], need: [0, 0, 0, 0] };

function shortfallOf(tier: number, measure: HeaderMeasure): number {
  const title = Math.max(0, measure.titleOverflow);
  if (tier === 0) return Math.max(Math.max(0, measure.detailOverflow), Math.min(title, COMPACT_TITLE_CAP_PX));
  return Math.max(0, measure.rowOverflow) + Math.min(title, ROW_TITLE_CAP_PX);
}

/** One layout's step: at most one tier changes, then the header is measured again. */
export function nextTiers(tiers: HeaderTiers, measure: HeaderMeasure): HeaderTiers {
  const on = [...tiers.on] as [boolean, boolean, boolean, boolean];
  const need = [...tiers.need] as [number, number, number, number];
  const roomy = on.findIndex((active, tier) => active && measure.available >= need[tier]! + TIER_BAND_PX);
  if (roomy >= 0) {
    for (let tier = roomy; tier < on.length; tier += 1) on[tier] = false;
    return { on, need };
  }
  const next = on.indexOf(false);
  if (next < 0) return tiers;
  const shortfall = shortfallOf(next, measure);
  if (shortfall <= OVERFLOW_PX) return tiers;
  on[next] = true;
  need[next] = measure.available + shortfall;
  return { on, need };
}

export function tierFlags(tiers: HeaderTiers): Readonly<Record<TierName, boolean>> {
  return { compact: tiers.on[0], tight: tiers.on[1], tighter: tiers.on[2], tightest: tiers.on[3] };
}
