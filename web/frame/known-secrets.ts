// Values the page holds as secrets (the signed-in session's tokens), so that the console forwarder
// and the diagnostics scrubber can replace them by value, whatever shape they have.

/** A value is also found by its first this many characters when the text cuts it there. */
export const KNOWN_SECRET_PREFIX = 16;
/** Shorter values cannot be told from ordinary text; they are not registered. */
export const KNOWN_SECRET_MIN_LENGTH = 8;
/** Old tokens stay secret after a refresh; the oldest go once this many are held. */
export const KNOWN_SECRET_LIMIT = 32;

// Characters a token continues with: a text that goes on with one of these after a shared prefix
// holds another token (JSON Web Tokens share their header), not a cut copy of this one.
const TOKEN_CHARACTER = /[A-Za-z0-9_.~+/=-]/;

function matchedLength(text: string, at: number, value: string, from: number): number {
  let length = from;
  while (length < value.length && text[at + length] === value[length]) length += 1;
  return length;
}

/**
 * Replaces every whole occurrence of each value, and every run of its first 16 or more
 * characters where the text stops or goes on with something no token holds.
 */
export function redactValues(text: string, values: readonly string[], marker: string): string {
  let result = text;
  for (const value of values) {
    const key = value.slice(0, KNOWN_SECRET_PREFIX);
    for (let at = result.indexOf(key); at !== -1; ) {
      const length = matchedLength(result, at, value, key.length);
      const next = result[at + length];
      const cut = length >= KNOWN_SECRET_PREFIX && (next === undefined || !TOKEN_CHARACTER.test(next));
      if (length === value.length || cut) {
        result = result.slice(0, at) + marker + result.slice(at + length);
        at = result.indexOf(key, at + marker.length);
      } else {
        at = result.indexOf(key, at + 1);
      }
    }
  }
  return result;
}

export class KnownSecrets {
  // Newest first, so the oldest go when the limit is reached.
  #values: string[] = [];
  // Longest first, so a value that begins another is never replaced inside it first.
  #longestFirst: readonly string[] = [];

  register(...values: readonly unknown[]): void {
    for (const value of values) {
      if (typeof value !== "string" || value.length < KNOWN_SECRET_MIN_LENGTH) continue;
      const rest = this.#values.filter((held) => held !== value);
      this.#values = [value, ...rest].slice(0, KNOWN_SECRET_LIMIT);
    }
    this.#longestFirst = [...this.#values].sort((a, b) => b.length - a.length);
  }

  redact(text: string, marker: string): string {
    if (!text || this.#longestFirst.length === 0) return text;
    return redactValues(text, this.#longestFirst, marker);
  }

  /** Forgets every value; for tests. */
  clear(): void {
    this.#values = [];
    this.#longestFirst = [];
  }
}

/** The page's one set, filled by the token store and the secret storage. */
export const knownSecrets = new KnownSecrets();
