// The emulator's colours: the page's own for the surface, a fixed dark palette for ANSI.

export interface TerminalTheme {
  readonly background: string;
  readonly foreground: string;
  readonly cursor: string;
  readonly cursorAccent: string;
  readonly selectionBackground: string;
  readonly selectionInactiveBackground: string;
  readonly [ansi: string]: string;
}

export const DARK_ANSI = {
  black: "#20242b",
  red: "#f2707a",
  green: "#57d68a",
  yellow: "#e5c07b",
  blue: "#79a9f5",
  magenta: "#c792ea",
  cyan: "#56c8d8",
  white: "#c8ccd4",
  brightBlack: "#5c6370",
  brightRed: "#ff8b94",
  brightGreen: "#7ee2a8",
  brightYellow: "#f0d399",
  brightBlue: "#9dc1ff",
  brightMagenta: "#ddaaff",
  brightCyan: "#7fe0ee",
  brightWhite: "#ffffff",
} as const;

// For a light page, which the console never shows.
export const LIGHT_ANSI = {
  black: "#383a42",
  red: "#e45649",
  green: "#50a14f",
  yellow: "#c18401",
  blue: "#4078f2",
  magenta: "#a626a4",
  cyan: "#0184bc",
  white: "#a0a1a7",
  brightBlack: "#696c77",
  brightRed: "#ca1243",
  brightGreen: "#3e953e",
  brightYellow: "#986801",
  brightBlue: "#2f5fd0",
  brightMagenta: "#8a1f88",
  brightCyan: "#0b6e99",
  brightWhite: "#202227",
} as const;

/** A colour in the rgb form, or rgba with the alpha to three decimals. */
export function rgbForm(red: number, green: number, blue: number, alpha: number): string {
  if (alpha >= 1) return `rgb(${red}, ${green}, ${blue})`;
  return `rgba(${red}, ${green}, ${blue}, ${Number(alpha.toFixed(3))})`;
}

type Rgba = readonly [red: number, green: number, blue: number, alpha: number];

const channel = (value: number) => Math.round(Math.min(1, Math.max(0, value)) * 255);
const unit = (value: number) => Math.min(1, Math.max(0, value));

function hexColour(colour: string): Rgba | undefined {
  const digits = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(colour)?.[1];
  if (!digits) return undefined;
  const pairs = digits.length <= 4 ? [...digits].map((digit) => digit + digit) : (digits.match(/../g) ?? []);
  const [red = 0, green = 0, blue = 0, alpha = 255] = pairs.map((pair) => Number.parseInt(pair, 16));
  return [red, green, blue, alpha / 255];
}

const NUMBER = String.raw`[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?%?`;
const FUNCTION = new RegExp(String.raw`^(rgba?|lab)\(\s*(${NUMBER})\s*,?\s*(${NUMBER})\s*,?\s*(${NUMBER})\s*(?:[,/]\s*(${NUMBER})\s*)?\)$`, "i");

/** A number, with a percentage scaled so that 100% is `hundred`. */
function amount(text: string, hundred: number): number {
  return text.endsWith("%") ? (Number.parseFloat(text) / 100) * hundred : Number.parseFloat(text);
}

// CIE Lab (D50) to sRGB, through XYZ and the Bradford adaptation to D65.
function labToRgb(lightness: number, a: number, b: number): [number, number, number] {
  const epsilon = 216 / 24389;
  const kappa = 24389 / 27;
  const fy = (lightness + 16) / 116;
  const fx = fy + a / 500;
  const fz = fy - b / 200;
  const x = (fx ** 3 > epsilon ? fx ** 3 : (116 * fx - 16) / kappa) * 0.3457 / 0.3585;
  const y = lightness > kappa * epsilon ? fy ** 3 : lightness / kappa;
  const z = (fz ** 3 > epsilon ? fz ** 3 : (116 * fz - 16) / kappa) * (1 - 0.3457 - 0.3585) / 0.3585;
  const x65 = 0.955473421488075 * x - 0.02309845494876471 * y + 0.06325924320057072 * z;
  const y65 = -0.0283697093338637 * x + 1.0099953980813041 * y + 0.021041441191917323 * z;
  const z65 = 0.012314014864481998 * x - 0.020507649298898964 * y + 1.330365926242124 * z;
  const linear = [
    3.2409699419045226 * x65 - 1.537383177570094 * y65 - 0.4986107602930034 * z65,
    -0.9692436362808796 * x65 + 1.8759675015077202 * y65 + 0.04155505740717559 * z65,
    0.05563007969699366 * x65 - 0.20397695888897652 * y65 + 1.0569715142428786 * z65,
  ];
  const [red = 0, green = 0, blue = 0] = linear.map((value) => {
    const magnitude = Math.abs(value);
    const encoded = magnitude <= 0.0031308 ? 12.92 * magnitude : 1.055 * magnitude ** (1 / 2.4) - 0.055;
    return channel(Math.sign(value) * encoded);
  });
  return [red, green, blue];
}

function functionColour(colour: string): Rgba | undefined {
  const match = FUNCTION.exec(colour);
  if (!match) return undefined;
  const [, name = "", first = "", second = "", third = "", alphaText] = match;
  const alpha = alphaText === undefined ? 1 : unit(amount(alphaText, 1));
  if (name.toLowerCase() === "lab") {
    const lightness = Math.min(100, Math.max(0, amount(first, 100)));
    return [...labToRgb(lightness, amount(second, 125), amount(third, 125)), alpha];
  }
  const [red, green, blue] = [first, second, third].map((text) => channel(amount(text, 255) / 255)) as [number, number, number];
  return [red, green, blue, alpha];
}

// Reading a canvas back costs a round trip to the compositor, so each colour is drawn once.
const drawn = new Map<string, Rgba>();

function canvasColour(colour: string, document: Document): Rgba | undefined {
  const known = drawn.get(colour);
  if (known) return known;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) return undefined;
  context.fillStyle = "#000000";
  context.fillStyle = colour;
  context.fillRect(0, 0, 1, 1);
  const [red = 0, green = 0, blue = 0, opacity = 255] = context.getImageData(0, 0, 1, 1).data;
  const rgba: Rgba = [red, green, blue, opacity / 255];
  drawn.set(colour, rgba);
  return rgba;
}

/**
 * Resolves a CSS colour: hex, rgb() and lab() by arithmetic, anything else drawn on a canvas;
 * undefined where the page cannot draw.
 */
export function normaliseColour(colour: string, alpha = 1, document: Document = globalThis.document): string | undefined {
  const trimmed = colour.trim();
  if (!trimmed) return undefined;
  const rgba = hexColour(trimmed) ?? functionColour(trimmed) ?? canvasColour(trimmed, document);
  if (!rgba) return undefined;
  const [red, green, blue, opacity] = rgba;
  return rgbForm(red, green, blue, opacity * alpha);
}

function isLight(rgb: string): boolean {
  const [red = 0, green = 0, blue = 0] = (rgb.match(/\d+/g) ?? []).map(Number);
  return 0.299 * red + 0.587 * green + 0.114 * blue > 160;
}

export function readTerminalTheme(root: HTMLElement = globalThis.document.documentElement): TerminalTheme {
  const style = getComputedStyle(root);
  const variable = (name: string) => style.getPropertyValue(name).trim();
  const colour = (name: string, fallback: string, alpha = 1) => normaliseColour(variable(name) || fallback, alpha) ?? fallback;
  const background = colour("--background", "#0a0a0a");
  const dark = !isLight(background);
  return {
    background,
    foreground: colour("--foreground", "#fafafa"),
    cursor: colour("--primary", "#e5e5e5"),
    cursorAccent: background,
    selectionBackground: colour("--muted-foreground", "#a1a1a1", 0.32),
    selectionInactiveBackground: colour("--muted-foreground", "#a1a1a1", 0.18),
    ...(dark ? DARK_ANSI : LIGHT_ANSI),
  };
}

/** Calls back whenever the root's class or style changes; gives the stop function. */
export function watchTheme(onChange: () => void, root: HTMLElement = globalThis.document.documentElement): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(root, { attributes: true, attributeFilter: ["class", "style"] });
  return () => observer.disconnect();
}
