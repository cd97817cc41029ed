// Text and identifier helpers shared by capture, reports and delivery.

const ELLIPSIS = "…";

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

/** Cuts to `max` UTF-16 units with a trailing "…", never splitting a surrogate pair. */
export function clipText(text: string, max: number): string {
  if (text.length <= max) return text;
  if (max <= 1) return text.slice(0, Math.max(0, max));
  let keep = max - 1;
  if (isHighSurrogate(text.charCodeAt(keep - 1))) keep -= 1;
  return text.slice(0, keep) + ELLIPSIS;
}

function utf8Length(codePoint: number): number {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

/** The longest prefix whose UTF-8 form fits in `maxBytes`, whole characters only. */
export function clipUtf8(text: string, maxBytes: number): string {
  // Every unit takes at least one byte and at most three, so short texts need no count.
  if (text.length * 3 <= maxBytes) return text;
  let bytes = 0;
  let index = 0;
  while (index < text.length) {
    const codePoint = text.codePointAt(index) ?? 0;
    const width = utf8Length(codePoint);
    if (bytes + width > maxBytes) break;
    bytes += width;
    index += codePoint > 0xffff ? 2 : 1;
  }
  return text.slice(0, index);
}

const LINE_FEED = 10;

/** At most `max` bytes from the end, starting at a line start (empty when no line fits). */
export function tailFromLineStart(bytes: Uint8Array, max: number): Uint8Array {
  if (bytes.length <= max) return bytes;
  const cut = bytes.length - max;
  if (bytes[cut - 1] === LINE_FEED) return bytes.subarray(cut);
  const next = bytes.indexOf(LINE_FEED, cut);
  return next === -1 ? new Uint8Array(0) : bytes.subarray(next + 1);
}

export interface RandomSources {
  randomUUID?: () => string;
  getRandomValues?: (bytes: Uint8Array) => Uint8Array;
  random?: () => number;
}

function defaultRandomSources(): RandomSources {
  const crypto = globalThis.crypto;
  return {
    randomUUID: typeof crypto?.randomUUID === "function" ? () => crypto.randomUUID() : undefined,
    getRandomValues:
      typeof crypto?.getRandomValues === "function" ? (bytes) => crypto.getRandomValues(bytes) : undefined,
    random: Math.random,
  };
}

/** A random version-4 UUID in lower-case 8-4-4-4-12 form. */
export function freshId(sources: RandomSources = defaultRandomSources()): string {
  if (sources.randomUUID) return sources.randomUUID().toLowerCase();
  const bytes = new Uint8Array(16);
  if (sources.getRandomValues) sources.getRandomValues(bytes);
  else {
    const random = sources.random ?? Math.random;
    for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(random() * 256) & 0xff;
  }
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

const TRACE_ID = /^[0-9a-f]{32}$/;

export function isValidTraceId(value: unknown): value is string {
  return typeof value === "string" && TRACE_ID.test(value);
}
