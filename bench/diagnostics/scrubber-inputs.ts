// Inputs of the scrubber benchmark: for each pattern group a text on which a naive form of its
// pattern rescans the same run from every position, and ordinary log text of the same size.

export const KIB = 1024;
export const SIZES = { "256 KiB": 256 * KIB, "1 MiB": 1024 * KIB } as const;

function fill(unit: string, size: number): string {
  return unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
}

export const ADVERSARIAL_UNITS: Readonly<Record<string, string>> = {
  "credential header": "cookie ",
  "authorisation scheme": "Token ",
  "token shapes": "-eyJ0",
  "named secret": "password ",
  "home folder": "/Users/a a",
  URL: "abcdefghijklmnopqrstuvwxyz",
  "path with query": "a/",
  "e-mail address": "a.b",
};

const BENIGN_UNIT =
  "2026-12-16T01:02:03.456Z run r-42 finished in 1,204 ms after 3 retries; see the session view for the transcript and the changes review. ";

export function adversarialText(group: string, size: number): string {
  return fill(ADVERSARIAL_UNITS[group]!, size);
}

export function benignText(size: number): string {
  return fill(BENIGN_UNIT, size);
}
