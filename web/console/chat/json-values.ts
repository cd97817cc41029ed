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

/** The non-empty texts of a list; anything else reads as none. */
export function nonEmptyTexts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string" && item !== "") : [];
}

/** `{ [key]: value }` for a non-empty text, else nothing: for optional record keys. */
export function optionalText<K extends string>(key: K, value: string | undefined): { [P in K]?: string } {
  return (value ? { [key]: value } : {}) as { [P in K]?: string };
}

/** A server request id as the server may name it again: a non-empty text or a finite number. */
export function isRequestId(value: unknown): value is string | number {
  return (typeof value === "string" && value !== "") || (typeof value === "number" && Number.isFinite(value));
}
