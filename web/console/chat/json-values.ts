// Readers for untrusted JSON: each gives a usable value or undefined, never throws.

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function nonEmptyText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function isNonNegativeSafeInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

export function isPositiveSafeInteger(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value > 0;
}

/** The first non-empty text among the keys of an object. */
export function firstText(source: unknown, ...keys: readonly string[]): string | undefined {
  if (!isObject(source)) return undefined;
  for (const key of keys) {
    const text = nonEmptyText(source[key]);
    if (text !== undefined) return text;
  }
  return undefined;
}
