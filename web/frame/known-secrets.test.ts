import { describe, expect, it } from "vitest";

import { KNOWN_SECRET_LIMIT, KnownSecrets, redactValues } from "./known-secrets.ts";

const R = "[redacted]";
const VALUE = "refresh_7f3a9c2e5b1d4f6a8c0e2b4d";
const JWT_HEADER = "eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9";
const HELD_JWT = `${JWT_HEADER}.eyJzdWIiOiJ1c2VyXzAxIn0.c2lnbmF0dXJl`;

describe("redactValues", () => {
  it.each<[string, string, readonly string[], string]>([
    ["whole, with the text around kept", `a ${VALUE} b`, [VALUE], `a ${R} b`],
    ["every occurrence", `${VALUE}${VALUE},${VALUE}`, [VALUE], `${R}${R},${R}`],
    ["whole inside a longer run", `x${VALUE}yz`, [VALUE], `x${R}yz`],
    ["cut at the end of the text", `sent ${VALUE.slice(0, 16)}`, [VALUE], `sent ${R}`],
    ["cut before an ellipsis", `sent ${VALUE.slice(0, 20)}… more`, [VALUE], `sent ${R}… more`],
    ["cut before a quote", `"${VALUE.slice(0, 24)}"`, [VALUE], `"${R}"`],
    ["15 characters are not enough", `sent ${VALUE.slice(0, 15)}`, [VALUE], `sent ${VALUE.slice(0, 15)}`],
    // Tokens of one issuer share their header: another token is not a cut copy of this one.
    ["a prefix that goes on as another token", `${JWT_HEADER}.eyJvdGhlciI6MX0.b3RoZXI`, [HELD_JWT], `${JWT_HEADER}.eyJvdGhlciI6MX0.b3RoZXI`],
    ["the held token beside another of its issuer", `${JWT_HEADER}.eyJvdGhlciI6MX0 ${HELD_JWT}`, [HELD_JWT], `${JWT_HEADER}.eyJvdGhlciI6MX0 ${R}`],
    ["a short value only whole", "pin 12345678 and 1234567", ["12345678"], `pin ${R} and 1234567`],
    ["two values", `${VALUE} then ${HELD_JWT}`, [HELD_JWT, VALUE], `${R} then ${R}`],
    ["nothing held", `a ${VALUE}`, [], `a ${VALUE}`],
  ])("%s", (_, text, values, redacted) => {
    expect(redactValues(text, values, R)).toBe(redacted);
  });
});

describe("KnownSecrets", () => {
  it("ignores values too short or not text, and holds each value once", () => {
    const secrets = new KnownSecrets();
    secrets.register("short", undefined, 12345678901234, "", VALUE, VALUE);
    expect(secrets.redact(`short ${VALUE}`, R)).toBe(`short ${R}`);
  });

  it("replaces a value that begins another inside the longer one only once", () => {
    const secrets = new KnownSecrets();
    secrets.register(VALUE, `${VALUE}-and-more`);
    expect(secrets.redact(`${VALUE}-and-more / ${VALUE}`, R)).toBe(`${R} / ${R}`);
  });

  it(`keeps the newest ${KNOWN_SECRET_LIMIT} values`, () => {
    const secrets = new KnownSecrets();
    const values = Array.from({ length: KNOWN_SECRET_LIMIT + 1 }, (_, i) => `secret-value-${String(i).padStart(4, "0")}`);
    secrets.register(...values);
    expect(secrets.redact(`${values[0]} ${values[1]} ${values.at(-1)}`, R)).toBe(`${values[0]} ${R} ${R}`);
    secrets.clear();
    expect(secrets.redact(values[1]!, R)).toBe(values[1]);
  });
});
