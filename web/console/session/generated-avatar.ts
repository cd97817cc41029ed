// People's identicons: a mirrored 5 x 5 pattern and a hue, both derived from a seed text, so the
// same person always gets the same picture.

export interface Identicon {
  readonly background: string;
  readonly foreground: string;
  /** Filled cells as [column, row] of the 5 x 5 grid. */
  readonly cells: readonly (readonly [number, number])[];
  /** The filled cells as one path in the 8 x 8 view, so an avatar draws as two elements. */
  readonly path: string;
}

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;
const HALF_CELLS = 15;
const FILLED = 8;
const MARGIN = 1.5;

export function fnv1a(text: string): number {
  let hash = FNV_OFFSET;
  for (const byte of new TextEncoder().encode(text)) {
    hash = Math.imul(hash ^ byte, FNV_PRIME) >>> 0;
  }
  return hash >>> 0;
}

export function xorshift32(seed: number): () => number {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

const toSrgbChannel = (linear: number) => {
  const encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * Math.pow(linear, 1 / 2.4) - 0.055;
  return Math.round(Math.min(1, Math.max(0, encoded)) * 255);
};

/** OKLCH (hue in degrees) as an sRGB "#rrggbb", clamped into the sRGB gamut. */
export function oklchToHex(lightness: number, chroma: number, hue: number): string {
  const radians = (hue * Math.PI) / 180;
  const a = chroma * Math.cos(radians);
  const b = chroma * Math.sin(radians);
  const l = (lightness + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (lightness - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (lightness - 0.0894841775 * a - 1.291485548 * b) ** 3;
  const rgb = [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
  return `#${rgb.map((channel) => toSrgbChannel(channel).toString(16).padStart(2, "0")).join("")}`;
}

/** The seed of a person: the user id, else the e-mail address or name, else "unknown". */
export function avatarSeed(person: { userId?: string; email?: string; name?: string }): string {
  return person.userId?.trim() || person.email?.trim() || person.name?.trim() || "unknown";
}

export function identicon(seed: string): Identicon {
  const next = xorshift32(fnv1a(seed));
  const hue = next() % 360;
  const order = Array.from({ length: HALF_CELLS }, (_, index) => index);
  for (let i = 0; i < FILLED; i++) {
    const j = i + (next() % (HALF_CELLS - i));
    [order[i], order[j]] = [order[j]!, order[i]!];
  }
  const filled = new Set(order.slice(0, FILLED));
  const cells: [number, number][] = [];
  for (let row = 0; row < 5; row++) {
    for (let column = 0; column < 5; column++) {
      if (filled.has(row * 3 + Math.min(column, 4 - column))) cells.push([column, row]);
    }
  }
  const path = cells.map(([column, row]) => `M${MARGIN + column} ${MARGIN + row}h1v1h-1z`).join("");
  return { background: oklchToHex(0.5, 0.13, hue), foreground: oklchToHex(0.97, 0.03, hue), cells, path };
}

const cache = new Map<string, Identicon>();
const CACHE_LIMIT = 2_000;

/** The identicon of a seed, computed once per seed. */
export function cachedIdenticon(seed: string): Identicon {
  let found = cache.get(seed);
  if (!found) {
    if (cache.size >= CACHE_LIMIT) cache.clear();
    found = identicon(seed);
    cache.set(seed, found);
  }
  return found;
}
