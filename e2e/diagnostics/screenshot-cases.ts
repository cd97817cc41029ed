// Screenshot preparation cases shared by the Chromium and the real-shell tests: what goes in,
// and what each engine must give back.
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { deflateSync } from "node:zlib";

import { expect } from "vitest";

import type { PreparedSummary } from "./probe/main.ts";

const MAX_BYTES = 4_194_304;

function crc32(bytes: Buffer): number {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; bit++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An opaque green PNG of the given size. */
export function solidPng(width: number, height: number): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, Buffer.from([0, 255, 0]))]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", pixels), chunk("IEND", Buffer.alloc(0))]);
}

/** A 1×1 opaque green PNG. */
export function onePixelPng(): Buffer {
  return solidPng(1, 1);
}

export interface FileCase {
  readonly name: string;
  readonly type: string;
  readonly bytes: Buffer;
  readonly expect: (result: PreparedSummary) => void;
}

const near = (colour: number[] | undefined, target: number[]) =>
  expect(colour!.map((value, i) => Math.abs(value - target[i]!) < 60)).toEqual([true, true, true]);

function fitsAndIsReal(result: PreparedSummary) {
  expect(result.ok).toBe(true);
  expect(result.size).toBeLessThanOrEqual(MAX_BYTES);
  expect(Math.max(result.width!, result.height!)).toBeLessThanOrEqual(2560);
  // The declared type is the one the engine really produced.
  expect(result.blobType).toBe(result.mimeType);
}

export const FILE_CASES: readonly FileCase[] = [
  {
    name: "rotated-exif.jpg",
    type: "image/jpeg",
    bytes: readFileSync(resolve("e2e/diagnostics/fixtures/rotated-exif.jpg")),
    expect: (result) => {
      fitsAndIsReal(result);
      // Stored 64×32 red|blue with orientation 6: upright it is 32×64, red on top.
      expect([result.width, result.height, result.mimeType, result.name]).toEqual([32, 64, "image/jpeg", "rotated-exif.jpg"]);
      near(result.top, [255, 0, 0]);
      near(result.bottom, [0, 0, 255]);
    },
  },
  {
    name: "corrupt.png",
    type: "image/png",
    bytes: Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47]), randomBytes(4096)]),
    expect: (result) => expect(result).toEqual({ ok: false, reason: "unreadable" }),
  },
  {
    name: "dot.png",
    type: "image/png",
    bytes: onePixelPng(),
    expect: (result) => {
      fitsAndIsReal(result);
      expect([result.width, result.height, result.mimeType, result.name]).toEqual([1, 1, "image/png", "dot.png"]);
      near(result.top, [0, 255, 0]);
    },
  },
];

/** A 3000×1200 noisy PNG: over 4 MiB as PNG, so it is scaled to 2560 and re-encoded in `lossyType`. */
export function expectNoisyResult(result: PreparedSummary & { sourceSize: number }, lossyType: string) {
  expect(result.sourceSize).toBeGreaterThan(MAX_BYTES);
  fitsAndIsReal(result);
  expect([result.width, result.height]).toEqual([2560, 1024]);
  expect(result.mimeType).toBe(lossyType);
}
