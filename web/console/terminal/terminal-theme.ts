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

/** Resolves any CSS colour through a canvas; undefined where the page cannot draw. */
export function normaliseColour(colour: string, alpha = 1, document: Document = globalThis.document): string | undefined {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context || !colour.trim()) return undefined;
  context.clearRect(0, 0, 1, 1);
  context.fillStyle = "#000000";
  context.fillStyle = colour;
  context.fillRect(0, 0, 1, 1);
  const [red = 0, green = 0, blue = 0, drawn = 255] = context.getImageData(0, 0, 1, 1).data;
  return rgbForm(red, green, blue, (drawn / 255) * alpha);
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
