import { describe, expect, it } from "vitest";

import { participantIdentity } from "../transcript/participants.ts";
import { avatarSeed, cachedIdenticon, fnv1a, identicon, oklchToHex, xorshift32 } from "./generated-avatar.ts";

describe("GeneratedAvatar", () => {
  it.each([
    ["", 2166136261],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
  ])("hashes %j with 32-bit FNV-1a", (text, hash) => expect(fnv1a(text)).toBe(hash));

  it("runs xorshift32 in unsigned 32-bit arithmetic with a logical right shift, and seeds 0 as 1", () => {
    const next = xorshift32(1);
    expect([next(), next(), next()]).toEqual([270369, 67634689, 2647435461]);
    const high = xorshift32(0x80000000);
    for (let i = 0; i < 1000; i++) {
      const value = high();
      expect(value).toBeGreaterThanOrEqual(0);
      expect(value).toBeLessThanOrEqual(0xffffffff);
    }
    expect(xorshift32(0)()).toBe(xorshift32(1)());
  });

  it("draws the same mirrored pattern of 8 half-cells for the same seed", () => {
    for (const seed of ["user_1", "ada@example.com", "unknown", "Ünïcødé 🙂"]) {
      const icon = identicon(seed);
      expect(identicon(seed)).toEqual(icon);
      expect(icon.background).toMatch(/^#[0-9a-f]{6}$/);
      expect(icon.foreground).toMatch(/^#[0-9a-f]{6}$/);
      const filled = new Set(icon.cells.map(([column, row]) => `${column},${row}`));
      for (const [column, row] of icon.cells) expect(filled.has(`${4 - column},${row}`)).toBe(true);
      const halves = new Set(icon.cells.map(([column, row]) => row * 3 + Math.min(column, 4 - column)));
      expect(halves.size).toBe(8);
      // The drawn path holds one unit square per filled cell, inside the 1.5 margin.
      const squares = [...icon.path.matchAll(/M([\d.]+) ([\d.]+)h1v1h-1z/g)].map((match) => [Number(match[1]) - 1.5, Number(match[2]) - 1.5]);
      expect(icon.path.replace(/M[\d.]+ [\d.]+h1v1h-1z/g, "")).toBe("");
      expect(squares).toEqual(icon.cells);
    }
    expect(identicon("user_1")).not.toEqual(identicon("user_2"));
    expect(cachedIdenticon("user_1")).toBe(cachedIdenticon("user_1"));
  });

  it.each([
    [1, 0, 0, /^#ffffff$/],
    [0, 0, 0, /^#000000$/],
    // Out of gamut: red and blue clamp at 0 instead of wrapping.
    [0.7, 0.4, 145, /^#00[0-9a-f]{2}00$/],
  ])("converts OKLCH(%s, %s, %s) to %s", (l, c, h, hex) => expect(oklchToHex(l, c, h)).toMatch(hex));

  it("seeds a person without a user id by their e-mail address", () => {
    const byEmail = participantIdentity({ email: "ada@example.com" }, new Map());
    expect(byEmail.seed).toBe("ada@example.com");
    expect(avatarSeed({ email: "ada@example.com", name: "Ada" })).toBe("ada@example.com");
    expect(avatarSeed({ userId: "u_1", email: "ada@example.com" })).toBe("u_1");
    expect(avatarSeed({})).toBe("unknown");
  });
});
