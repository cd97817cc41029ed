// Ordered-dither backdrops: a value in 0-1 per cell turned into alpha through a 4 x 4 Bayer matrix.
// Everything is a function of (column, row, time), so a frame at one time always looks the same.

export type Rgb = readonly [number, number, number];

const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5].map((n) => (n + 0.5) / 16);

export const bayerThreshold = (column: number, row: number): number => BAYER[(row & 3) * 4 + (column & 3)]!;

/** A value over its cell's threshold lights strongly, else faintly. */
export function ditherAlpha(value: number, column: number, row: number, opacity: number): number {
  const alpha = value > bayerThreshold(column, row) ? 0.35 + 0.65 * value : 0.1 * value;
  return alpha * opacity;
}

export function gridSize(width: number, height: number, cell: number): { columns: number; rows: number } {
  const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
  return { columns: clamp(Math.round(width / cell), 4, 320), rows: clamp(Math.round(height / cell), 4, 200) };
}

export const FILLS: Readonly<Record<string, Rgb>> = {
  green: [40, 210, 110],
  blue: [53, 143, 243],
  purple: [150, 110, 255],
  pink: [240, 90, 190],
  orange: [255, 150, 50],
  red: [240, 70, 70],
  grey: [120, 120, 128],
};

export type Fill = keyof typeof FILLS | number | Rgb;

/** A hue at chroma 0.714 and lightness 0.58, the usual hue-sector way. */
export function hueToRgb(hue: number): Rgb {
  const chroma = 0.714;
  const lightness = 0.58;
  const sector = (((hue % 360) + 360) % 360) / 60;
  const x = chroma * (1 - Math.abs((sector % 2) - 1));
  const [r, g, b] =
    sector < 1 ? [chroma, x, 0] : sector < 2 ? [x, chroma, 0] : sector < 3 ? [0, chroma, x] : sector < 4 ? [0, x, chroma] : sector < 5 ? [x, 0, chroma] : [chroma, 0, x];
  const m = lightness - chroma / 2;
  return [Math.round((r + m) * 255), Math.round((g + m) * 255), Math.round((b + m) * 255)];
}

export function fillColor(fill: Fill): Rgb {
  if (typeof fill === "number") return hueToRgb(fill);
  if (typeof fill === "string") return FILLS[fill] ?? FILLS.grey!;
  return fill;
}

/** An integer hash of (column, row, seed) in 0-1: the only randomness the scenes use. */
export function cellHash(column: number, row: number, seed: number): number {
  let h = Math.imul(column | 0, 374_761_393) ^ Math.imul(row | 0, 668_265_263) ^ Math.imul(seed | 0, 2_246_822_519);
  h = Math.imul(h ^ (h >>> 13), 1_274_126_177);
  h ^= h >>> 16;
  return (h >>> 0) / 4_294_967_296;
}

export interface Light {
  readonly x: number;
  readonly y: number;
  readonly driftX: number;
  readonly driftY: number;
  readonly rateX: number;
  readonly rateY: number;
  readonly radius: number;
  readonly intensity: number;
  readonly phase: number;
}

export interface Sheen {
  readonly strength: number;
  readonly period: number;
  readonly width: number;
}

/** A frame's cells: each one's value, and whether it shows the accent colour. */
export interface CellShader {
  value(column: number, row: number): number;
  accent?(column: number, row: number): boolean;
}

/** Prepares one frame, so work shared by a row or a column is done once. */
export type Field = (columns: number, rows: number, t: number) => CellShader;

type CellFormula = (column: number, row: number, columns: number, rows: number, t: number) => { value: number; accent?: boolean };

/** A scene written cell by cell. */
const perCell =
  (formula: CellFormula): Field =>
  (columns, rows, t) => ({
    value: (column, row) => formula(column, row, columns, rows, t).value,
    accent: (column, row) => formula(column, row, columns, rows, t).accent === true,
  });

export function shineField(lights: readonly Light[], sheen?: Sheen): Field {
  return (columns, rows, t) => {
    const aspect = columns / rows;
    const k = Math.max(aspect, 1 / aspect);
    const scaleX = aspect >= 1 ? aspect : 1;
    const scaleY = aspect >= 1 ? 1 : 1 / aspect;
    // Each light falls off along each axis separately: one table per axis and light.
    const tables = lights.map((light) => {
      const lx = light.x + light.driftX * Math.sin(2 * Math.PI * light.rateX * t + light.phase);
      const ly = light.y + light.driftY * Math.cos(2 * Math.PI * light.rateY * t + 0.7 * light.phase);
      const falloff = 2.4 / (light.radius * k) ** 2;
      const across = new Float64Array(columns);
      const down = new Float64Array(rows);
      for (let column = 0; column < columns; column += 1) {
        const dx = ((column + 0.5) / columns - lx) * scaleX;
        across[column] = light.intensity * Math.exp(-falloff * dx * dx);
      }
      for (let row = 0; row < rows; row += 1) {
        const dy = ((row + 0.5) / rows - ly) * scaleY;
        down[row] = Math.exp(-falloff * dy * dy);
      }
      return { across, down };
    });
    const position = sheen ? ((t / sheen.period) % 1) * (1 + 2 * sheen.width) - sheen.width : 0;
    return {
      value(column, row) {
        let sum = 0;
        for (const table of tables) sum += table.across[column]! * table.down[row]!;
        if (sheen) {
          const distance = Math.abs(((column + 0.5) / columns + (row + 0.5) / rows) / 2 - position);
          sum += sheen.strength * Math.max(0, 1 - distance / sheen.width);
        }
        return Math.min(1, sum);
      },
    };
  };
}

export type Bloom = "low" | "high" | "aura";

export const BLOOMS: Readonly<Record<Bloom, { blur: number; brightness: number; saturation: number; opacity: number }>> = {
  low: { blur: 3, brightness: 1.35, saturation: 1.4, opacity: 0.7 },
  high: { blur: 5, brightness: 1.5, saturation: 1.5, opacity: 0.78 },
  aura: { blur: 15, brightness: 2.9, saturation: 3, opacity: 0.1 },
};

export interface DitherLayer {
  readonly fill: Fill;
  readonly accent?: Fill;
  readonly cell: number;
  readonly opacity: number;
  readonly speed: number;
  readonly fps: number;
  readonly field: Field;
  readonly bloom?: Bloom;
  readonly pausedWithoutFocus?: boolean;
}

export interface BloomLook {
  readonly blur: number;
  readonly brightness: number;
  readonly saturation: number;
}

/** A colour brightened, then saturated, as the CSS filter functions of those names do (each step clamped). */
export function bloomColour([red, green, blue]: Rgb, { brightness, saturation: s }: BloomLook): Rgb {
  const clamp = (value: number) => Math.min(255, Math.max(0, value));
  const r = clamp(red * brightness);
  const g = clamp(green * brightness);
  const b = clamp(blue * brightness);
  return [
    Math.round(clamp((0.213 + 0.787 * s) * r + (0.715 - 0.715 * s) * g + (0.072 - 0.072 * s) * b)),
    Math.round(clamp((0.213 - 0.213 * s) * r + (0.715 + 0.285 * s) * g + (0.072 - 0.072 * s) * b)),
    Math.round(clamp((0.213 - 0.213 * s) * r + (0.715 - 0.715 * s) * g + (0.072 + 0.928 * s) * b)),
  ];
}

/** Normalised weights of a Gaussian of deviation `sigma`, from the centre out to three deviations. */
export function gaussianWeights(sigma: number): Float32Array {
  const radius = Math.max(1, Math.ceil(3 * sigma));
  const weights = new Float32Array(radius + 1);
  let sum = 0;
  for (let at = 0; at <= radius; at += 1) {
    weights[at] = Math.exp(-(at * at) / (2 * sigma * sigma));
    sum += at === 0 ? weights[at]! : 2 * weights[at]!;
  }
  return weights.map((weight) => weight / sum);
}

/**
 * A layer's bloom, one pixel per cell: the frame blurred by a Gaussian of the bloom's blur (given in
 * CSS pixels, so blur / cell cells; nothing beyond the edges), then brightened and saturated. A
 * layer of one colour keeps that colour through the blur, so only its alpha is blurred. Made here
 * once per frame rather than by a CSS filter, which the engine ran again over the whole scaled-up
 * canvas at every repaint of what lies over it.
 */
export class BloomFilter {
  /** The Gaussian across its whole width, centre in the middle. */
  private readonly kernel: Float32Array;
  private readonly radius: number;
  /** The horizontal pass: alpha per cell for one colour, else premultiplied red, green, blue and alpha. */
  private readonly pass: Float32Array;
  private readonly colour: Rgb | null;
  private readonly rowSums: Float32Array;
  private readonly line: Float32Array;

  constructor(
    layer: Pick<DitherLayer, "fill" | "accent" | "cell">,
    private readonly look: BloomLook,
    private readonly columns: number,
    private readonly rows: number,
  ) {
    const weights = gaussianWeights(look.blur / layer.cell);
    this.radius = weights.length - 1;
    this.kernel = Float32Array.from({ length: 2 * this.radius + 1 }, (_, at) => weights[Math.abs(at - this.radius)]!);
    this.colour = layer.accent === undefined ? bloomColour(fillColor(layer.fill), look) : null;
    this.pass = new Float32Array(columns * rows * (this.colour ? 1 : 4));
    this.rowSums = new Float32Array(columns);
    this.line = new Float32Array(columns + 2 * this.radius);
  }

  /** `source` and `target` are RGBA buffers of the filter's size. */
  apply(source: Uint8ClampedArray, target: Uint8ClampedArray): void {
    if (this.colour) this.blurAlpha(source, target, this.colour);
    else this.blurColours(source, target);
  }

  private blurAlpha(source: Uint8ClampedArray, target: Uint8ClampedArray, [red, green, blue]: Rgb): void {
    const { columns, rows, kernel, radius, pass } = this;
    // Each row's alpha is read once into a line padded with transparent cells, so no tap is tested.
    const line = this.line;
    for (let row = 0; row < rows; row += 1) {
      const base = row * columns;
      for (let column = 0; column < columns; column += 1) line[column + radius] = source[(base + column) * 4 + 3]!;
      for (let column = 0; column < columns; column += 1) {
        let sum = 0;
        for (let tap = 0; tap < kernel.length; tap += 1) sum += kernel[tap]! * line[column + tap]!;
        pass[base + column] = sum;
      }
    }
    // Down the columns a row at a time, so both passes read memory in order.
    const sums = this.rowSums;
    for (let row = 0; row < rows; row += 1) {
      sums.fill(0);
      for (let y = Math.max(0, row - radius); y <= Math.min(rows - 1, row + radius); y += 1) {
        const weight = kernel[y - row + radius]!;
        const base = y * columns;
        for (let column = 0; column < columns; column += 1) sums[column]! += weight * pass[base + column]!;
      }
      for (let column = 0, at = row * columns * 4; column < columns; column += 1, at += 4) {
        target[at] = red;
        target[at + 1] = green;
        target[at + 2] = blue;
        target[at + 3] = sums[column]!;
      }
    }
  }

  private blurColours(source: Uint8ClampedArray, target: Uint8ClampedArray): void {
    const { columns, rows, kernel, radius, pass } = this;
    for (let row = 0; row < rows; row += 1) {
      for (let column = 0; column < columns; column += 1) {
        const at = (row * columns + column) * 4;
        pass.fill(0, at, at + 4);
        for (let x = Math.max(0, column - radius); x <= Math.min(columns - 1, column + radius); x += 1) {
          const from = (row * columns + x) * 4;
          const weight = kernel[x - column + radius]!;
          const alpha = source[from + 3]! / 255;
          for (let channel = 0; channel < 3; channel += 1) pass[at + channel]! += weight * source[from + channel]! * alpha;
          pass[at + 3]! += weight * source[from + 3]!;
        }
      }
    }
    const sums = [0, 0, 0, 0];
    for (let row = 0; row < rows; row += 1) {
      for (let column = 0; column < columns; column += 1) {
        sums.fill(0);
        for (let y = Math.max(0, row - radius); y <= Math.min(rows - 1, row + radius); y += 1) {
          const from = (y * columns + column) * 4;
          const weight = kernel[y - row + radius]!;
          for (let channel = 0; channel < 4; channel += 1) sums[channel]! += weight * pass[from + channel]!;
        }
        const alpha = sums[3]!;
        const colour = alpha > 0 ? bloomColour([(sums[0]! * 255) / alpha, (sums[1]! * 255) / alpha, (sums[2]! * 255) / alpha], this.look) : ([0, 0, 0] as const);
        const at = (row * columns + column) * 4;
        target.set(colour, at);
        target[at + 3] = alpha;
      }
    }
  }
}

/** One frame into an RGBA buffer of columns × rows. */
export function renderFrame(layer: DitherLayer, pixels: Uint8ClampedArray, columns: number, rows: number, t: number): void {
  const fill = fillColor(layer.fill);
  const accent = layer.accent === undefined ? fill : fillColor(layer.accent);
  const shader = layer.field(columns, rows, t);
  const accented = layer.accent === undefined ? undefined : shader.accent;
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const value = shader.value(column, row);
      const colour = accented?.(column, row) ? accent : fill;
      const offset = (row * columns + column) * 4;
      pixels[offset] = colour[0];
      pixels[offset + 1] = colour[1];
      pixels[offset + 2] = colour[2];
      pixels[offset + 3] = Math.round(ditherAlpha(value, column, row, layer.opacity) * 255);
    }
  }
}

const light = (x: number, y: number, driftX: number, driftY: number, rateX: number, rateY: number, radius: number, intensity: number, phase: number): Light => ({
  x,
  y,
  driftX,
  driftY,
  rateX,
  rateY,
  radius,
  intensity,
  phase,
});

const SHINE = { cell: 4, speed: 0.5, fps: 12, pausedWithoutFocus: true } as const;

export const SESSION_BACKDROP: readonly DitherLayer[] = [
  { ...SHINE, fill: "green", opacity: 0.34, bloom: "low", field: shineField([light(0.38, 1.02, 0.16, 0.04, 1 / 53, 1 / 41, 0.42, 0.8, 0.6)], { strength: 0.1, period: 37, width: 0.2 }) },
  { ...SHINE, fill: "blue", opacity: 0.3, field: shineField([light(0.86, 0.96, 0.08, 0.05, 1 / 61, 1 / 47, 0.36, 0.7, 2.9)]) },
];

/** The session backdrop fades in from transparent at this share of its height to opaque at the bottom. */
export const SESSION_BACKDROP_FADE = 0.46;

export const GLASS_BACKDROP: readonly DitherLayer[] = [
  {
    ...SHINE,
    fill: "green",
    opacity: 0.36,
    bloom: "low",
    field: shineField(
      [light(0.1, 0.12, 0.08, 0.1, 1 / 47, 1 / 53, 0.4, 0.65, 0), light(0.9, 0.88, 0.08, 0.06, 1 / 59, 1 / 43, 0.34, 0.55, 2.4)],
      { strength: 0.12, period: 29, width: 0.22 },
    ),
  },
  {
    ...SHINE,
    fill: "blue",
    opacity: 0.32,
    field: shineField([light(0.84, 0.08, 0.1, 0.06, 1 / 41, 1 / 61, 0.38, 0.7, 1.2), light(0.22, 0.96, 0.12, 0.04, 1 / 67, 1 / 37, 0.36, 0.6, 3.7)]),
  },
];

// --- Scenes of the launch page.

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

const auroraField: Field = perCell((column, row, columns, rows, t) => {
  const u = column / columns;
  const v = row / rows;
  let value = 0;
  let accent = 0;
  for (let curtain = 0; curtain < 3; curtain += 1) {
    const centre = 0.3 + 0.15 * curtain + 0.08 * Math.sin(u * (5 + curtain) + t * (0.3 + 0.1 * curtain) + curtain * 2);
    const band = Math.exp(-(((v - centre) / 0.09) ** 2));
    value += band * (0.55 - 0.1 * curtain);
    accent += band * (curtain === 1 ? 0.8 : 0.2);
  }
  return { value: clamp01(value), accent: accent * 0.6 > bayerThreshold(column, row) };
});

const starfieldField: Field = perCell((column, row, _columns, _rows, t) => {
  let value = 0;
  let accent = false;
  for (const [layer, speed] of [
    [1, 1.5],
    [2, 4],
  ] as const) {
    const shifted = Math.floor(column + t * speed);
    const chance = cellHash(shifted, row, layer);
    if (chance > 0.985) {
      const twinkle = 0.5 + 0.5 * Math.sin(t * (1 + cellHash(shifted, row, layer + 7) * 3) + chance * 50);
      value = Math.max(value, twinkle * (layer === 2 ? 1 : 0.6));
      accent ||= layer === 2 && cellHash(shifted, row, 11) > 0.6;
    }
  }
  return { value, accent };
});

const horizonField: Field = perCell((column, row, columns, rows, t) => {
  const u = column / columns;
  const v = row / rows;
  const horizon = 0.55;
  if (v < horizon) {
    const d = Math.hypot((u - 0.5) * (columns / rows), v - 0.35);
    const sun = d < 0.18 ? 1 - d / 0.3 : 0;
    const stripes = v > 0.35 && Math.sin(v * 90) > 0.4 ? 0 : 1;
    return { value: clamp01(sun * stripes), accent: sun > 0 };
  }
  const depth = (v - horizon) / (1 - horizon);
  const z = 1 / Math.max(depth, 0.02);
  const lineZ = Math.abs(((z + t * 2) % 2) - 1) < 0.08 * z ? 0.8 : 0;
  const lineX = Math.abs((((u - 0.5) * z * 4) % 1 + 1) % 1 - 0.5) < 0.04 * z ? 0.7 : 0;
  return { value: clamp01(Math.max(lineZ, lineX) * depth * 1.2) };
});

const rainField: Field = perCell((column, row, _columns, rows, t) => {
  const speed = 8 + cellHash(column, 0, 3) * 14;
  const length = 4 + Math.floor(cellHash(column, 1, 3) * 10);
  const head = (t * speed + cellHash(column, 2, 3) * rows * 3) % (rows + length * 2);
  const behind = head - row;
  return { value: behind >= 0 && behind < length ? 1 - behind / length : 0 };
});

const radarField: Field = perCell((column, row, columns, rows, t) => {
  const dx = (column / columns - 0.5) * (columns / rows);
  const dy = row / rows - 0.5;
  const radius = Math.hypot(dx, dy);
  const angle = Math.atan2(dy, dx);
  const sweep = (t * 0.8) % (2 * Math.PI);
  const behind = (((sweep - angle) % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
  const beam = radius < 0.45 ? Math.max(0, 1 - behind / 1.2) : 0;
  const ring = Math.abs(((radius - t * 0.05) % 0.12 + 0.12) % 0.12 - 0.06) < 0.006 && radius < 0.45 ? 0.5 : 0;
  return { value: clamp01(beam + ring) };
});

const nebulaField: Field = perCell((column, row, columns, rows, t) => {
  const u = column / columns;
  const v = row / rows;
  const a = Math.sin(u * 6 + t * 0.2) * Math.cos(v * 5 - t * 0.15);
  const b = Math.sin((u + v) * 4 - t * 0.1) * Math.sin(v * 7 + t * 0.25);
  return { value: clamp01(0.35 + 0.35 * a), accent: 0.5 + 0.5 * b > bayerThreshold(column, row) + 0.3 };
});

const SCENE = { speed: 1, fps: 12 } as const;

export type SceneName = "aurora" | "starfield" | "horizon" | "rain" | "radar" | "nebula";

export const SCENE_BACKDROPS: Readonly<Record<SceneName, readonly DitherLayer[]>> = {
  aurora: [{ ...SCENE, fill: 150, accent: 275, cell: 4, opacity: 0.55, field: auroraField }],
  starfield: [{ ...SCENE, fill: 196, accent: [255, 214, 170], cell: 4, opacity: 0.7, field: starfieldField }],
  horizon: [{ ...SCENE, fill: 305, accent: 28, cell: 4, opacity: 0.6, field: horizonField }],
  rain: [{ ...SCENE, fill: "green", cell: 5, opacity: 0.5, field: rainField }],
  radar: [{ ...SCENE, fill: 172, cell: 4, opacity: 0.6, field: radarField }],
  nebula: [{ ...SCENE, fill: 248, accent: 318, cell: 5, opacity: 0.42, field: nebulaField }],
};

// --- When frames are drawn.

export interface FrameSource {
  now(): number;
  requestFrame(callback: (time: number) => void): number;
  cancelFrame(handle: number): void;
  /** A timer: with one, the loop asks for no animation frame between its slots. */
  setTimer?(callback: () => void, ms: number): number;
  clearTimer?(handle: number): void;
}

/** Whether the layer may animate right now, asked before every frame. */
export interface FrameConditions {
  /** Reduced motion or speed 0: one still frame. */
  still(): boolean;
  /** Document hidden, container off screen, or paused. */
  halted(): boolean;
}

/**
 * Draws at most `fps` frames a second while not halted; one frame when still. Frames fall on one
 * grid of the page clock, so every backdrop of a rate draws in the same animation frame: the
 * engine then repaints what lies over them once per frame, not once per layer. A frame of the grid
 * shows the time its slot starts, and `draw` learns the next one's while animating, so the next
 * frame can be made ahead, in the page's idle time, rather than all at once in the frame it shows.
 */
export class FrameLoop {
  private handle: number | null = null;
  private timer: number | null = null;
  private lastSlot = Number.NEGATIVE_INFINITY;
  private readonly started: number;

  constructor(
    private readonly fps: number,
    private readonly speed: number,
    private readonly draw: (t: number, next?: number) => void,
    private readonly conditions: FrameConditions,
    private readonly source: FrameSource,
  ) {
    this.started = source.now();
  }

  private time(now: number): number {
    return this.conditions.still() ? 0 : ((now - this.started) / 1_000) * this.speed;
  }

  private slot(time: number): number {
    return Math.floor(time / (1_000 / this.fps));
  }

  /** The time a frame of `slot` shows. */
  private slotTime(slot: number): number {
    return this.time(Math.max(this.started, slot * (1_000 / this.fps)));
  }

  private animating(): boolean {
    return !this.conditions.still() && !this.conditions.halted();
  }

  /** Draws once now (start, resize, conditions changed) and keeps animating if allowed. */
  redraw(): void {
    const now = this.source.now();
    this.lastSlot = this.slot(now);
    this.draw(this.time(now), this.animating() ? this.slotTime(this.lastSlot + 1) : undefined);
    this.update();
  }

  /** Starts or stops the frame requests after a condition changed. */
  update(): void {
    const animate = this.animating();
    if (animate && this.handle === null && this.timer === null) this.handle = this.source.requestFrame((time) => this.tick(time));
    if (!animate) this.stop();
  }

  stop(): void {
    if (this.handle !== null) this.source.cancelFrame(this.handle);
    if (this.timer !== null) this.source.clearTimer?.(this.timer);
    this.handle = null;
    this.timer = null;
  }

  private tick(time: number): void {
    this.handle = null;
    if (this.conditions.still() || this.conditions.halted()) return;
    const slot = this.slot(time);
    if (slot > this.lastSlot) {
      this.lastSlot = slot;
      this.draw(this.slotTime(slot), this.slotTime(slot + 1));
    }
    this.awaitNextSlot();
  }

  // An animation frame asked for makes the engine produce a frame, with its style and layout
  // checks, even when nothing changed; between its slots the backdrop asks for none.
  private awaitNextSlot(): void {
    const { setTimer } = this.source;
    const wait = (this.lastSlot + 1) * (1_000 / this.fps) - this.source.now();
    if (!setTimer || wait <= 0) {
      this.handle = this.source.requestFrame((next) => this.tick(next));
      return;
    }
    this.timer = setTimer(() => {
      this.timer = null;
      if (this.animating()) this.handle = this.source.requestFrame((next) => this.tick(next));
    }, wait);
  }
}
